#pragma once

#include <QString>

// The status line a terminal notification shows the customer: the known types in words, any other
// written apart at its capitals ("ContactlessLimitExceeded" is "Contactless Limit Exceeded").
QString dojoNotificationText(const QString& notificationType);

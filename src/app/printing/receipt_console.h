#pragma once

#include <QByteArray>
#include <QString>

// The console dump of an order's document before it is sent: a titled frame around its text.
void debugPrintReceipt(const QString& title, const QByteArray& bytes);

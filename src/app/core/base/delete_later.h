#pragma once

#include <QObject>

// A unique_ptr deleter for objects that may still have events queued, such as network replies.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

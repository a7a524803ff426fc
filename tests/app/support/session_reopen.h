#pragma once

#include "await_task.h"
#include "core/session/kiosk_storage.h"

#include <QFile>
#include <QString>

// The kiosk starts again on the same session folder: the store forgets what it holds in memory
// and reads the session back from its file, as a new process would.
inline bool reopenSessionFromDisk()
{
    const QString path = KioskStorage::_filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray saved = file.readAll();
    file.close();
    awaitTask(KioskStorage::clear());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(saved) == saved.size();
}

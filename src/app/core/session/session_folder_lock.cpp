/*
 * Makes sure the session folder exists, then tries to take a process lock on a file in it and
 * turns the result into one of three outcomes. A folder that cannot be created or locked is logged
 * and reported as unavailable, apart from a lock held elsewhere.
 */
#include "core/session/session_folder_lock.h"

#include "core/session/kiosk_storage.h"
#include "platform/process_lock.h"

#include <QDebug>
#include <QDir>

#include <filesystem>

namespace session_folder_lock {

Outcome take()
{
    const QString folder = KioskStorage::_sessionFolder();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "[KioskStorage] The session folder " + shown + " could not be created, so it is not locked";
        return Outcome::Unavailable;
    }
    // UTF-16 carries a folder name with any letters into the path, whatever the system's code
    // page.
    const std::filesystem::path file(QDir(folder).filePath(QStringLiteral("kiosk.lock")).toStdU16String());
    const ProcessLock lock = ProcessLock::take(file);
    switch (lock.outcome) {
    case ProcessLock::Outcome::Held:
        return Outcome::Held;
    case ProcessLock::Outcome::HeldElsewhere:
        qCritical().noquote() << "[KioskStorage] Another kiosk is already running on the session folder " + shown
                                     + "; this one does not start.";
        return Outcome::HeldElsewhere;
    // Leaves the switch for the warning below, which includes the lock's error text.
    case ProcessLock::Outcome::Failed:
        break;
    }
    qWarning().noquote() << "[KioskStorage] The session folder " + shown + " could not be locked ("
                                + QString::fromStdString(lock.error) + "); the kiosk starts without the lock";
    return Outcome::Unavailable;
}

}  // namespace session_folder_lock

#pragma once

#include "core/session/kiosk_storage.h"

#include <QDir>
#include <QFile>

// The session store's disk is full while this lives: the temporary file every save writes through
// is the system's always-full device, so each write fails as it does with no space left, and the
// file on disk stays as it was.
class FullSessionDisk
{
public:
    FullSessionDisk()
    {
        QDir().mkpath(KioskStorage::_sessionFolder());
        QFile::remove(temporaryFile());
        m_made = QFile::link(QStringLiteral("/dev/full"), temporaryFile());
    }
    ~FullSessionDisk() { QFile::remove(temporaryFile()); }
    FullSessionDisk(const FullSessionDisk&) = delete;
    FullSessionDisk& operator=(const FullSessionDisk&) = delete;

    bool made() const { return m_made; }

private:
    static QString temporaryFile() { return KioskStorage::_filePath() + QStringLiteral(".tmp"); }

    bool m_made = false;
};

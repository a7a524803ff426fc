#pragma once

#include "await_task.h"
#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

// A session store of its own for each test: a fresh PUBLIC folder, live keys, and the clock
// pinned and nearly frozen at the given time, so stamps are exact.
class SessionSandbox
{
public:
    void start(const QDateTime& now)
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        KioskStorage::testMode = false;
        Clock::setTimeScale(1e-9);
        Clock::setNow(now);
    }

    void finish()
    {
        awaitTask(KioskStorage::clear());
        KioskStorage::testMode = false;
        Clock::reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

#pragma once

#include "core/session/kiosk_storage.h"
#include "core/base/json.h"

#include "fake_backend.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

// One test's fake backend with the kiosk pointed at it, and the kiosk's files in a folder of the test.
class ShellBackend : public FakeBackend
{
public:
    ShellBackend()
        : FakeBackend(demoStore())
    {
        qputenv("PUBLIC", m_root.path().toUtf8());
        m_listening = listen();
        qputenv("KIOSK_BACKEND_URL", origin().toString().toUtf8());
    }

    bool isListening() const { return m_listening; }

    // Stores the session an enrolment of the device leaves; gives it as the kiosk keeps it.
    Json enrol(const QString& deviceId)
    {
        Json data = {{"token", activate(deviceId).toStdString()}};
        data.update(config());
        Json session = {{"data", data}, {"device_id", deviceId.toStdString()}};
        QCoro::waitFor(KioskStorage::save(session));
        return KioskStorage::withoutConfigPins(session);
    }

    int requests(const char* endpoint) const
    {
        return int(requestsTo(QString::fromLatin1(endpoint)).size());
    }

private:
    static const DemoStore& demoStore()
    {
        static const DemoStore store =
            DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
        return store;
    }

    QTemporaryDir m_root;
    bool m_listening = false;
};

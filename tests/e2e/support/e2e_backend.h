#pragma once

#include "fake_backend.h"

#include <QStringList>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

// The fake backend of an end-to-end case, with the kiosk pointed at it. Kiosk time keeps its own
// pace unless the case speeds it up: the backend answers on the kiosk's own thread, so on a loaded
// machine a sped-up configuration limit ran out before the answer (the offline overlay then took
// the next tap) and the idle timers ran out between two steps of a road.
class E2eBackend
{
public:
    using Json = nlohmann::ordered_json;

    // Kiosk milliseconds a real one, in a case that waits out long kiosk timers.
    static constexpr int timeScale = 10;

    // The demo shop, changed first by editStore when given.
    explicit E2eBackend(const std::function<void(DemoStore&)>& editStore = {})
        : m_backend(loadStore(editStore))
    {
        if (!m_backend.listen())
            qFatal("[e2e] the fake backend could not listen");
        qputenv("KIOSK_BACKEND_URL", m_backend.origin().toString().toUtf8());
    }

    // Before start(): kiosk time at timeScale, for the screensaver's 30 s or minutes of polls.
    static void speedUpKioskTime() { qputenv("KIOSK_TIME_SCALE", QByteArray::number(timeScale)); }

    FakeBackend& operator*() { return m_backend; }
    FakeBackend* operator->() { return &m_backend; }

    // The session an enrolment of this device leaves: the configuration with its token, and the id.
    Json enrolledSession(const QString& deviceId)
    {
        Json data = {{"token", m_backend.activate(deviceId).toStdString()}};
        data.update(m_backend.config());
        return {{"data", data}, {"device_id", deviceId.toStdString()}};
    }

private:
    static DemoStore loadStore(const std::function<void(DemoStore&)>& editStore)
    {
        DemoStore store = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
        if (editStore)
            editStore(store);
        return store;
    }

    FakeBackend m_backend;
};

// The names of an order log's events, in order, joined by commas.
inline QString eventsOf(const nlohmann::ordered_json& log)
{
    QStringList events;
    for (const nlohmann::ordered_json& event : log["events"])
        events << QString::fromStdString(event.value("event", ""));
    return events.join(u',');
}

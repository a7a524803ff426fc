#pragma once

#include "await_task.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "core/base/clock.h"

#include "fake_backend.h"

#include <QTemporaryDir>
#include <QTestEventLoop>

#include <memory>

// A kiosk enrolled with the fake backend as "device-1", its session holding the token, and the
// poller stopped: each test starts it itself.
struct EnrolledKiosk {
    static inline const QString kDeviceId = QStringLiteral("device-1");

    DemoStore store;
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeBackend> backend;
    QString token;

    void loadStore()
    {
        store = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
    }

    bool setUp()
    {
        root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", root->path().toUtf8());
        backend = std::make_unique<FakeBackend>(store);
        if (!backend->listen())
            return false;
        enrolWith(*backend);
        return true;
    }

    // Points the kiosk at the server and enrols it there; the session holds the server's token.
    void enrolWith(FakeBackend& server)
    {
        qputenv("KIOSK_BACKEND_URL", server.origin().toString().toUtf8());
        token = server.activate(kDeviceId);
        awaitTask(KioskStorage::save({{"device_id", kDeviceId.toStdString()}, {"data", {{"token", token.toStdString()}}}}));
    }

    // For tests that may have started the poller.
    void tearDown()
    {
        KioskConfigPoller::stopBackgroundRefresh();
        KioskConfigPoller::autoLoginRejections = 0;
        KioskConfigPoller::setKeyUpkeep(nullptr);
        backend.reset();
        // Ticks of the stopped poller still in flight see their connection end and are dropped.
        QTestEventLoop::instance().enterLoopMSecs(20);
        endSession();
    }

    // The backend goes, the session is cleared and the kiosk's flags and clock are back to normal.
    void endSession()
    {
        backend.reset();
        awaitTask(KioskStorage::clear());
        KioskConfig::setInternetOffline(false);
        KioskConfig::setKioskInactive(false);
        Clock::reset();
    }

    std::optional<Json> session() const { return awaitTask(KioskStorage::load()); }

    QString storedToken() const
    {
        const std::optional<Json> stored = session();
        if (!stored || !stored->contains("data") || !(*stored)["data"].is_object())
            return {};
        return QString::fromStdString((*stored)["data"].value("token", ""));
    }

    qsizetype requests(const QString& endpoint) const { return backend->requestsTo(endpoint).size(); }
};

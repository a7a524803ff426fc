#pragma once

#include "await_task.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"

#include "fake_backend.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTestEventLoop>

#include <memory>

// A kiosk session folder of its own and the fake backend over loopback, per test.
struct Shell2Fixture {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<FakeBackend> backend;
    Navigator* nav = Navigator::instance();

    static DemoStore& store()
    {
        static DemoStore demo = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
        return demo;
    }

    void start()
    {
        folder = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", folder->path().toUtf8());
        qputenv("HOME", folder->path().toUtf8());
        backend = std::make_unique<FakeBackend>(store());
        QVERIFY(backend->listen());
        qputenv("KIOSK_BACKEND_URL", backend->origin().toString().toUtf8());
        nav->attach();
        // Kiosk time at its own pace: sped up a hundred times, the configuration's 8 s limit and the
        // activation's 15 s were 80 and 150 ms, which a loaded machine outruns over loopback. A test
        // that waits for a kiosk timer speeds time up itself.
        Clock::setTimeScale(1);
    }

    // A stored session of an enrolled kiosk, as the activation leaves it.
    void enrol()
    {
        const QString token = backend->activate(QStringLiteral("device-test"));
        Json config = backend->config();
        Json data = {{"token", token.toStdString()}};
        data.update(config);
        awaitTask(KioskStorage::save({{"success", true}, {"data", data}, {"device_id", "device-test"}}));
        KioskConfig::initialize({{"success", true}, {"data", data}});
    }

    void finish()
    {
        KioskConfigPoller::stopBackgroundRefresh();
        MenuCacheService::instance()->stop();
        MenuCacheService::instance()->clearAll();
        // A pre-cache run given up by the clear still finishes its current request; let it reach
        // the live fake, or its retry would hit a closed port during the next test and mark the
        // kiosk offline there.
        qsizetype seen = -1;
        while (backend && backend->server().journal().size() != seen) {
            seen = backend->server().journal().size();
            QTestEventLoop::instance().enterLoopMSecs(50);
        }
        backend.reset();
        awaitTask(KioskStorage::clear());
        KioskConfig::setInternetOffline(false);
        KioskConfig::setKioskInactive(false);
        ErrorHandler::setBypassingOffline(false);
        ErrorHandler::hideOfflinePopup();
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/x.qml"))});
        Clock::reset();
    }

    QString path(const QString& endpoint) const { return FakeBackend::apiPath(endpoint); }

    void answerNext(const QString& endpoint, int status, const QByteArray& body, const QByteArray& type = "application/json")
    {
        backend->server().injectFault(path(endpoint), FakeFault::answer({status, type, body}), 1);
    }
};

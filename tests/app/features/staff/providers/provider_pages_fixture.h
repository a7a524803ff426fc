/*
 * Sets up what the provider page tests share: an enrolled kiosk, loopback servers for Teya and
 * Dojo, and a way to see a pushed page close. initTestCase runs once, then setUp and tearDown go
 * around each test; setUp starts the servers and points the kiosk's address variables at them.
 * pageRoute builds a page's route, and watchRoute pushes it and records the outcome in a
 * RouteWatch that the test polls.
 */
#pragma once

#include "await_task.h"
#include "console_capture.h"
#include "enrolled_kiosk.h"
#include "kiosk_time.h"
#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "shell/navigator.h"
#include "shell/view_url.h"

#include "fake_dojo.h"
#include "fake_teya.h"
#include "fake_tls.h"

#include <QStringList>
#include <QTestEventLoop>

#include <memory>

// An enrolled kiosk with Teya and Dojo on loopback over TLS with the test authority, the backend
// starting Teya's device login, and kiosk time at the most a loopback test may run (20x).
struct ProviderPagesKiosk {
    static inline const QString kClientId = QStringLiteral("kiosk-client");
    // The +, & and = have meanings of their own in a form body, so they must be encoded there to
    // arrive unchanged.
    static inline const QString kClientSecret = QStringLiteral("cc-secret+&=42");
    static inline const QString kDojoKey = QStringLiteral("sk_sandbox_provider_pages");
    // The slash, blank and plus need encoding in a URL path; a bare slash would split the id into
    // two segments.
    static inline const QString kStoreId = QStringLiteral("store/1 a+b");

    EnrolledKiosk kiosk;
    std::unique_ptr<FakeTeya> teya;
    std::unique_ptr<FakeDojo> dojo;

    void initTestCase()
    {
        kiosk.loadStore();
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        MyHttpOverrides::install();
    }

    bool setUp(bool clientCredentialsAllowed = true)
    {
        if (!kiosk.setUp())
            return false;
        Clock::setTimeScale(20);
        teya = std::make_unique<FakeTeya>();
        teya->identity().addClient(kClientId, kClientSecret, clientCredentialsAllowed);
        if (!teya->listen(FakeTls::signedByAuthority()))
            return false;
        // The origins are read only after listen() has succeeded, as they belong to the running
        // server.
        qputenv("KIOSK_TEYA_AUTH_URL", teya->identityOrigin().toString().toUtf8());
        qputenv("KIOSK_TEYA_API_URL", teya->apiOrigin().toString().toUtf8());
        // The lambda looks teya up at each call, so it may run only between setUp and tearDown.
        kiosk.backend->setTeyaDeviceAuth([this](const QString& id, const QString& secret) {
            return teya->identity().startDeviceAuthorization(id, secret);
        });
        dojo = std::make_unique<FakeDojo>();
        dojo->setAccount({kDojoKey, QString(), QString()});
        if (!dojo->listen(0, FakeTls::signedByAuthority()))
            return false;
        qputenv("KIOSK_DOJO_URL", dojo->origin().toString().toUtf8());
        return true;
    }

    void tearDown()
    {
        // The session ends first, while both servers still exist.
        kiosk.endSession();
        teya.reset();
        dojo.reset();
    }

    // The two terminals name their fields differently, terminal_id and status against id and
    // is_active, so a page has to read both forms. T-100 also carries a store_id other than the
    // store it is added to.
    void addStoreWithTerminals()
    {
        teya->posLink().addStore({{"id", kStoreId.toStdString()}, {"name", "High Street"}, {"status", "ACTIVE"},
                                  {"address", {{"line_1", "1 High St"}, {"city", "London"}}}});
        teya->posLink().addTerminal(kStoreId, {{"terminal_id", "T-100"}, {"name", "Till 1"}, {"status", "ACTIVE"},
                                               {"store_id", "stale"}, {"updated_at", "2024-03-05T14:07:00"}});
        teya->posLink().addTerminal(kStoreId, {{"id", "T-200"}, {"terminal_name", "Till 2"}, {"is_active", false}});
    }
};

// A route pushed the way the control panel pushes the pages, watched until it closes.
struct RouteWatch {
    bool closed = false;
    QVariant result;
};

// Both arguments are taken by value, so the waiting coroutine keeps its own hold on the watch
// after the test has let go of it.
inline QCoro::Task<> watchRoute(std::shared_ptr<RouteWatch> watch, Navigator::Route route)
{
    const QVariant result = co_await Navigator::instance()->push(std::move(route));
    // The result is stored before closed is set, so a test that sees closed can read the result at
    // once.
    watch->result = result;
    watch->closed = true;
}

inline Navigator::Route pageRoute(const QString& view, const QVariantMap& properties)
{
    Navigator::Route route;
    route.source = viewUrl(QStringLiteral("features/staff/providers/") + view);
    route.properties = properties;
    return route;
}

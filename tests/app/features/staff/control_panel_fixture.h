#pragma once

#include "await_task.h"
#include "json_compare.h"
#include "kiosk_time.h"
#include "shell2_fixture.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/staff/control_panel_screen.h"
#include "shell/routes.h"
#include "shell/view_url.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <memory>

// A kiosk enrolled with the fake backend, the panel's state on a route of its own as the view
// makes it, and the configuration edited on the backend so that a refresh keeps it.
struct ControlPanelFixture {
    Shell2Fixture kiosk;
    std::unique_ptr<ControlPanelScreenState> panel;
    int panelRouteId = -1;

    static Json onlinePayments(const Json& methods)
    {
        return Json::array({{{"id", 1}, {"name", "COD"}, {"method", "cod"}},
                            {{"id", 2}, {"name", "Online"}, {"methods", methods}}});
    }

    // Loopback requests run at most twenty times fast.
    static constexpr double timeScale = 20;

    void start()
    {
        kiosk.start();
        Clock::setTimeScale(timeScale);
        kiosk.enrol();
        kiosk.nav->replaceAll(Routes::home(Json::object()));
    }

    void finish()
    {
        panel.reset();
        kiosk.finish();
    }

    // Edits the backend's kiosk object and applies it as the stored session and the configuration.
    void configure(const std::function<void(Json& kioskObject)>& edit)
    {
        kiosk.backend->editConfig([&edit](Json& config) { edit(config["kiosk"]); });
        const Json config = kiosk.backend->config();
        awaitTask(KioskStorage::update([config](std::optional<Json>& session) {
            for (const auto& [key, value] : config.items())
                (*session)["data"][key] = value;
        }));
        const std::optional<Json> session = awaitTask(KioskStorage::load());
        KioskConfig::initialize({{"success", true}, {"data", (*session)["data"]}});
    }

    // Card payment on with the three providers listed and their credentials in the configuration.
    void configureCardPayments()
    {
        configure([](Json& k) {
            k["payment_methods"] = onlinePayments(Json::array({"dojo", "teya", "worldpay"}));
            k["integration"] = {{"dojo_api_key", "dojo-key"},
                                {"teya_client_id", "teya-client"},
                                {"teya_client_secret", "teya-secret"},
                                {"worldpay_paypoint_ref", "PP-1"},
                                {"worldpay_pos_id", "POS-1"},
                                {"worldpay_pos_reference", "Counter 1"},
                                {"worldpay_activation_code", "ACT-123"},
                                {"worldpay_environment", "test"}};
        });
    }

    // Card payment on in test mode, with every test credential but the one left out. (An empty
    // value in the kiosk configuration keeps the one it had.)
    void configureTestPaymentsWithout(const QString& left)
    {
        Json test = {{"dojo_api_key", "test-dojo"},
                     {"teya_client_id", "test-teya"},
                     {"teya_client_secret", "test-teya-secret"},
                     {"worldpay_paypoint_ref", "TPP-1"},
                     {"worldpay_pos_id", "TPOS-1"},
                     {"worldpay_pos_reference", "Test counter"},
                     {"worldpay_activation_code", "TACT-1"},
                     {"worldpay_environment", "test"},
                     {"enabled_methods", {"dojo", "teya", "worldpay"}}};
        test.erase(left.toStdString());
        configure([&test](Json& k) {
            k["is_test_payment_enabled"] = true;
            k["test_payment_config"] = test;
        });
    }

    // The panel as its route shows it, its loaders finished.
    ControlPanelScreenState& open(bool setupMode = false)
    {
        QCoro::Task<QVariant> route =
            kiosk.nav->push({QStringLiteral("Control Panel Screen"), viewUrl(QStringLiteral("features/staff/ControlPanelScreen.qml"))});
        panelRouteId = kiosk.nav->topRouteId();
        const int configs = KioskConfig::configUpdated();
        // The panel refreshes the configuration from the fake backend, which a loaded machine can
        // keep for longer than the request's time limit at twenty times speed: at real speed, and
        // waited for that long.
        Clock::setTimeScale(1);
        panel = std::make_unique<ControlPanelScreenState>();
        panel->setProperty("routeId", panelRouteId);
        panel->setProperty("setupMode", setupMode);
        panel->componentComplete();
        // The loaders and the configuration refresh have run once the refreshed configuration applies.
        const bool refreshed = QTest::qWaitFor([&] { return KioskConfig::configUpdated() > configs; }, 20000);
        Clock::setTimeScale(timeScale);
        if (!refreshed)
            QTest::qFail("the panel's configuration refresh never applied", __FILE__, __LINE__);
        QTest::qWait(50);
        return *panel;
    }

    QString topView() const
    {
        const Navigator::Route* top = kiosk.nav->top();
        return top ? top->source.toString().section(QLatin1Char('/'), -1) : QString();
    }

    QVariantMap topProperties() const
    {
        const Navigator::Route* top = kiosk.nav->top();
        return top ? top->properties : QVariantMap();
    }

    bool closeTop(const QVariant& result = {}) { return kiosk.nav->popRoute(kiosk.nav->topRouteId(), result); }

    QList<Json> statusBodies() const
    {
        QList<Json> bodies;
        for (const FakeHttpRequest& request : kiosk.backend->requestsTo(QStringLiteral("kiosk/update-payment-status")))
            bodies.append(request.json);
        return bodies;
    }

    std::optional<Json> session() const { return awaitTask(KioskStorage::load()); }
};

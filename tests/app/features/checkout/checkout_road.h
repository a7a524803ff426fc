#pragma once

#include "cart_menu_double.h"
#include "enrolled_kiosk.h"

#include "core/backend/crash_report_service.h"
#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "features/cart/cart_screen.h"
#include "features/checkout/card_payment_orders.h"
#include "payments/payment_settler.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include "fake_backend.h"

#include <QStringList>
#include <QTest>

#include <memory>

// The order log's events as "event/payment type" (or "event/status"), in order, comma-separated.
inline QString eventsOf(const nlohmann::ordered_json& log)
{
    QStringList events;
    for (const nlohmann::ordered_json& event : log["events"])
        events << QString::fromStdString(event.value("event", "") + "/" + event.value("payment_type", event.value("status", "")));
    return events.join(u',');
}

// The checkout as the cart screen drives it, against the fake backend: an enrolled kiosk, the cart
// opened over the home and menu routes, "Pay Now" through the allergy question.
class CheckoutRoad
{
protected:
    EnrolledKiosk kiosk;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CartMenuDouble> menu;
    std::unique_ptr<CartScreenState> state;

    static Navigator* nav() { return Navigator::instance(); }
    static QString topFile() { return nav()->top() ? nav()->top()->source.fileName() : QString(); }
    static QVariant topProperty(const char* name)
    {
        return nav()->top() ? nav()->top()->properties.value(QLatin1String(name)) : QVariant();
    }

    // Kiosk time runs 20 times faster: the backend's 60 s limit stays 3 s, so a loaded machine never
    // times a request out, while retries and countdowns still come within a test.
    bool setUp()
    {
        if (!kiosk.setUp())
            return false;
        backend = kiosk.backend.get();
        // As the app wires it: card payments' orders go through the settler.
        PaymentSettler::instance()->setOrderSide(card_payment_orders::orderSide());
        Clock::setTimeScale(20);
        menu = std::make_unique<CartMenuDouble>();
        nav()->attach();
        nav()->replaceAll({QStringLiteral("Home Screen"), QUrl(QStringLiteral("qrc:/home.qml"))});
        nav()->push({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/menu.qml"))});
        return true;
    }

    void tearDown()
    {
        nav()->popToFirst();
        state.reset();
        menu.reset();
        // Reports and log updates nobody waits for reach the backend before it goes.
        QTest::qWait(50);
        kiosk.tearDown();
        ErrorHandler::hideOfflinePopup();
        KioskConfig::setInternetOffline(false);
        InactivityService::instance()->setIsPaymentProcessing(false);
        CrashReportService::_lastReportTimes.clear();
    }

    void open(const QList<CartItem>& lines)
    {
        menu->cart = lines;
        state = std::make_unique<CartScreenState>();
        state->setScreen(menu->screen());
        // The availability re-check runs at opening; its answer comes before the customer pays.
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("menu/check-availability")).size(), 1);
        QTRY_VERIFY(state->_checksSettled());
    }

    // "Pay Now" and "Ok" on the allergy question.
    void payNow()
    {
        state->payNow();
        QCOMPARE(topFile(), QStringLiteral("AllergiesSheet.qml"));
        QVERIFY(nav()->pop(QStringLiteral("ok")));
    }

    static bool confirmationShown() { return nav()->topRouteName() == QStringLiteral("Order Confirmed"); }
};

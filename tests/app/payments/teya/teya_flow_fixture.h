#pragma once

#include "core/base/clock.h"
#include "payments/teya/teya_payment_flow.h"
#include "teya_test_kiosk.h"

#include <QList>
#include <QTest>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>

// One Teya payment on the fake, followed from outside as the payment screen would: the steps it
// went through, the capture it handed over, the map it closed with. Kiosk time runs twenty times
// faster: the 2 s reads and the 60 s countdown pass in moments, while Teya's time limits (10 s for
// a read, half a second here) leave a loopback request over TLS the time a loaded 2-core machine
// may take; at fifty times they left it a fifth of a second and a read could be lost for it.
struct TeyaFlowFixture {
    // How long a test waits in real time for what takes a countdown or a hundred reads of kiosk
    // time: a few seconds here, with room for a loaded machine that runs the kiosk's timers late.
    static constexpr int kRoomMs = 60000;

    TeyaTestKiosk t;
    QString token;
    std::unique_ptr<TeyaPaymentFlow> flow;
    QList<PaymentTerminal::Step> steps;
    std::optional<PaymentCapture> capture;
    std::optional<QVariantMap> closed;

    void initTestCase() { t.initTestCase(); }

    bool setUp()
    {
        if (!t.setUp())
            return false;
        token = QString::fromStdString(t.deviceLogin()["access_token"].get<std::string>());
        Clock::setTimeScale(20);
        return true;
    }

    void tearDown()
    {
        flow.reset();
        steps.clear();
        capture.reset();
        closed.reset();
        t.tearDown();
    }

    static QCoro::Task<> keep(std::optional<PaymentCapture>* into, PaymentCapture capture)
    {
        *into = std::move(capture);
        co_return;
    }

    TeyaPaymentFlow& begin(const FakeTeyaPosLink::Timeline& timeline, const QString& terminalId = TeyaTestKiosk::kTerminalId)
    {
        t.teya->posLink().setTimeline(timeline);
        flow = std::make_unique<TeyaPaymentFlow>(token, TeyaTestKiosk::kStoreId, terminalId);
        QObject::connect(flow.get(), &PaymentTerminal::stepChanged, [this] { steps << flow->step(); });
        QObject::connect(flow.get(), &PaymentTerminal::closed, [this](const QVariantMap& result) { closed = result; });
        flow->setSuccessHandler([this](PaymentCapture paid) { return keep(&capture, std::move(paid)); });
        flow->start({1250, QStringLiteral("GBP"), QStringLiteral("£"), QStringLiteral("12.50"), 7});
        return *flow;
    }

    QStringList requestIds() const { return t.teya->posLink().paymentRequestIds(); }
    QString onlyRequestId() const { return requestIds().value(0); }
    QString statusAtTeya(const QString& id) const
    {
        const Json request = t.teya->posLink().paymentRequest(id);
        return request.is_object() ? QString::fromStdString(request.value("status", std::string())) : QString();
    }
    qsizetype creationsSent() const
    {
        const QList<FakeHttpRequest> journal = t.teya->apiServer().journal();
        return std::count_if(journal.begin(), journal.end(), [](const FakeHttpRequest& request) {
            return request.method == "POST" && request.path == QStringLiteral("/poslink/v1/payment-requests");
        });
    }
    qsizetype cancelsSent() const { return t.teya->posLink().requestsTo(QStringLiteral("/poslink/v2/payment-requests/")).size(); }

    // The fake's timeline: the given statuses, one per read, each without an event.
    static FakeTeyaPosLink::Timeline readsOf(const QStringList& statuses, const QString& created = QStringLiteral("NEW"))
    {
        FakeTeyaPosLink::Timeline timeline;
        timeline.createdStatus = created;
        for (const QString& status : statuses)
            timeline.steps.append({status, {}});
        return timeline;
    }
};

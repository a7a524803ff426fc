#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_settlement.h"
#include "payments/teya/teya_storage.h"
#include "teya_test_kiosk.h"

#include <QTest>

namespace {

using Kind = ProviderVerdict::Kind;
using Kiosk = TeyaTestKiosk;
using Timeline = FakeTeyaPosLink::Timeline;

const QString kKey = QStringLiteral("checkout-key-1");
const QString kCreations = QStringLiteral("/poslink/v1/payment-requests");
const QString kTestClient = QStringLiteral("test-client");
const QString kTestSecret = QStringLiteral("test-secret");

Json terminal()
{
    return {{"terminal_id", Kiosk::kTerminalId.toStdString()}, {"store_id", Kiosk::kStoreId.toStdString()}};
}

// The kiosk's Teya client, and the one of its test payments.
void configure()
{
    KioskConfig::initialize({{"kiosk",
                              {{"teya_client_id", Kiosk::kClientId.toStdString()},
                               {"teya_client_secret", Kiosk::kClientSecret.toStdString()},
                               {"test_payment_config",
                                {{"teya_client_id", kTestClient.toStdString()}, {"teya_client_secret", kTestSecret.toStdString()}}}}}});
}

}  // namespace

Q_DECLARE_METATYPE(ProviderVerdict::Kind)
Q_DECLARE_METATYPE(FakeTeyaPosLink::Timeline)

// Teya's side of settling a payment a restart or a lost reply left open, against the fake Teya:
// the entry holds what the kiosk wrote down before it was cut off (the key once the creation was
// about to go, the request's id once its answer came), and the terminal goes on meanwhile. The
// settler only reads: it never creates a payment request.
class TestTeyaSettlement : public QObject
{
    Q_OBJECT

    TeyaTestKiosk t;
    QString m_token;

    // The entry of a payment whose creation, sent under the key, had its answer lost; the terminal
    // then moves on for as many reads as the customer took there.
    PaymentJournalEntry lostCreation(const Timeline& timeline, int reads)
    {
        t.teya->posLink().setTimeline(timeline);
        const Json created = awaitTask(TeyaService::createPaymentRequest(m_token, 318, QStringLiteral("GBP"), Kiosk::kStoreId,
                                                                         Kiosk::kTerminalId, kKey));
        const QString id = QString::fromStdString(created.value("payment_request_id", std::string()));
        for (int read = 0; read < reads; ++read)
            awaitTask(TeyaService::getPaymentStatus(m_token, id));
        t.teya->apiServer().clearJournal();
        return written(kKey);
    }

    static PaymentJournalEntry written(const QString& reference)
    {
        return {.id = QStringLiteral("e1"),
                .provider = QStringLiteral("teya"),
                .amountMinor = 318,
                .currencyCode = QStringLiteral("GBP"),
                .reference = reference,
                .terminal = terminal()};
    }

    int creationsSeen() const
    {
        int seen = 0;
        for (const FakeHttpRequest& request : t.teya->posLink().requestsTo(kCreations))
            seen += request.method == "POST" && request.path == kCreations;
        return seen;
    }

private slots:
    void initTestCase() { t.initTestCase(); }

    void init()
    {
        QVERIFY(t.setUp());
        Clock::setTimeScale(40);
        configure();
        const Json login = t.deviceLogin();
        m_token = QString::fromStdString(login["access_token"].get<std::string>());
        awaitTask(TeyaStorage::saveTeyaAuth(m_token, login["expires_in"].get<qint64>(),
                                            QString::fromStdString(login["refresh_token"].get<std::string>())));
    }

    void cleanup()
    {
        t.tearDown();
        Clock::reset();
        KioskConfig::initialize(Json::object());
    }

    void lostCreationIsFoundAtItsTerminalAndEnded_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("otherAmountLive");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("statusAfter");

        const Timeline paid = FakeTeyaPosLink::paidTimeline();
        const Timeline waiting = FakeTeyaPosLink::waitingTimeline();
        QTest::newRow("paid while the kiosk was down: nothing live, for staff to check")
            << paid << 8 << QString() << false << Kind::Unknowable << "SUCCESSFUL";
        QTest::newRow("still at the card: cancelled, for staff to check")
            << waiting << 1 << QString() << false << Kind::Unknowable << "CANCELLED";
        QTest::newRow("just made: cancelled, for staff to check") << waiting << 0 << QString() << false << Kind::Unknowable << "CANCELLED";
        QTest::newRow("still at the card beside another amount's request: only its own cancelled")
            << waiting << 1 << QString() << true << Kind::Unknowable << "CANCELLED";
        QTest::newRow("still at the card, its cancel refused: kept open")
            << waiting << 1 << "cancel refused" << false << Kind::Unsettled << "WAITING_FOR_CARD";
        QTest::newRow("the terminal cannot be listed: kept open")
            << waiting << 1 << "listing refused" << false << Kind::Unsettled << "INITIATE_REQUESTED";
    }

    // A creation whose answer was lost cannot be read: Teya reads a request by its id only. It is
    // never sent again under its key (that would start a request at the terminal when the first
    // never arrived): the terminal's live requests for its amount are found in POSLink's list and
    // cancelled, so nobody pays into it later, and its outcome is for staff to check. While the
    // terminal cannot be listed, or a request there does not end, it stays open.
    void lostCreationIsFoundAtItsTerminalAndEnded()
    {
        QFETCH(Timeline, timeline);
        QFETCH(int, reads);
        QFETCH(QString, fault);
        QFETCH(bool, otherAmountLive);
        QFETCH(Kind, kind);
        QFETCH(QString, statusAfter);
        QString other;
        if (otherAmountLive) {
            t.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());
            const Json created = awaitTask(TeyaService::createPaymentRequest(m_token, 999, QStringLiteral("GBP"), Kiosk::kStoreId,
                                                                             Kiosk::kTerminalId, QStringLiteral("other-key")));
            other = QString::fromStdString(created.value("payment_request_id", std::string()));
        }
        const PaymentJournalEntry entry = lostCreation(timeline, reads);
        const QString made = t.teya->posLink().paymentRequestIds().constLast();
        const FakeFault refused = FakeFault::answer(FakeHttpReply::json(503, {{"title", "Service Unavailable"}}));
        if (fault == u"cancel refused")
            t.teya->apiServer().injectFault(QStringLiteral("/poslink/v2/payment-requests/"), refused);
        else if (fault == u"listing refused")
            t.teya->apiServer().injectFault(QStringLiteral("/poslink/v2/payment-requests"), refused);

        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        QCOMPARE(creationsSeen(), 0);
        QCOMPARE(t.teya->posLink().paymentRequestIds().size(), otherAmountLive ? 2 : 1);
        QCOMPARE(QString::fromStdString(t.teya->posLink().paymentRequest(made).value("status", std::string())), statusAfter);
        if (otherAmountLive)
            QCOMPARE(t.teya->posLink().liveRequestIds(), QStringList{other});
    }

    // A request whose id was learnt is read by it; one still at the card is cancelled and ends as
    // nothing taken, and nothing is created.
    void learntRequestIsReadAndCancelled()
    {
        PaymentJournalEntry entry = lostCreation(FakeTeyaPosLink::waitingTimeline(), 1);
        entry.providerIds["payment_request_id"] = t.teya->posLink().paymentRequestIds().value(0).toStdString();
        QCOMPARE(awaitTask(teya_settlement::read(entry)).kind, Kind::NotTaken);
        QCOMPARE(creationsSeen(), 0);
        QVERIFY(t.teya->posLink().liveRequestIds().isEmpty());
    }

    // Without the key the creation never went: Teya is not asked.
    void noKeyNothingAsked()
    {
        const ProviderVerdict verdict = awaitTask(teya_settlement::read(written(QString())));
        QCOMPARE(verdict.kind, Kind::NotTaken);
        QCOMPARE(creationsSeen(), 0);
        QVERIFY(t.teya->posLink().paymentRequestIds().isEmpty());
    }

    // A test payment is read with the token of its own mode, renewed under the test client's
    // credentials when it has run out, whatever mode the kiosk is in now.
    void testPaymentReadInItsOwnMode()
    {
        t.teya->identity().addClient(kTestClient, kTestSecret);
        const Json login = t.teya->identity().approvedDeviceLogin(kTestClient);
        awaitTask(TeyaStorage::saveTeyaAuth(QString::fromStdString(login["access_token"].get<std::string>()), -60,
                                            QString::fromStdString(login["refresh_token"].get<std::string>())));
        t.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());
        PaymentJournalEntry entry = written(kKey);
        const Json created = awaitTask(TeyaService::createPaymentRequest(QString::fromStdString(login["access_token"].get<std::string>()),
                                                                         318, QStringLiteral("GBP"), Kiosk::kStoreId,
                                                                         Kiosk::kTerminalId, kKey));
        entry.providerIds["payment_request_id"] = created["payment_request_id"];
        entry.testMode = true;

        QCOMPARE(awaitTask(teya_settlement::read(entry)).kind, Kind::NotTaken);
        QVERIFY(!KioskConfig::isTestPaymentEnabled());
    }
};

QTEST_GUILESS_MAIN(TestTeyaSettlement)
#include "tst_teya_settlement.moc"

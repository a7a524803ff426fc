#include "await_task.h"
#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "payments/dojo/dojo_service.h"
#include "payments/dojo/dojo_settlement.h"

#include "fake_dojo.h"
#include "fake_tls.h"

#include <QTest>

#include <memory>

namespace {

const QString kLiveKey = QStringLiteral("sk_prod_kiosk");
const QString kTestKey = QStringLiteral("sk_sandbox_kiosk");

using Script = QList<FakeDojoStep>;
using Kind = ProviderVerdict::Kind;

const Script kHeldAtTheCard = {{"InitiateRequested", {}}, {"Initiated", "PresentCard"}};
const Script kPaid = {{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Captured", "Approved"}};
const Script kDeclined = {{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Declined", "Declined"}};

}  // namespace

Q_DECLARE_METATYPE(ProviderVerdict::Kind)

// Dojo's side of settling a payment a restart or a lost reply left open, against the fake Dojo:
// the entry holds what the kiosk learnt before it was cut off, and Dojo goes on meanwhile.
class TestDojoSettlement : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeDojo> m_dojo;

    static DojoAccount account(const QString& key) { return {key, std::nullopt, std::nullopt}; }

    // What the terminal had done when the kiosk was cut off: the intent, the session (its id learnt
    // or its reply lost), and the customer at the card for as many reads as the session took.
    PaymentJournalEntry cutOff(const Script& script, bool sessionLearnt, int readsAtTheTerminal, const QString& key)
    {
        PaymentJournalEntry entry{.id = QStringLiteral("e1"), .provider = QStringLiteral("dojo"), .testMode = key == kTestKey};
        m_dojo->scriptNextSession(script);
        const Json intent = awaitTask(DojoService::createPaymentIntent(account(key), 318, QStringLiteral("GBP"), 7));
        entry.providerIds["intent_id"] = intent["id"];
        const Json session = awaitTask(DojoService::createTerminalSession(account(key), QString::fromStdString(intent["id"]),
                                                                         QStringLiteral("TRM-001")));
        if (sessionLearnt)
            entry.providerIds["session_id"] = session["id"];
        for (int read = 0; read < readsAtTheTerminal; ++read)
            awaitTask(DojoService::getSessionStatus(account(key), QString::fromStdString(session["id"])));
        return entry;
    }

private slots:
    void init()
    {
        m_dojo = std::make_unique<FakeDojo>();
        m_dojo->setAccount({kLiveKey, {}, {}});
        QVERIFY(m_dojo->listen(0, FakeTls::signedByAuthority()));
        qputenv("KIOSK_DOJO_URL", m_dojo->origin().toString().toUtf8());
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        MyHttpOverrides::install();
        Clock::setTimeScale(40);
        KioskConfig::initialize({{"kiosk",
                                  {{"dojo_api_key", kLiveKey.toStdString()},
                                   {"test_payment_config", {{"dojo_api_key", kTestKey.toStdString()}}}}}});
    }

    void cleanup()
    {
        m_dojo.reset();
        Clock::reset();
    }

    void verdicts_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("sessionLearnt");
        QTest::addColumn<int>("reads");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("intentAfter");

        QTest::newRow("card taken while the kiosk was down") << kPaid << true << 2 << Kind::Captured << "Captured";
        QTest::newRow("declined while the kiosk was down") << kDeclined << true << 2 << Kind::NotTaken << "Created";
        QTest::newRow("still at the card: cancelled, nothing taken") << kHeldAtTheCard << true << 1 << Kind::NotTaken << "Created";
        QTest::newRow("session reply lost, card taken: found through the intent") << kPaid << false << 2 << Kind::Captured
                                                                                  << "Captured";
        QTest::newRow("session reply lost, still at the card: the intent's cancel ends it")
            << kHeldAtTheCard << false << 1 << Kind::NotTaken << "Canceled";
    }

    // Whatever the kiosk learnt, the verdict is Dojo's, and nothing is left live at the terminal.
    void verdicts()
    {
        QFETCH(Script, script);
        QFETCH(bool, sessionLearnt);
        QFETCH(int, reads);
        QFETCH(Kind, kind);
        QFETCH(QString, intentAfter);
        const PaymentJournalEntry entry = cutOff(script, sessionLearnt, reads, kLiveKey);

        const ProviderVerdict verdict = awaitTask(dojo_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        if (kind == Kind::Captured)
            QCOMPARE(verdict.reference, sessionLearnt ? QStringLiteral("ts_1") : QStringLiteral("pi_1"));
        QVERIFY(m_dojo->liveSessionIds().isEmpty());
        QCOMPARE(QString::fromStdString(m_dojo->intent(QStringLiteral("pi_1"))["status"].get<std::string>()), intentAfter);
        QCOMPARE(m_dojo->capturedSessionCount(), kind == Kind::Captured ? 1 : 0);
    }

    // Nothing was asked of Dojo but the entry: no intent, so no session can have charged the card.
    void noIntentNoCharge()
    {
        const PaymentJournalEntry entry{.id = QStringLiteral("e1"), .provider = QStringLiteral("dojo")};
        QCOMPARE(awaitTask(dojo_settlement::read(entry)).kind, Kind::NotTaken);
        QVERIFY(m_dojo->journal().isEmpty());
    }

    // A test payment is read with the test key it was made with, whatever mode the kiosk is in now.
    void testPaymentReadWithItsOwnKey()
    {
        m_dojo->setAccount({kTestKey, {}, {}});
        const PaymentJournalEntry entry = cutOff(kPaid, true, 2, kTestKey);
        QCOMPARE(awaitTask(dojo_settlement::read(entry)).kind, Kind::Captured);
        QVERIFY(m_dojo->headerProblems().isEmpty());
    }

    // Dojo out of reach: nothing is decided, and the reason is kept for staff.
    void unreachableDojoLeavesItOpen()
    {
        const PaymentJournalEntry entry = cutOff(kHeldAtTheCard, true, 1, kLiveKey);
        m_dojo->server().injectFault(FakeDojo::sessionPath(QStringLiteral("ts_1")), FakeFault::dropped());
        const ProviderVerdict verdict = awaitTask(dojo_settlement::read(entry));
        QCOMPARE(verdict.kind, Kind::Unsettled);
        QVERIFY(!verdict.reason.isEmpty());
        QVERIFY(!verdict.reason.contains(kLiveKey));
    }
};

QTEST_GUILESS_MAIN(TestDojoSettlement)
#include "tst_dojo_settlement.moc"

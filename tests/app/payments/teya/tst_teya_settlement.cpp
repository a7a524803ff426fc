#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_settlement.h"
#include "payments/teya/teya_storage.h"
#include "payments/teya/teya_token.h"
#include "teya_test_kiosk.h"

#include <QTest>

#include <chrono>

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

// The kiosk's Teya client, and the one of its test payments, which it takes when told to.
void configure(bool testPayments = false)
{
    KioskConfig::initialize({{"kiosk",
                              {{"teya_client_id", Kiosk::kClientId.toStdString()},
                               {"teya_client_secret", Kiosk::kClientSecret.toStdString()},
                               {"is_test_payment_enabled", testPayments},
                               {"test_payment_config",
                                {{"teya_client_id", kTestClient.toStdString()}, {"teya_client_secret", kTestSecret.toStdString()}}}}}});
}

// The mode's sign-in as the session holds it, byte for byte.
std::string storedSignIn(bool testPayments)
{
    const Json session = awaitTask(KioskStorage::load()).value_or(Json::object());
    return session.value(KioskStorage::providerKey("teya_auth", testPayments), Json()).dump()
           + session.value(KioskStorage::providerKey("teya_token", testPayments), Json()).dump();
}

// The client id a request to Teya's token endpoint named.
QString clientOf(const FakeHttpRequest& request)
{
    for (const auto& [name, value] : FakeTeyaIdentity::form(request)) {
        if (name == u"client_id")
            return value;
    }
    return {};
}

// POSLink's refusal of a call, as a fault the fake answers with.
FakeFault refusal(int status)
{
    return FakeFault::answer(FakeHttpReply::json(status, {{"title", "Refused"}}));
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
    QString m_refreshToken;

    // A request at the terminal, moved on for as many reads as the customer took there: its id.
    QString madeAtTheTerminal(const Timeline& timeline, int reads, qint64 amountMinor, const QString& key)
    {
        return madeAtTheTerminal(m_token, timeline, reads, amountMinor, key);
    }

    QString madeAtTheTerminal(const QString& token, const Timeline& timeline, int reads, qint64 amountMinor, const QString& key)
    {
        t.teya->posLink().setTimeline(timeline);
        const Json created = awaitTask(TeyaService::createPaymentRequest(token, amountMinor, QStringLiteral("GBP"),
                                                                         Kiosk::kStoreId, Kiosk::kTerminalId, key));
        const QString id = QString::fromStdString(created.value("payment_request_id", std::string()));
        for (int read = 0; read < reads; ++read)
            awaitTask(TeyaService::getPaymentStatus(token, id));
        return id;
    }

    // The entry of a payment whose creation, sent under the key, had its answer lost (or never
    // arrived); the entry is written down before the creation goes.
    PaymentJournalEntry lostCreation(const Timeline& timeline, int reads, bool arrived = true)
    {
        PaymentJournalEntry entry = written(kKey);
        entry.createdAtMs = Clock::now().toMSecsSinceEpoch();
        if (arrived)
            madeAtTheTerminal(timeline, reads, 318, kKey);
        t.teya->apiServer().clearJournal();
        return entry;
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
        m_token = item_fields::text(login, "access_token");
        m_refreshToken = item_fields::text(login, "refresh_token");
        awaitTask(TeyaStorage::saveTeyaAuth(false, m_token, login["expires_in"].get<qint64>(), m_refreshToken));
    }

    void cleanup()
    {
        t.tearDown();
        Clock::reset();
        KioskConfig::initialize(Json::object());
    }

    void lostCreationIsFoundAtItsTerminal_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<QString>("forStaff");

        const Timeline paid = FakeTeyaPosLink::paidTimeline();
        const Timeline waiting = FakeTeyaPosLink::waitingTimeline();
        Timeline takenAtCancel = waiting;
        takenAtCancel.capturedAtCancel = true;
        Timeline paidNoTime = paid;
        paidNoTime.createdAt = QStringLiteral("yesterday");
        Timeline waitingNoTime = waiting;
        waitingNoTime.createdAt = QStringLiteral("yesterday");
        const QString listRefused = QStringLiteral("may still wait on the Teya terminal");
        QTest::newRow("paid while the kiosk was down: its capture")
            << paid << 8 << true << QString() << QString() << Kind::Captured << "SUCCESSFUL" << QString();
        QTest::newRow("taken as it was cancelled: its capture")
            << takenAtCancel << 1 << true << QString() << QString() << Kind::Captured << "SUCCESSFUL" << QString();
        QTest::newRow("still at the card: cancelled, for staff to check")
            << waiting << 1 << true << QString() << QString() << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("just made: cancelled, for staff to check")
            << waiting << 0 << true << QString() << QString() << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("still at the card beside another amount's request: only its own cancelled")
            << waiting << 1 << true << "another amount live" << QString() << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("never arrived, the same amount paid there before it: not its capture, for staff to check")
            << paid << 8 << false << "the same amount paid before" << QString() << Kind::Unknowable << QString() << QString();
        QTest::newRow("another request for the same amount since: both cancelled, for staff to check")
            << waiting << 1 << true << "the same amount since" << QString() << Kind::Unknowable << "CANCELLED"
            << "more than one payment request";
        QTest::newRow("the kiosk's clock ahead of Teya's, still at the card: cancelled, for staff to check")
            << waiting << 1 << true << "kiosk clock ahead" << QString() << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("the kiosk's clock ahead of Teya's, paid: for staff to check, no order")
            << paid << 8 << true << "kiosk clock ahead" << QString() << Kind::Unknowable << "SUCCESSFUL" << QString();
        QTest::newRow("paid, its time unreadable: not its capture, for staff to check")
            << paidNoTime << 8 << true << QString() << QString() << Kind::Unknowable << "SUCCESSFUL" << QString();
        QTest::newRow("still at the card, its time unreadable: cancelled, for staff to check")
            << waitingNoTime << 1 << true << QString() << QString() << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("paid, the token ended early by Teya: its capture on the first pass")
            << paid << 8 << true << QString() << "token ended" << Kind::Captured << "SUCCESSFUL" << QString();
        QTest::newRow("still at the card, the token ended early by Teya: cancelled, for staff to check")
            << waiting << 1 << true << QString() << "token ended" << Kind::Unknowable << "CANCELLED" << QString();
        QTest::newRow("still at the card, its cancel refused: kept open")
            << waiting << 1 << true << QString() << "cancel refused" << Kind::Unsettled << "WAITING_FOR_CARD" << QString();
        QTest::newRow("the terminal cannot be listed for a while: kept open")
            << waiting << 1 << true << QString() << "listing unavailable" << Kind::Unsettled << "INITIATE_REQUESTED" << QString();
        QTest::newRow("the listing forbidden, with a fresh token too: for staff to cancel at the terminal")
            << waiting << 1 << true << QString() << "listing forbidden" << Kind::Unknowable << "INITIATE_REQUESTED"
            << listRefused;
        QTest::newRow("the listing rejected: for staff to cancel at the terminal")
            << waiting << 1 << true << QString() << "listing rejected" << Kind::Unknowable << "INITIATE_REQUESTED" << listRefused;
        QTest::newRow("the list cannot be read: for staff to cancel at the terminal")
            << waiting << 1 << true << QString() << "list unreadable" << Kind::Unknowable << "INITIATE_REQUESTED" << listRefused;
        QTest::newRow("the listing not found: for staff to cancel at the terminal")
            << waiting << 1 << true << QString() << "listing 404" << Kind::Unknowable << "INITIATE_REQUESTED" << listRefused;
        QTest::newRow("the listing unprocessable: for staff to cancel at the terminal")
            << waiting << 1 << true << QString() << "listing 422" << Kind::Unknowable << "INITIATE_REQUESTED" << listRefused;
    }

    // A creation whose answer was lost cannot be read: Teya reads a request by its id only. It is
    // never sent again under its key (that would start a request at the terminal when the first
    // never arrived): the terminal's requests for its amount, in every status, are found in
    // POSLink's list. Every one still at the card is cancelled so nobody pays into it later, and
    // read, whenever Teya says it was made (the kiosk's clock may be ahead); a card taken at that
    // cancel is the capture. A taken one is the capture, whose id is learnt, only when it is the
    // one made since the payment was written down, by a time that can be read: an earlier payment
    // of the same amount is never taken for it; none, or several, are for staff to check. While the
    // terminal cannot be listed for a while, or a request there does not end, it stays open; a
    // terminal POSLink will not list ends it, for staff to cancel there. A token POSLink refuses is
    // renewed for the list, and the reads and cancels after it carry the renewed one.
    void lostCreationIsFoundAtItsTerminal()
    {
        QFETCH(Timeline, timeline);
        QFETCH(int, reads);
        QFETCH(bool, arrived);
        QFETCH(QString, beside);
        QFETCH(QString, fault);
        QFETCH(Kind, kind);
        QFETCH(QString, statusAfter);
        QFETCH(QString, forStaff);
        QString other;
        if (beside == u"another amount live")
            other = madeAtTheTerminal(FakeTeyaPosLink::waitingTimeline(), 0, 999, QStringLiteral("other-key"));
        if (beside == u"the same amount paid before") {
            other = madeAtTheTerminal(FakeTeyaPosLink::paidTimeline(), 8, 318, QStringLiteral("earlier-key"));
            QTest::qWait(5);
        }
        PaymentJournalEntry entry = lostCreation(timeline, reads, arrived);
        if (beside == u"kiosk clock ahead")
            entry.createdAtMs += 2000;
        const QString made = arrived ? t.teya->posLink().paymentRequestIds().constLast() : QString();
        if (beside == u"the same amount since")
            other = madeAtTheTerminal(FakeTeyaPosLink::waitingTimeline(), 1, 318, QStringLiteral("later-key"));
        t.teya->apiServer().clearJournal();
        const QString listing = QStringLiteral("/poslink/v2/payment-requests");
        if (fault == u"cancel refused")
            t.teya->apiServer().injectFault(listing + u'/', refusal(503));
        else if (fault == u"listing unavailable")
            t.teya->apiServer().injectFault(listing, refusal(503));
        else if (fault == u"listing forbidden")
            t.teya->apiServer().injectFault(listing, refusal(403));
        else if (fault == u"listing rejected")
            t.teya->apiServer().injectFault(listing, refusal(400));
        else if (fault == u"listing 404")
            t.teya->apiServer().injectFault(listing, refusal(404));
        else if (fault == u"listing 422")
            t.teya->apiServer().injectFault(listing, refusal(422));
        else if (fault == u"token ended")
            t.teya->identity().expireAccessTokens();
        else if (fault == u"list unreadable")
            t.teya->apiServer().injectFault(listing, FakeFault::answer(FakeHttpReply::json(200, {{"title", "no list"}})));

        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        QCOMPARE(creationsSeen(), 0);
        if (arrived)
            QCOMPARE(QString::fromStdString(t.teya->posLink().paymentRequest(made).value("status", std::string())), statusAfter);
        if (kind == Kind::Captured) {
            QCOMPARE(verdict.reference, made);
            QCOMPARE(QString::fromStdString(verdict.learntIds.value("payment_request_id", std::string())), made);
        }
        QVERIFY2(verdict.reason.contains(forStaff), qPrintable(verdict.reason));
        // Nothing for its amount is left waiting for a card, whenever it was made.
        if (fault.isEmpty())
            QCOMPARE(t.teya->posLink().liveRequestIds(), beside == u"another amount live" ? QStringList{other} : QStringList{});
        if (beside == u"the same amount paid before")
            QVERIFY(verdict.learntIds.empty());
        // A forbidden list is asked for once more, with a fresh token.
        if (fault == u"listing forbidden")
            QCOMPARE(t.teya->posLink().requestsTo(listing).size(), 2);
    }

    void earlierRequestOfItsAmountIsJudgedAsRead_data()
    {
        QTest::addColumn<Timeline>("earlier");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("cancelled");

        const auto listedAs = [](Timeline timeline, const QString& status) {
            timeline.listedAs = status;
            return timeline;
        };
        const Timeline paid = FakeTeyaPosLink::paidTimeline();
        const Timeline expired{QStringLiteral("NEW"), {{"EXPIRED", "Expired"}}};
        const Timeline waiting = FakeTeyaPosLink::waitingTimeline();
        QTest::newRow("paid, listed as still in progress: not its capture")
            << listedAs(paid, "IN_PROGRESS") << 8 << QString() << Kind::Unknowable << false << false;
        QTest::newRow("paid, listed without a status: not its capture")
            << listedAs(paid, QString()) << 8 << QString() << Kind::Unknowable << false << false;
        QTest::newRow("paid, listed under a word the kiosk does not know: not its capture")
            << listedAs(paid, "SETTLED") << 8 << QString() << Kind::Unknowable << false << false;
        QTest::newRow("in a status the kiosk does not know, its cancel refused: named for staff")
            << expired << 1 << "cancel refused" << Kind::Unknowable << true << false;
        QTest::newRow("still at the card, its read refused for good: cancelled unread, named for staff")
            << waiting << 1 << "read refused" << Kind::Unknowable << true << true;
        QTest::newRow("still at the card, its read refused for good, the token ended early by Teya: cancelled unread, renewed")
            << waiting << 1 << "read refused, token ended" << Kind::Unknowable << true << true;
        QTest::newRow("its read refused for the token: kept open") << waiting << 1 << "token refused" << Kind::Unsettled << false << false;
    }

    // A creation that never arrived, and an earlier customer's request for the same amount at the
    // terminal. The list only picks it: it is judged as a read by its id gives it, and only one read
    // live would be cancelled. An earlier sale is never this payment's capture, however the list
    // shows it; one in a status the kiosk does not know is not live: it is named for staff and does
    // not hold the terminal. One POSLink will not read may still wait for a card: it gets one cancel,
    // is named for staff as asked to cancel, and does not hold the terminal either.
    void earlierRequestOfItsAmountIsJudgedAsRead()
    {
        QFETCH(Timeline, earlier);
        QFETCH(int, reads);
        QFETCH(QString, fault);
        QFETCH(Kind, kind);
        QFETCH(bool, named);
        QFETCH(bool, cancelled);
        const QString other = madeAtTheTerminal(earlier, reads, 318, QStringLiteral("earlier-key"));
        const std::string statusBefore = t.teya->posLink().paymentRequest(other).value("status", std::string());
        QTest::qWait(5);
        const PaymentJournalEntry entry = lostCreation(FakeTeyaPosLink::paidTimeline(), 0, false);
        const QString cancels = QStringLiteral("/poslink/v2/payment-requests/");
        if (fault == u"cancel refused")
            t.teya->apiServer().injectFault(cancels, refusal(409));
        else if (fault.startsWith(u"read refused"))
            t.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/payment-requests/"), refusal(404));
        else if (fault == u"token refused")
            t.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/payment-requests/"), refusal(401));
        if (fault.endsWith(u"token ended"))
            t.teya->identity().expireAccessTokens();

        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        QVERIFY(verdict.learntIds.empty());
        QCOMPARE(creationsSeen(), 0);
        QVERIFY2(verdict.reason.contains(other) == named, qPrintable(verdict.reason));
        QVERIFY2(verdict.reason.contains(u"asked Teya to cancel it") == cancelled, qPrintable(verdict.reason));
        const QList<FakeHttpRequest> cancelsSent = t.teya->posLink().requestsTo(cancels + other);
        QCOMPARE(cancelsSent.size(), cancelled ? 1 : 0);
        QCOMPARE(t.teya->posLink().paymentRequest(other).value("status", std::string()),
                 cancelled ? std::string("CANCELLED") : statusBefore);
        // A cancel carries the token POSLink took for the list: the stored one, renewed if it was refused.
        const std::optional<Json> stored = awaitTask(TeyaStorage::loadTeyaAuth(false));
        QVERIFY(stored);
        for (const FakeHttpRequest& cancel : cancelsSent)
            QCOMPARE(cancel.bearerToken(), QByteArray::fromStdString(stored->value("access_token", std::string())));
    }

    // The creation's own request, its cancel accepted but not yet ended at the terminal: Teya shows
    // it "CANCELLING", where a card can still be taken. It holds the entry pass after pass, each
    // sending the cancel again, and a card taken there is the capture.
    void requestBeingCancelledStaysLive()
    {
        Timeline timeline = FakeTeyaPosLink::waitingTimeline();
        timeline.steps << FakeTeyaPosLink::Step{"SUCCESSFUL", "Captured", FakeTeyaPosLink::kWhenMovedOn};
        timeline.cancelEndsAtTerminal = true;
        const PaymentJournalEntry entry = lostCreation(timeline, 1);
        const QString made = t.teya->posLink().paymentRequestIds().constLast();
        const QString cancels = QStringLiteral("/poslink/v2/payment-requests/") + made;
        for (int pass = 1; pass <= 2; ++pass) {
            const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
            QCOMPARE(verdict.kind, Kind::Unsettled);
            QCOMPARE(t.teya->posLink().paymentRequest(made).value("status", std::string()), "CANCELLING");
            QCOMPARE(t.teya->posLink().requestsTo(cancels).size(), pass);
        }

        QVERIFY(t.teya->posLink().moveOn(made));
        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, Kind::Captured);
        QCOMPARE(verdict.reference, made);
        QCOMPARE(QString::fromStdString(verdict.learntIds.value("payment_request_id", std::string())), made);
        QCOMPARE(creationsSeen(), 0);
    }

    void learntRequestIsReadAndCancelled_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("statusAfter");

        const Timeline paid = FakeTeyaPosLink::paidTimeline();
        const Timeline waiting = FakeTeyaPosLink::waitingTimeline();
        QTest::newRow("still at the card: cancelled, nothing taken")
            << waiting << 1 << QString() << Kind::NotTaken << "CANCELLED";
        QTest::newRow("paid, the token ended early by Teya: its capture on the first pass")
            << paid << 8 << "token ended" << Kind::Captured << "SUCCESSFUL";
        QTest::newRow("still at the card, the token ended early by Teya: cancelled on the first pass, nothing taken")
            << waiting << 1 << "token ended" << Kind::NotTaken << "CANCELLED";
        QTest::newRow("the renewed token refused too: kept open, Teya to be set up again")
            << waiting << 1 << "renewed token refused" << Kind::Unsettled << "INITIATE_REQUESTED";
        QTest::newRow("the token ended, its renewal refused for good: kept open, Teya to be set up again")
            << waiting << 1 << "renewal refused" << Kind::Unsettled << "INITIATE_REQUESTED";
    }

    // A request whose id was learnt is read by it; one still at the card is cancelled and ends as
    // nothing taken, and nothing is created. A token POSLink refuses while the stored one is in
    // date is renewed and stored at once, and the read and cancel carry the renewed one: the entry
    // does not hold the terminal until the stored token would run out. A sign-in that gives no
    // token POSLink takes keeps the entry open, with a card still able to be taken there.
    void learntRequestIsReadAndCancelled()
    {
        QFETCH(Timeline, timeline);
        QFETCH(int, reads);
        QFETCH(QString, fault);
        QFETCH(Kind, kind);
        QFETCH(QString, statusAfter);
        PaymentJournalEntry entry = lostCreation(timeline, reads);
        const QString made = t.teya->posLink().paymentRequestIds().value(0);
        entry.providerIds["payment_request_id"] = made.toStdString();
        const QString statusReads = QStringLiteral("/poslink/v1/payment-requests/");
        if (fault == u"token ended") {
            t.teya->identity().expireAccessTokens();
        } else if (fault == u"renewed token refused") {
            t.teya->apiServer().injectFault(statusReads, refusal(401), 2);
        } else if (fault == u"renewal refused") {
            t.teya->identity().expireAccessTokens();
            t.teya->identity().revokeRefreshTokens();
        }

        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        QCOMPARE(QString::fromStdString(t.teya->posLink().paymentRequest(made).value("status", std::string())), statusAfter);
        QCOMPARE(creationsSeen(), 0);
        if (kind == Kind::Captured)
            QCOMPARE(verdict.reference, made);
        const std::optional<Json> stored = awaitTask(TeyaStorage::loadTeyaAuth(false));
        if (kind == Kind::Unsettled) {
            QCOMPARE(verdict.reason, QStringLiteral("Teya must be set up again"));
            QVERIFY(!stored);
            return;
        }
        QVERIFY(stored);
        const QString token = QString::fromStdString(stored->value("access_token", std::string()));
        QCOMPARE(token != m_token, fault == u"token ended");
        const QList<FakeHttpRequest> cancels = t.teya->posLink().requestsTo(QStringLiteral("/poslink/v2/payment-requests/") + made);
        QCOMPARE(cancels.size(), kind == Kind::NotTaken ? 1 : 0);
        for (const FakeHttpRequest& cancel : cancels)
            QCOMPARE(cancel.bearerToken(), token.toLatin1());
    }

    // Without the key the creation never went: Teya is not asked.
    void noKeyNothingAsked()
    {
        const ProviderVerdict verdict = awaitTask(teya_settlement::read(written(QString())));
        QCOMPARE(verdict.kind, Kind::NotTaken);
        QCOMPARE(creationsSeen(), 0);
        QVERIFY(t.teya->posLink().paymentRequestIds().isEmpty());
    }

    void testPaymentReadInItsOwnMode_data()
    {
        QTest::addColumn<bool>("testSignIn");
        QTest::addColumn<bool>("endedEarly");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("its token run out") << true << false << Kind::NotTaken;
        QTest::newRow("its token in date, ended early by Teya") << true << true << Kind::NotTaken;
        QTest::newRow("only the kiosk's own sign-in stored, ended early by Teya: kept open, that sign-in untouched")
            << false << true << Kind::Unsettled;
    }

    // A test payment is read with the test payments' own sign-in, stored under their keys, and
    // renewed under the test client's credentials when it has run out or POSLink refuses it,
    // whatever mode the kiosk is in now. The kiosk's own sign-in is not the test payments': with only
    // that one stored, the entry stays open, and that sign-in is never used, renewed or forgotten.
    void testPaymentReadInItsOwnMode()
    {
        QFETCH(bool, testSignIn);
        QFETCH(bool, endedEarly);
        QFETCH(Kind, kind);
        t.teya->identity().addClient(kTestClient, kTestSecret);
        QString token = m_token;
        if (testSignIn) {
            const Json login = t.teya->identity().approvedDeviceLogin(kTestClient);
            token = item_fields::text(login, "access_token");
            awaitTask(TeyaStorage::saveTeyaAuth(true, token, endedEarly ? login["expires_in"].get<qint64>() : -60,
                                                item_fields::text(login, "refresh_token")));
        }
        t.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());
        PaymentJournalEntry entry = written(kKey);
        const Json created = awaitTask(TeyaService::createPaymentRequest(token, 318, QStringLiteral("GBP"), Kiosk::kStoreId,
                                                                         Kiosk::kTerminalId, kKey));
        entry.providerIds["payment_request_id"] = created["payment_request_id"];
        entry.testMode = true;
        if (endedEarly)
            t.teya->identity().expireAccessTokens();
        const std::string liveSignIn = storedSignIn(false);

        QCOMPARE(awaitTask(teya_settlement::read(entry)).kind, kind);
        QVERIFY(!KioskConfig::isTestPaymentEnabled());
        QCOMPARE(storedSignIn(false), liveSignIn);
        // The test payments' own sign-in is the one renewed.
        const std::optional<Json> testAuth = awaitTask(TeyaStorage::loadTeyaAuth(true));
        QCOMPARE(bool(testAuth), testSignIn);
        if (testAuth)
            QVERIFY(item_fields::text(*testAuth, "access_token") != token);
    }

    void paymentSettledWithItsOwnModesSignIn_data()
    {
        QTest::addColumn<bool>("testPayment");
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<int>("reads");
        QTest::addColumn<Kind>("kind");
        const Timeline paid = FakeTeyaPosLink::paidTimeline();
        const Timeline waiting = FakeTeyaPosLink::waitingTimeline();
        QTest::newRow("a test payment while the kiosk is live, still at the card") << true << waiting << 1 << Kind::NotTaken;
        QTest::newRow("a test payment while the kiosk is live, paid") << true << paid << 8 << Kind::Captured;
        QTest::newRow("a live payment while the kiosk takes test payments, still at the card")
            << false << waiting << 1 << Kind::NotTaken;
        QTest::newRow("a live payment while the kiosk takes test payments, paid") << false << paid << 8 << Kind::Captured;
    }

    // Each mode keeps a sign-in of its own. A payment still open when staff switch test payments on
    // or off is settled with the sign-in of the mode it ran in: Teya having ended every access
    // token, that sign-in is renewed under its own mode's client and stored under its own mode's
    // keys, and the other mode's is left as it was.
    void paymentSettledWithItsOwnModesSignIn()
    {
        QFETCH(bool, testPayment);
        QFETCH(Timeline, timeline);
        QFETCH(int, reads);
        QFETCH(Kind, kind);
        configure(!testPayment);
        t.teya->identity().addClient(kTestClient, kTestSecret);
        const Json testLogin = t.teya->identity().approvedDeviceLogin(kTestClient);
        const QString testToken = item_fields::text(testLogin, "access_token");
        awaitTask(TeyaStorage::saveTeyaAuth(true, testToken, testLogin["expires_in"].get<qint64>(),
                                            item_fields::text(testLogin, "refresh_token")));
        const QString token = testPayment ? testToken : m_token;
        PaymentJournalEntry entry = written(kKey);
        const QString made = madeAtTheTerminal(token, timeline, reads, 318, kKey);
        entry.providerIds["payment_request_id"] = made.toStdString();
        entry.testMode = testPayment;
        t.teya->identity().expireAccessTokens();
        t.teya->identityServer().clearJournal();
        const std::string otherSignIn = storedSignIn(!testPayment);

        const ProviderVerdict verdict = awaitTask(teya_settlement::read(entry));
        QCOMPARE(verdict.kind, kind);
        QCOMPARE(t.teya->posLink().paymentRequest(made).value("status", std::string()),
                 kind == Kind::Captured ? "SUCCESSFUL" : "CANCELLED");
        const QList<FakeHttpRequest> renewals = t.teya->identity().tokenRequests();
        QCOMPARE(renewals.size(), 1);
        QCOMPARE(clientOf(renewals.first()), testPayment ? kTestClient : Kiosk::kClientId);
        const std::optional<Json> own = awaitTask(TeyaStorage::loadTeyaAuth(testPayment));
        QVERIFY(own);
        QVERIFY(item_fields::text(*own, "access_token") != token);
        QVERIFY(t.teya->identity().acceptsAccessToken(item_fields::text(*own, "access_token").toLatin1()));
        QCOMPARE(storedSignIn(!testPayment), otherSignIn);
    }

    void settlementsAtOnceRenewTheSignInOnce_data()
    {
        QTest::addColumn<bool>("endedEarly");
        QTest::newRow("the stored token run out") << false;
        QTest::newRow("a token in date that Teya ended") << true;
    }

    // Two payments left open are settled at once, each needing a new token, and Teya spends a
    // refresh token with every renewal: the sign-in is renewed once for both, both settle, and the
    // sign-in they leave renews again.
    void settlementsAtOnceRenewTheSignInOnce()
    {
        QFETCH(bool, endedEarly);
        QList<PaymentJournalEntry> entries;
        for (const QString& key : {QStringLiteral("key-a"), QStringLiteral("key-b")}) {
            PaymentJournalEntry entry = written(key);
            entry.id = key;
            entry.providerIds["payment_request_id"] = madeAtTheTerminal(FakeTeyaPosLink::waitingTimeline(), 1, 318, key).toStdString();
            entries << entry;
        }
        if (endedEarly)
            t.teya->identity().expireAccessTokens();
        else
            awaitTask(TeyaStorage::saveTeyaAuth(false, m_token, -60, m_refreshToken));
        t.teya->identityServer().clearJournal();
        // The first renewal is answered two seconds late, so the second settlement surely needs one
        // while it runs; at the kiosk's own pace, so that the renewal's time limit outlasts that.
        Clock::setTimeScale(1);
        t.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::delayed(std::chrono::seconds(2)), 1);

        QCoro::Task<ProviderVerdict> first = teya_settlement::read(entries.at(0));
        QCoro::Task<ProviderVerdict> second = teya_settlement::read(entries.at(1));
        const ProviderVerdict firstVerdict = awaitTask(std::move(first));
        const ProviderVerdict secondVerdict = awaitTask(std::move(second));
        QVERIFY2(firstVerdict.kind == Kind::NotTaken, qPrintable(firstVerdict.reason));
        QVERIFY2(secondVerdict.kind == Kind::NotTaken, qPrintable(secondVerdict.reason));
        QCOMPARE(t.teya->posLink().liveRequestIds(), QStringList{});
        QCOMPARE(t.teya->identity().tokenRequests().size(), 1);
        const std::optional<Json> stored = awaitTask(TeyaStorage::loadTeyaAuth(false));
        QVERIFY(stored);
        const QString renewed = item_fields::text(*stored, "access_token");
        QVERIFY(t.teya->identity().acceptsAccessToken(renewed.toLatin1()));
        t.teya->identity().expireAccessTokens();
        const QString later = awaitTask(renewRefusedTeyaToken(renewed, false));
        QVERIFY(t.teya->identity().acceptsAccessToken(later.toLatin1()));
    }
};

QTEST_GUILESS_MAIN(TestTeyaSettlement)
#include "tst_teya_settlement.moc"

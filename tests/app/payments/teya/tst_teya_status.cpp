/*
 * Table-driven checks of how teya_status turns raw status and event strings into what the payment
 * flow acts on and shows. One table takes each status through effectOf, then feeds the expected
 * effect to stepText and failureText, and separately asks meansPaying about the raw status. The
 * other sends event names through friendlyEventStatus, which has its own wording. The checks are
 * plain string and enum comparisons that share no state, so rows can be added or reordered freely.
 */
#include "payments/teya/teya_status.h"

#include <QTest>

using teya_status::Effect;

// QTest keeps column values in QVariant-style storage, so Effect has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Effect)

class TestTeyaStatus : public QObject
{
    Q_OBJECT

private slots:
    void statuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<Effect>("effect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("paying");

        QTest::newRow("sent to the terminal") << "INITIATE_REQUESTED" << Effect::Waiting << "Sending to terminal..." << false;
        QTest::newRow("pending") << "PENDING" << Effect::Presenting << "Please present your card" << false;
        // Same effect and text as PENDING but a different paying value, so meansPaying cannot be
        // worked out from the effect alone.
        QTest::newRow("new") << "NEW" << Effect::Presenting << "Please present your card" << true;
        QTest::newRow("waiting for a card") << "WAITING_FOR_CARD" << Effect::Presenting << "Please present your card" << false;
        QTest::newRow("card presentation pending") << "PENDING_CARD_PRESENTATION" << Effect::Presenting
                                                   << "Please present your card" << true;
        QTest::newRow("in progress") << "IN_PROGRESS" << Effect::Presenting << "Please present your card" << true;
        QTest::newRow("authorised is not yet a success") << "AUTHORIZED" << Effect::Processing << "Processing payment..." << true;
        QTest::newRow("authorising") << "AUTHORIZING" << Effect::Processing << "Processing payment..." << true;
        QTest::newRow("captured") << "CAPTURED" << Effect::Success << "" << true;
        QTest::newRow("accepted") << "ACCEPTED" << Effect::Success << "" << true;
        QTest::newRow("declined") << "DECLINED" << Effect::Declined << "Payment declined by the card issuer." << true;
        QTest::newRow("canceled") << "CANCELED" << Effect::Cancelled << "Payment was cancelled." << true;
        QTest::newRow("error") << "ERROR" << Effect::Failed << "Payment failed. Please try again." << true;
        // The name contains PENDING yet gives no effect, so it is not matched by substring. An
        // unrecognised, non-empty status still counts as paying; only the empty one below does
        // not.
        QTest::newRow("an unknown status") << "REFUND_PENDING" << Effect::None << "" << true;
        QTest::newRow("none") << "" << Effect::None << "" << false;
    }

    void statuses()
    {
        QFETCH(QString, status);
        QFETCH(Effect, effect);
        QFETCH(QString, text);
        QFETCH(bool, paying);

        QCOMPARE(teya_status::effectOf(status), effect);
        // Joining both texts lets one column cover steps and failures. An empty expectation, as
        // for Success, requires both functions to return nothing.
        QCOMPARE(teya_status::stepText(effect) + teya_status::failureText(effect), text);
        QCOMPARE(teya_status::meansPaying(status), paying);
    }

    void eventTexts_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("text");

        QTest::newRow("connecting") << "InitiateRequested" << "Connecting to terminal...";
        QTest::newRow("card detected") << "CardPresented" << "Card detected...";
        QTest::newRow("PIN") << "PinEntry" << "Enter your PIN on the terminal";
        QTest::newRow("authorising in capitals") << "AUTHORIZING" << "Authorizing...";
        QTest::newRow("captured") << "Captured" << "Payment approved!";
        QTest::newRow("declined in capitals") << "DECLINED" << "Payment declined by card issuer";
        // The same word gives "Please present your card" when read as a status, so the two lookups
        // must stay separate.
        QTest::newRow("sent") << "PENDING" << "Sending to terminal...";
        QTest::newRow("matched exactly, not by case") << "cardpresented" << "cardpresented";
        QTest::newRow("unknown words come apart") << "CardInserted" << "Card Inserted";
        // The fallback puts a space before each capital after the first, so "CardInserted" gains
        // one space and "TIMEOUT" gains six.
        QTest::newRow("unknown capitals come apart letter by letter") << "TIMEOUT" << "T I M E O U T";
    }

    void eventTexts()
    {
        QFETCH(QString, event);
        QFETCH(QString, text);

        QCOMPARE(teya_status::friendlyEventStatus(event), text);
    }
};

QTEST_GUILESS_MAIN(TestTeyaStatus)
#include "tst_teya_status.moc"

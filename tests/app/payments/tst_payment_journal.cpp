/*
 * Follows card payments through the journal, mostly by way of a PaymentRecord, and reads the
 * entries back after reopening the session from disk. A record begins an entry, adds what the
 * payment learns and claims it while it runs; later steps address the entry by its id through
 * PaymentJournal until it is closed. Other tests fill the disk or clear the session to see what
 * happens to a step that cannot be written. Each test has a session in a temporary directory of
 * its own, and it must exist before a payment can begin.
 */
#include "await_task.h"
#include "full_session_disk.h"
#include "json_compare.h"
#include "session_reopen.h"

#include "core/session/kiosk_storage.h"
#include "payments/payment_journal.h"
#include "payments/payment_record.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <memory>
#include <optional>

namespace {

// Has no id, creation time or reference: the id and time are set as the entry begins, and the
// reference is given to begin(). The amount is in minor units, 318 for the order's total of 3.18.
PaymentJournalEntry dojoTemplate()
{
    return {.provider = QStringLiteral("dojo"),
            .orderLogId = 7,
            .amountMinor = 318,
            .currencyCode = QStringLiteral("GBP"),
            .terminal = {{"terminal_id", "TRM-001"}},
            .paymentLabel = QStringLiteral("Pay by Card"),
            .order = {{"order_type", 1}, {"payment_method", 2}, {"total", 3.18}},
            .receipt = {{"order_type", 1}, {"total", 3.18}}};
}

// Reads the session as it is now, which may hold more than the disk does. A test that means the
// disk calls reopenSessionFromDisk() first.
QList<PaymentJournalEntry> stored()
{
    return awaitTask(PaymentJournal::entries());
}

}  // namespace

// The journal of card payments: every step of a payment's story is on disk once its call
// completes, as a restarted kiosk reads it back.
class TestPaymentJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

private slots:
    void init()
    {
        // Replacing the pointer removes the previous test's directory. The environment variable
        // has to name the new one before the session is saved below.
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        KioskStorage::testMode = false;
        // The journal is kept inside the session, so without a saved session begin() would fail.
        awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
    }

    void cleanup()
    {
        awaitTask(KioskStorage::clear());
    }

    // Begun, ids learnt, taken: each step survives a restart; placed, it is gone.
    void storySurvivesRestarts()
    {
        PaymentRecord record(dojoTemplate());
        awaitTask(record.begin(QStringLiteral("order-7")));
        QVERIFY(reopenSessionFromDisk());
        QCOMPARE(stored().size(), 1);
        const PaymentJournalEntry begun = stored().first();
        // The handle and the stored entry must agree on the id, since the later steps find the
        // entry by it alone.
        QCOMPARE(begun.id, *record.openEntry());
        QCOMPARE(begun.provider, QStringLiteral("dojo"));
        QCOMPARE(begun.orderLogId, std::optional<int>(7));
        QCOMPARE(begun.amountMinor, qint64(318));
        QCOMPARE(begun.currencyCode, QStringLiteral("GBP"));
        QCOMPARE(begun.reference, QStringLiteral("order-7"));
        COMPARE_JSON(begun.terminal, Json({{"terminal_id", "TRM-001"}}));
        COMPARE_JSON(begun.order, dojoTemplate().order);
        QVERIFY(begun.createdAtMs > 0);
        QVERIFY(!begun.captured());

        awaitTask(record.learnt("intent_id", QStringLiteral("pi_1")));
        awaitTask(record.learnt("session_id", QStringLiteral("ts_1")));
        QVERIFY(reopenSessionFromDisk());
        // Each learnt id is added to the earlier ones and does not replace them.
        COMPARE_JSON(stored().first().providerIds, Json({{"intent_id", "pi_1"}, {"session_id", "ts_1"}}));

        awaitTask(record.captured(QStringLiteral("ts_1"), QStringLiteral("CARDHOLDER COPY")));
        QVERIFY(reopenSessionFromDisk());
        QCOMPARE(stored().first().capturedReference, std::optional<QString>(QStringLiteral("ts_1")));
        QCOMPARE(stored().first().customerReceipt, std::optional<QString>(QStringLiteral("CARDHOLDER COPY")));
        // A capture is never ended as "not taken".
        awaitTask(record.notTaken());
        // The call had no effect: the entry is still there although notTaken() ends one that has
        // no capture.
        QCOMPARE(stored().size(), 1);

        // From here on the steps go by id and not through the handle, as they would after a
        // restart, when no handle is left.
        awaitTask(PaymentJournal::markCaptureLogged(begun.id));
        awaitTask(PaymentJournal::markPlacementTried(begun.id));
        awaitTask(PaymentJournal::setOrderLog(begun.id, 9));
        awaitTask(PaymentJournal::markRefusalReported(begun.id));
        QVERIFY(reopenSessionFromDisk());
        QVERIFY(stored().first().captureLogged);
        QVERIFY(stored().first().placementTried);
        // The log set later replaces the 7 the entry began with.
        QCOMPARE(stored().first().orderLogId, std::optional<int>(9));
        QVERIFY(stored().first().refusalReported);
        // The backend answered the try without storing it: the next needs no look-up.
        awaitTask(PaymentJournal::markPlacementAnswered(begun.id));
        QVERIFY(reopenSessionFromDisk());
        QVERIFY(!stored().first().placementTried);

        QVERIFY(!stored().first().orderNumber);

        awaitTask(PaymentJournal::setOrderNumber(begun.id, QStringLiteral("1001")));
        awaitTask(PaymentJournal::markPlacementDone(begun.id, QStringLiteral("customer_receipt")));
        // Marked twice on purpose: a step repeated after a restart must not be listed twice, as
        // the check for a list of one shows.
        awaitTask(PaymentJournal::markPlacementDone(begun.id, QStringLiteral("customer_receipt")));
        QVERIFY(reopenSessionFromDisk());
        QCOMPARE(stored().first().orderNumber, std::optional<QString>(QStringLiteral("1001")));
        QCOMPARE(stored().first().placementDone, QStringList{QStringLiteral("customer_receipt")});

        awaitTask(PaymentJournal::close(begun.id));
        QVERIFY(reopenSessionFromDisk());
        QVERIFY(stored().isEmpty());
        // With its last entry closed, the journal's key leaves the session altogether and no empty
        // list remains.
        QVERIFY(!awaitTask(KioskStorage::load())->contains("payment_journal"));
    }

    // Each attempt of one screen is an entry of its own; one that took nothing ends.
    void attemptsAreEntriesOfTheirOwn()
    {
        PaymentRecord record(dojoTemplate());
        awaitTask(record.begin());
        const QString first = *record.openEntry();
        awaitTask(record.notTaken());
        // Ending an attempt empties the handle, which can then begin another under a new id.
        QVERIFY(!record.openEntry());
        awaitTask(record.begin());
        QVERIFY(*record.openEntry() != first);
        QVERIFY(reopenSessionFromDisk());
        // One entry and not two: the first attempt was removed, not merely marked.
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().first().id, *record.openEntry());
    }

    // A running payment holds its entries until the checkout lets go, or the handle goes.
    void runningPaymentHoldsItsEntries()
    {
        QString id;
        {
            PaymentRecord record(dojoTemplate());
            awaitTask(record.begin());
            id = *record.openEntry();
            QVERIFY(PaymentJournal::claimed(id));
            // Letting go ends the claim but not the entry, which stays open for whoever settles
            // it.
            record.release();
            QVERIFY(!PaymentJournal::claimed(id));
            // The second claim is never released by hand; leaving the block destroys the record,
            // and that must free it.
            awaitTask(record.begin());
            id = *record.openEntry();
            QVERIFY(PaymentJournal::claimed(id));
        }
        QVERIFY(!PaymentJournal::claimed(id));
    }

    void entryThatCannotBeWrittenIsNotKept_data()
    {
        QTest::addColumn<bool>("sessionLoaded");
        QTest::newRow("the disk is full") << true;
        QTest::newRow("no session") << false;
    }

    // What cannot be written down does not go: the payment is told so, and nothing of it stays to
    // be written later, to be met by the settler.
    void entryThatCannotBeWrittenIsNotKept()
    {
        QFETCH(bool, sessionLoaded);
        // Optional so that the full disk can be lifted halfway through the test by reset(), after
        // the failed begin.
        std::optional<FullSessionDisk> full;
        if (sessionLoaded)
            QVERIFY(full.emplace().made());
        else
            awaitTask(KioskStorage::clear());

        PaymentRecord record(dojoTemplate());
        QVERIFY(!awaitTask(record.begin(QStringLiteral("order-7"))));
        QVERIFY(!record.openEntry());
        QVERIFY(stored().isEmpty());

        // Nor does it reach the disk with a later change.
        full.reset();
        // An empty change still writes the session. Had the failed entry stayed in memory, it
        // would reach the disk here.
        awaitTask(KioskStorage::update([](std::optional<Json>&) {}));
        // Without a session there is nothing to reopen, so that row checks only the journal as it
        // stands.
        QVERIFY(!sessionLoaded || reopenSessionFromDisk());
        QVERIFY(stored().isEmpty());
    }

    void checkedStepThatCannotBeWrittenIsWrittenWithTheNextChange_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("the reference before the request") << "sending";
        QTest::newRow("the capture") << "captured";
    }

    // A step the disk did not take is told to the payment, stays in memory, and reaches the disk with
    // the journal's next change.
    void checkedStepThatCannotBeWrittenIsWrittenWithTheNextChange()
    {
        QFETCH(QString, step);
        PaymentRecord record(dojoTemplate());
        // The entry itself is written while the disk still has room; only the step after it fails.
        QVERIFY(awaitTask(record.begin()));
        const QString id = *record.openEntry();
        {
            // The disk is full only within this block, so the change after it can be written.
            const FullSessionDisk full;
            QVERIFY(full.made());
            const bool written = step == QLatin1String("sending") ? awaitTask(record.sending(QStringLiteral("ref-2")))
                                                                 : awaitTask(record.captured(QStringLiteral("ts_2")));
            QVERIFY(!written);
        }
        // An unrelated step on the same entry. Its write must carry the missed one along, so after
        // reopening both are found.
        awaitTask(PaymentJournal::markPlacementTried(id));
        QVERIFY(reopenSessionFromDisk());
        const PaymentJournalEntry entry = stored().first();
        QVERIFY(entry.placementTried);
        if (step == QLatin1String("sending"))
            QCOMPARE(entry.reference, QStringLiteral("ref-2"));
        else
            QCOMPARE(entry.capturedReference, std::optional<QString>(QStringLiteral("ts_2")));
    }

    // The last claim let go of an entry still open tells whoever settles it; a closed one does not.
    void lettingGoOfAnOpenEntryIsTold()
    {
        QStringList letGo;
        // The callback refers to a local list, so it is taken off again below before the list goes
        // away.
        PaymentJournal::onLetGo([&letGo](const QString& id) { letGo << id; });
        PaymentRecord record(dojoTemplate());
        awaitTask(record.begin());
        const QString open = *record.openEntry();
        // A second claim beside the record's own: releasing the record leaves one, so nothing is
        // told until the release by id brings it to none.
        PaymentJournal::claim(open);
        record.release();
        // The news may come through the event loop, so a wrong one is given time to show before
        // the list is checked.
        QTest::qWait(20);
        QVERIFY(letGo.isEmpty());
        PaymentJournal::release(open);
        QTRY_COMPARE(letGo, QStringList{open});

        PaymentRecord declined(dojoTemplate());
        awaitTask(declined.begin());
        // Ends the entry before its claim is let go, so the release that follows has nothing open
        // to tell of.
        awaitTask(declined.notTaken());
        declined.release();
        QTest::qWait(20);
        PaymentJournal::onLetGo({});
        QCOMPARE(letGo, QStringList{open});
    }

    // A handle without a journal records nothing.
    void plainHandleRecordsNothing()
    {
        PaymentRecord record;
        awaitTask(record.begin(QStringLiteral("ref")));
        awaitTask(record.captured(QStringLiteral("ref")));
        QVERIFY(!record.openEntry());
        QVERIFY(stored().isEmpty());
    }

    void earlierCapturedOrdersAreReadAsCaptured_data()
    {
        QTest::addColumn<Json>("legacy");
        QTest::addColumn<std::optional<int>>("logId");

        const Json order = {{"order_type", 1}, {"payment_method", 2}, {"total", 3.18}, {"order_log_id", 4}};
        QTest::newRow("with its order log") << Json({{"provider", "teya"},
                                                      {"reference", "TEYA-5"},
                                                      {"order_log_id", 4},
                                                      {"payment_label", "Pay by Card"},
                                                      {"customer_receipt", nullptr},
                                                      {"order", order}})
                                            << std::optional<int>(4);
        // A copy, so that the expected order is the same for both rows and only the log id
        // differs.
        Json withoutLog = order;
        withoutLog.erase("order_log_id");
        QTest::newRow("without an order log") << Json({{"provider", "teya"},
                                                        {"reference", "TEYA-5"},
                                                        {"order_log_id", nullptr},
                                                        {"payment_label", "Pay by Card"},
                                                        {"order", withoutLog}})
                                              << std::optional<int>();
    }

    // A kiosk updated with a capture still to place finds it in the journal, taken, its order
    // perhaps already sent.
    void earlierCapturedOrdersAreReadAsCaptured()
    {
        QFETCH(Json, legacy);
        QFETCH(std::optional<int>, logId);
        // The 42 is no order at all; it must be passed over without costing the valid one beside
        // it.
        awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}, {"captured_orders", Json::array({legacy, 42})}}));
        QVERIFY(reopenSessionFromDisk());
        const QList<PaymentJournalEntry> entries = stored();
        QCOMPARE(entries.size(), 1);
        const PaymentJournalEntry& entry = entries.first();
        QCOMPARE(entry.provider, QStringLiteral("teya"));
        QCOMPARE(entry.capturedReference, std::optional<QString>(QStringLiteral("TEYA-5")));
        QCOMPARE(entry.orderLogId, logId);
        // Nothing in the old form says whether the order was sent, so it counts as tried and has
        // to be looked up before it is sent.
        QVERIFY(entry.placementTried);
        QCOMPARE(entry.paymentLabel, QStringLiteral("Pay by Card"));
        // The log id has moved to the entry's own field and is no longer part of the order.
        COMPARE_JSON(entry.order, Json({{"order_type", 1}, {"payment_method", 2}, {"total", 3.18}}));
        QVERIFY(reopenSessionFromDisk());
        QVERIFY(!awaitTask(KioskStorage::load())->contains("captured_orders"));
        // Reopened a second time with the old key gone, the journal still holds one entry: the
        // conversion was saved and is not repeated.
        QCOMPARE(stored().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPaymentJournal)
#include "tst_payment_journal.moc"

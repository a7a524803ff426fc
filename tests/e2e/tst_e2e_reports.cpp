/*
 * Runs one long scenario in which a customer's counter order becomes a figure in the staff reports
 * and then a line on a printed page. The total recorded by the fake backend is the reference: the
 * day's card, the summary and the decoded print are all compared with it. The steps depend on
 * their order, since later checks count print jobs from the start of the run and read the last
 * request sent.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "support/staff_road.h"

#include "escpos_decoder.h"

#include <QDate>
#include <QLocale>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-REPORTS-DEVICE");

QString pounds(double amount)
{
    // Two decimals are always written, so 8.25 gives £8.25 and 0 gives £0.00.
    return QStringLiteral("£") + QString::number(amount, 'f', 2);
}

QString dayOnCard(const QDate& day)
{
    // The C locale keeps the month's short name in English whatever the machine's language, with a
    // two-digit day, as in "05 Mar".
    return QLocale::c().toString(day, QStringLiteral("dd MMM yyyy"));
}

}  // namespace

// The day's figures seen from the staff side: a customer pays at the counter, staff open the
// reports and find the order in today's totals, narrow them to this kiosk and print the day.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void theOrderJustPlacedIsInTheFiguresAndTheDayPrints()
    {
        E2eBackend backend;
        const QDate today = QDate::currentDate();
        // A sale of another kiosk on another day gives the list a second row, which the kiosk
        // filter must later remove.
        backend->backOffice().addOrder(today.addDays(-1), 2, QStringLiteral("Window"), 8.25, QStringLiteral("card"));
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        // The order's own print must be in before staff begin, so that a second job can only be
        // the daily report.
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 1; }));
        // A missing total reads as 0 and fails the next check, instead of matching the £0.00
        // looked for further down.
        const double total = backend->placedOrders().first().value("total", 0.0);
        QVERIFY(total > 0);

        QVERIFY(unlockControlPanel(kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("controlPanelCard_reports")));
        QVERIFY(kiosk.waitFor(QStringLiteral("reportsList")));
        // Newest first: today's counter sale (cash), then yesterday's card sale of the other kiosk.
        QVERIFY(kiosk.waitUntil([&] { return listRow(kiosk, QStringLiteral("reportsList"), 1); }));
        QQuickItem* todayCard = listRow(kiosk, QStringLiteral("reportsList"), 0);
        QVERIFY(KioskHarness::showsText(todayCard, dayOnCard(today)));
        QVERIFY(KioskHarness::showsText(todayCard, QStringLiteral("1 order")));
        QVERIFY(KioskHarness::showsText(todayCard, pounds(total)));
        // The sale was paid in cash, so the card must also carry a zero amount.
        QVERIFY(KioskHarness::showsText(todayCard, pounds(0)));
        QVERIFY(KioskHarness::showsText(listRow(kiosk, QStringLiteral("reportsList"), 1), dayOnCard(today.addDays(-1))));
        // The summary covers both kiosks and both days: an order of 12.50 would make it £20.75.
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("reportsSummary")), pounds(total + 8.25)));
        kiosk.screenshot(QStringLiteral("back_office_reports"));

        QVERIFY(kiosk.tap(QStringLiteral("reportsKioskSelector")));
        QVERIFY(kiosk.tap(QStringLiteral("choice_Counter Kiosk 1")));
        // A missing second row proves nothing while the list is reloading, so the loading sign
        // must be gone and the list back as well.
        QVERIFY(kiosk.waitUntil([&] {
            return !kiosk.find(QStringLiteral("reportsLoading")) && kiosk.find(QStringLiteral("reportsList"))
                   && !listRow(kiosk, QStringLiteral("reportsList"), 1);
        }));
        // Opening the reports has already sent a request, so the last one is the filtered one.
        QCOMPARE(backend->requestsTo(QStringLiteral("control-panel/reports")).last().queryValue(u"kiosk_id"),
                 std::optional<QString>(QStringLiteral("1")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("reportsSummary")), pounds(total)));
        kiosk.screenshot(QStringLiteral("back_office_reports_this_kiosk"));

        QVERIFY(tapInListRow(kiosk, QStringLiteral("reportsList"), 0, QStringLiteral("reportPrint")));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 2; }));
        QVERIFY(kiosk.waitFor(QStringLiteral("printNotice")));
        const FakeHttpRequest summary = backend->requestsTo(QStringLiteral("control-panel/daily-summary")).last();
        QCOMPARE(summary.queryValue(u"date"), std::optional<QString>(today.toString(Qt::ISODate)));
        QCOMPARE(summary.queryValue(u"kiosk_id"), std::optional<QString>(QStringLiteral("1")));
        const QString report = decodeEscPosToText(kiosk.printers().jobs()[1].bytes);
        // The other kiosk's name must be absent, which shows that the filter also holds on paper.
        QVERIFY2(report.contains(QStringLiteral("DAILY REPORT")) && report.contains(dayOnCard(today))
                     && report.contains(QStringLiteral("Counter Kiosk 1")) && !report.contains(QStringLiteral("Window")),
                 qPrintable(report));
        // The spaces may be of any number, but the line break straight after the 1 keeps 10 or 12
        // from matching.
        QVERIFY2(report.contains(QRegularExpression(QStringLiteral("Total Orders: +1\n"))), qPrintable(report));
        // The amount is escaped because its decimal point would otherwise match any character.
        QVERIFY2(report.contains(QRegularExpression(QStringLiteral("Total: +") + QRegularExpression::escape(pounds(total)))),
                 qPrintable(report));
    }
};

KIOSK_E2E_MAIN(TestReports)
#include "tst_e2e_reports.moc"

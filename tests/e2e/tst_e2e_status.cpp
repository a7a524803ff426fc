/*
 * Drives a running kiosk against a fake backend whose answers change midway, and checks which
 * screen the kiosk moves to without a tap. Each test waits for a known starting point first, then
 * flips either the backend's active switch or the status in the configuration, and waits for the
 * kiosk to notice through its polling. The backend is declared before the kiosk in each test, so
 * it is destroyed after it.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QGuiApplication>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-STATUS-DEVICE");
const QString kHome = QStringLiteral("Home Screen");
const QString kOutOfOrder = QStringLiteral("Out of Order Screen");

}  // namespace

// The kiosk moving between its states by itself as the backend's answers change, with kiosk time
// sped up so the 5 s configuration poll comes every half second.
class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void aStatusChangeReplacesTheScreenAndItsSheet()
    {
        E2eBackend backend;
        // Online payments without a terminal: the staff PIN entry opens over home.
        backend->editConfig([](Json& config) {
            config["kiosk"]["payment_methods"].push_back({{"id", 2}, {"name", "Online"}, {"methods", {"dojo"}}});
        });
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QVERIFY(kiosk.start());
        // Depth 2 is home with the sheet on top, and the name then reads "Unknown". Waiting for
        // both ensures there is a sheet to remove before the status changes.
        QVERIFY(kiosk.waitUntil([&] { return kiosk.routeDepth() == 2 && kiosk.currentScreenName() == QStringLiteral("Unknown"); }));

        backend->setKioskActive(false);
        QVERIFY(kiosk.waitForScreen(kOutOfOrder));
        // Depth 1 shows that home and its sheet were replaced, not merely covered.
        QCOMPARE(kiosk.routeDepth(), 1);
        QCOMPARE(kiosk.waitFor(QStringLiteral("outOfOrderTitle"))->property("text").toString(), QStringLiteral("OUT OF ORDER"));

        backend->setKioskActive(true);
        QVERIFY(kiosk.waitUntil([&] { return kiosk.currentScreenName() == QStringLiteral("Splash Screen"); }));
    }

    void aConfigurationMarkingTheKioskInactiveShowsTheUnavailableLook()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));

        // Here the configuration itself carries the status, and the same screen shows a different
        // title than after setKioskActive(false).
        backend->editConfig([](Json& config) { config["kiosk"]["status"] = 0; });
        QVERIFY(kiosk.waitForScreen(kOutOfOrder));
        QCOMPARE(kiosk.waitFor(QStringLiteral("outOfOrderTitle"))->property("text").toString(),
                 QStringLiteral("KIOSK UNAVAILABLE"));
        kiosk.screenshot(QStringLiteral("out_of_order_unavailable"));

        backend->editConfig([](Json& config) { config["kiosk"]["status"] = 1; });
        QVERIFY(kiosk.waitUntil([&] { return kiosk.currentScreenName() == QStringLiteral("Splash Screen"); }));
        QVERIFY(kiosk.waitForScreen(kHome));
    }

    void aChangeDuringAPaymentIsAppliedWhenTheFlagClears()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QObject* inactivity = kiosk.singleton(QStringLiteral("InactivityService"));
        QVERIFY(inactivity);

        QVERIFY(inactivity->setProperty("isPaymentProcessing", true));
        // Counted before the kiosk is switched off, so the wait below sees new polls only: with 4
        // so far, it ends at 7.
        const qsizetype polls = backend->requestsTo(QStringLiteral("kiosk/config")).size();
        backend->setKioskActive(false);
        // Two polls refused with 403 while the customer pays: the screen stays.
        QVERIFY(kiosk.waitUntil([&] { return backend->requestsTo(QStringLiteral("kiosk/config")).size() >= polls + 3; }));
        // One more frame gives a wrong screen change the chance to show before the name is
        // compared.
        QVERIFY(kiosk.waitForFrame());
        QCOMPARE(kiosk.currentScreenName(), kHome);

        // The backend is not touched again: clearing the flag is the only step between home and
        // the out of order screen.
        QVERIFY(inactivity->setProperty("isPaymentProcessing", false));
        QVERIFY(kiosk.waitForScreen(kOutOfOrder));
        QCOMPARE(kiosk.routeDepth(), 1);
    }
};

KIOSK_E2E_MAIN(TestStatus)
#include "tst_e2e_status.moc"

#include "support/kiosk_harness.h"

#include <QTest>

// The app starts through the engine exactly as the host starts it, and shows its first screen.
class TestStart : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFirstScreenAtKioskSize()
    {
        KioskHarness kiosk;
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitUntil([&] {
            const QQuickItem* logo = kiosk.find(QStringLiteral("splashLogo"));
            return logo && logo->opacity() >= 1.0;
        }));
        QCOMPARE(kiosk.window()->size(), QSize(1080, 1920));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.grab().size() == QSize(1080, 1920); }));
        kiosk.screenshot(QStringLiteral("start"));
    }
};

QTEST_MAIN(TestStart)
#include "tst_e2e_start.moc"

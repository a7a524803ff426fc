#include "support/kiosk_harness.h"

#include <QTest>

// A machine without the media library: the kiosk starts, then shows the start-up error screen
// naming the media player instead of its screens.
class TestStartWithoutMedia : public QObject
{
    Q_OBJECT

private slots:
    void showsTheStartupErrorScreen()
    {
        qputenv("KIOSK_MPV_LIBRARY", "/nonexistent/libmpv-missing.so");
        KioskHarness kiosk;
        QVERIFY(kiosk.start());
        QQuickItem* text = kiosk.waitFor(QStringLiteral("startupErrorText"));
        QVERIFY(text);
        QVERIFY(text->property("text").toString().contains(QStringLiteral("The media player could not be initialised")));
        kiosk.screenshot(QStringLiteral("startup_error_media"));
    }
};

QTEST_MAIN(TestStartWithoutMedia)
#include "tst_e2e_start_without_media.moc"

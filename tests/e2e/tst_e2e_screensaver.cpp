#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QTest>

#include <algorithm>
#include <set>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-SCREENSAVER-DEVICE");

// A blank or one-colour screen has a handful of distinct colours; a video frame has many.
int distinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 16) {
        for (int x = 0; x < image.width(); x += 16)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

}  // namespace

// The home screen's screensaver: the demo shop's looping video through libmpv after 30 s without
// a touch, a picture in its place, and the touch that ends it without pressing "Order Now".
class TestScreensaver : public QObject
{
    Q_OBJECT

private slots:
    void playsTheVideoAfterThirtySeconds()
    {
        E2eBackend backend;
        E2eBackend::speedUpKioskTime();
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QQuickItem* video = kiosk.waitFor(QStringLiteral("screensaverVideo"));
        QVERIFY(video);
        QVERIFY(kiosk.waitUntil([&] { return video->property("framesShown").toInt() >= 3; }));
        QVERIFY(kiosk.waitUntil([&] { return distinctColours(kiosk.grab()) > 50; }));
        kiosk.screenshot(QStringLiteral("screensaver_video"));
        const QList<FakeHttpRequest> journal = backend->server().journal();
        QCOMPARE(std::count_if(journal.begin(), journal.end(), [](const FakeHttpRequest& request) {
                     return request.path == QLatin1String("/kiosk/storage/branding/screensaver.mp4");
                 }), 1);

        kiosk.tap(video);
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("screensaverLayer")); }));
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Home Screen"));
    }

    void showsAPictureFillingTheScreen()
    {
        E2eBackend backend;
        E2eBackend::speedUpKioskTime();
        backend->editConfig([](Json& config) {
            config["kiosk"]["screensavers"]["portrait"] = "storage/branding/home_portrait.jpg";
        });
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QQuickItem* picture = kiosk.waitFor(QStringLiteral("screensaverPicture"));
        QVERIFY(picture);
        QVERIFY(kiosk.waitUntil([&] { return picture->property("status").toInt() == 2; }));
        kiosk.screenshot(QStringLiteral("screensaver_picture"));
        QVERIFY(kiosk.find(QStringLiteral("screensaverVideo")) == nullptr);
    }
};

QTEST_MAIN(TestScreensaver)
#include "tst_e2e_screensaver.moc"

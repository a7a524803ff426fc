#include "support/kiosk_harness.h"

#include "printer_plugin.h"

#include <engine/method_channel.h>
#include <engine/view_controller.h>

#include <QTest>

#include <optional>

// The app starts through the engine exactly as the host starts it, and shows its first screen.
class TestStart : public QObject
{
    Q_OBJECT

    // Image.Ready.
    static constexpr int kImageReady = 1;

private slots:
    void showsTheFirstScreenAtKioskSize()
    {
        KioskHarness kiosk;
        QVERIFY(kiosk.start());
        // The logo's picture is up and fading in. Not its full opacity: a loaded machine draws the
        // fade in so few frames that the splash can move on before it ends.
        QVERIFY(kiosk.waitUntil([&] {
            const QQuickItem* logo = kiosk.find(QStringLiteral("splashLogo"));
            return logo && logo->property("status").toInt() == kImageReady && logo->opacity() > 0.0;
        }));
        QCOMPARE(kiosk.window()->size(), QSize(1080, 1920));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.grab().size() == QSize(1080, 1920); }));
        kiosk.screenshot(QStringLiteral("start"));
    }

    // The channel the app prints through reaches the host's plug-in over the harness's machine: its one
    // receipt printer is listed, and a print is written straight to its port.
    void printsOnTheReceiptPrinter()
    {
        KioskHarness kiosk;
        QVERIFY(kiosk.start());
        engine::MethodChannel channel(kiosk.engine()->messenger(), printerChannelName);
        const auto call = [&](const std::string& method, const engine::EncodableValue& arguments) {
            std::optional<engine::EncodableValue> answer;
            channel.invokeMethod(method, arguments,
                                 std::make_unique<engine::MethodResultFunctions>(
                                     [&](const engine::EncodableValue& value) { answer = value; }, nullptr, nullptr));
            kiosk.waitUntil([&] { return answer.has_value(); });
            return answer;
        };

        const auto printers = call("listPrinters", {});
        QVERIFY(printers);
        QVERIFY(*printers == engine::EncodableValue(engine::EncodableList{engine::EncodableValue("Receipt Printer")}));

        const engine::ByteList bytes{0x1B, 0x40, 'O', 'K', '\n'};
        QVERIFY(call("printBytes", engine::EncodableMap{{engine::EncodableValue("bytes"), engine::EncodableValue(bytes)}}));
        const std::vector<FakePrinterSystem::Job> jobs = kiosk.printers().jobs();
        QCOMPARE(jobs.size(), size_t(1));
        QCOMPARE(jobs.front().path, std::string("port"));
        QCOMPARE(jobs.front().target, std::string("USB001"));
        QVERIFY(jobs.front().bytes == bytes);
    }
};

QTEST_MAIN(TestStart)
#include "tst_e2e_start.moc"

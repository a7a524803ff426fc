/*
 * Starts a real engine and its window through ViewController, with a small test app loaded from a
 * shared library, and checks what a host program can rely on. The app writes what it was given to
 * a JSON record, whose path it gets through an environment variable, and the tests read that file
 * back. init removes the record before each test, so a record that is found belongs to the current
 * one. Failed starts are judged by the missing engine and view and by the text on stderr. Replies,
 * frames and events come through the event loop, so those tests wait with the QTRY macros.
 */
#include <engine/method_channel.h>
#include <engine/view_controller.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using engine::EncodableValue;
using engine::EngineProject;
using engine::ViewController;

namespace {

// Collects what the code under test writes on stderr.
class StderrCapture
{
public:
    // dup keeps a second descriptor for the real stderr, the only way back once dup2 has replaced
    // it.
    StderrCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO))
    {
        // Text already buffered must go to the real stderr before the switch, or it would turn up
        // in the captured text.
        std::fflush(stderr);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    // stderr has to point back at its old target before the temporary file is closed. After text()
    // the restore does nothing.
    ~StderrCapture()
    {
        restore();
        std::fclose(m_file);
    }
    // Ends the capture and returns what was collected. Later output goes to the real stderr again,
    // including the messages of failed checks.
    QString text()
    {
        restore();
        // The writes left the file position at the end, so reading without the rewind would give
        // nothing.
        std::rewind(m_file);
        QByteArray all;
        char buffer[512];
        while (size_t read = std::fread(buffer, 1, sizeof buffer, m_file))
            all.append(buffer, qsizetype(read));
        return QString::fromUtf8(all);
    }

private:
    // Runs from both text() and the destructor. m_saved is -1 once it is done, which keeps the
    // second call from closing a descriptor number that may belong to something else by then.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while stderr still points at the file, so the last buffered text is captured
        // too.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file;
    int m_saved;
};

// Counts the font-change events a window receives.
class FontChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    // Returning false passes the event on, so the window still handles it as if nobody were
    // counting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationFontChange)
            ++count;
        return false;
    }
};

// Reports its own destruction through a flag outside it. The flag is held by reference and must
// outlive the plugin.
class FlagPlugin : public engine::Plugin
{
public:
    explicit FlagPlugin(bool& destroyed) : m_destroyed(destroyed) {}
    ~FlagPlugin() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

// A project that starts the test app; tests change single fields of the result before they pass it
// on.
EngineProject testProject(std::vector<std::string> arguments = {})
{
    EngineProject project;
    project.appLibraryPath = KIOSK_TEST_APP_FILE;
    project.entrypointArguments = std::move(arguments);
    return project;
}

}  // namespace

class TestViewController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsTheAppWithItsArguments();
    void relativeAppPathIsTakenFromTheProgramFolder();
    void creationFailureLeavesNoEngineAndNoView_data();
    void creationFailureLeavesNoEngineAndNoView();
    void appAnswersOverTheEngineMessenger();
    void nextFrameCallbackRunsOnce();
    void registrarsArePerNameAndOwnTheirPlugins();
    void reloadSystemFontsReachesTheView();

private:
    // Gives an empty object when the app wrote no record, so a check on a field fails plainly.
    QJsonObject readRecord() const;

    QTemporaryDir m_dir;
};

void TestViewController::init()
{
    qputenv("KIOSK_TEST_APP_RECORD", m_dir.filePath("record.json").toUtf8());
    // The temporary folder lasts for the whole test object, so a record left by an earlier test
    // could make a start that never happened look like a success.
    QFile::remove(m_dir.filePath("record.json"));
}

QJsonObject TestViewController::readRecord() const
{
    QFile file(m_dir.filePath("record.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestViewController::startsTheAppWithItsArguments()
{
    ViewController controller(320, 240, testProject({"a", "b c", "Zürich"}));
    QVERIFY(controller.engine());
    QVERIFY(controller.view());

    const QJsonObject record = readRecord();
    // The blank and the umlaut show that an argument arrives whole and in UTF-8, neither split nor
    // re-encoded.
    QCOMPARE(record.value("arguments").toArray(), QJsonArray({"a", "b c", "Zürich"}));
    QCOMPARE(record.value("width").toInt(), 320);
    QCOMPARE(record.value("height").toInt(), 240);
    QVERIFY(record.value("messenger").toBool());
    // This test program carries no version block.
    QVERIFY(!record.contains("productVersion"));

    auto* window = static_cast<QQuickWindow*>(controller.view()->qtWindow());
    QCOMPARE(window->size(), QSize(320, 240));
    QCOMPARE(controller.view()->nativeWindow(), engine::View::NativeWindow(window->winId()));
}

void TestViewController::relativeAppPathIsTakenFromTheProgramFolder()
{
    const QString previous = QDir::currentPath();
    // The temporary folder does not hold the app library, so a path resolved against the current
    // folder would find nothing.
    QDir::setCurrent(m_dir.path());
    EngineProject project = testProject();
    project.appLibraryPath = QFileInfo(KIOSK_TEST_APP_FILE).fileName().toStdString();
    ViewController controller(100, 100, project);
    // Put back before the checks, because a failed QVERIFY returns at once and would leave the
    // later tests in the wrong folder.
    QDir::setCurrent(previous);
    QVERIFY(controller.engine());
    QVERIFY(readRecord().contains("arguments"));
}

void TestViewController::creationFailureLeavesNoEngineAndNoView_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("entrypoint");
    QTest::addColumn<QString>("reason");

    QTest::newRow("library missing") << "/nonexistent/app.so" << "" << "Cannot load the app library";
    // The engine's own library exists and can be loaded, which takes the start past loading to the
    // search for the entry symbol.
    QTest::newRow("no entry symbol") << KIOSK_ENGINE_FILE << "" << "has no entry point kiosk_app_main";
    // Names another entry function in the same library, one that is found and called but returns
    // 3.
    QTest::newRow("entry refuses to start") << KIOSK_TEST_APP_FILE << "kiosk_test_app_refuse"
                                            << "entry point returned 3";
}

void TestViewController::creationFailureLeavesNoEngineAndNoView()
{
    QFETCH(QString, library);
    QFETCH(QString, entrypoint);
    QFETCH(QString, reason);

    EngineProject project = testProject();
    project.appLibraryPath = library.toStdString();
    project.entrypoint = entrypoint.toStdString();
    // Must exist before the controller, whose constructor does the printing.
    StderrCapture capture;
    ViewController controller(100, 100, project);
    const QString printed = capture.text();

    QVERIFY(!controller.engine());
    QVERIFY(!controller.view());
    QVERIFY2(printed.contains(reason), qPrintable(printed));
    // The general line has to come last, after the specific reason.
    QVERIFY2(printed.endsWith("Failed to create view controller.\n"), qPrintable(printed));
    // A controller without engine and view must still accept this call and do nothing harmful.
    controller.forceRedraw();
}

void TestViewController::appAnswersOverTheEngineMessenger()
{
    ViewController controller(100, 100, testProject());
    QVERIFY(controller.engine());
    engine::MethodChannel channel(controller.engine()->messenger(), "kiosk.test/echo");
    std::optional<EncodableValue> echoed;
    // The byte list goes to the app's handler and back, so it crosses the codec twice. Only the
    // success callback is given; an error reply would leave echoed empty and the wait below would
    // time out.
    channel.invokeMethod("echo", EncodableValue(engine::ByteList{1, 2, 3}),
                         std::make_unique<engine::MethodResultFunctions>(
                             [&](const EncodableValue& value) { echoed = value; }, nullptr, nullptr));
    QTRY_VERIFY(echoed);
    QVERIFY(*echoed == EncodableValue(engine::ByteList{1, 2, 3}));
}

void TestViewController::nextFrameCallbackRunsOnce()
{
    ViewController controller(100, 100, testProject());
    QVERIFY(controller.view());
    int calls = 0;
    controller.engine()->setNextFrameCallback([&] { ++calls; });
    // Setting the callback must not run it, even though the view already exists.
    QCOMPARE(calls, 0);
    // A hidden window draws no frames, so the callback would never come.
    controller.view()->showNormal();
    controller.forceRedraw();
    QTRY_COMPARE(calls, 1);

    // Counts only frames from here on. Without a second frame that really was drawn, the unchanged
    // count at the end would prove nothing.
    QSignalSpy frames(static_cast<QQuickWindow*>(controller.view()->qtWindow()), &QQuickWindow::frameSwapped);
    controller.forceRedraw();
    QTRY_VERIFY(!frames.isEmpty());
    // Gives a callback queued by that frame the chance to run before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestViewController::registrarsArePerNameAndOwnTheirPlugins()
{
    bool destroyed = false;
    {
        ViewController controller(100, 100, testProject());
        QVERIFY(controller.engine());
        engine::PluginRegistrar* printer = controller.engine()->registrarForPlugin("com.brevanto/builtin_printer");
        // Asking again for the same name must return the same registrar, not a second one.
        QCOMPARE(controller.engine()->registrarForPlugin("com.brevanto/builtin_printer"), printer);
        QVERIFY(controller.engine()->registrarForPlugin("other") != printer);
        QCOMPARE(printer->messenger(), controller.engine()->messenger());
        printer->addPlugin(std::make_unique<FlagPlugin>(destroyed));
        QVERIFY(!destroyed);
    }
    // The controller went out of scope at the brace above and took the engine, its registrars and
    // their plugins with it. destroyed is declared outside that scope because the plugin writes to
    // it while being destroyed.
    QVERIFY(destroyed);
}

void TestViewController::reloadSystemFontsReachesTheView()
{
    ViewController controller(100, 100, testProject());
    QVERIFY(controller.engine());
    FontChangeCounter counter;
    // The counter is destroyed before the controller, and Qt drops an event filter whose object is
    // gone, so the window never calls a dead counter.
    static_cast<QQuickWindow*>(controller.view()->qtWindow())->installEventFilter(&counter);
    controller.engine()->reloadSystemFonts();
    // One reload may send more than one event, so the check asks for at least one.
    QTRY_VERIFY(counter.count > 0);
}

// The tests create windows, so they need a GUI application object and its event loop.
QTEST_MAIN(TestViewController)
#include "tst_view_controller.moc"

// Stands in for app.so. KIOSK_TEST_APP_RECORD names a JSON file that receives the entry
// arguments, the view's size and the host's version block as the app finds it. With
// KIOSK_TEST_APP_QUIT set the app quits after its first drawn frame, recording how the view was
// shown by then; set to "close" it closes its window instead. With KIOSK_TEST_APP_REFUSE set its
// entry point refuses to start.
#include "version_block.h"

#include <engine/app_entry.h>
#include <engine/method_channel.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>

#include <dlfcn.h>

namespace {

void writeRecord(const QJsonObject& record)
{
    const QString path = qEnvironmentVariable("KIOSK_TEST_APP_RECORD");
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(record).toJson());
}

QJsonObject startRecord(const KioskAppEntryArgs* args)
{
    QJsonArray arguments;
    for (int i = 0; i < args->argc; ++i)
        arguments.append(QString::fromUtf8(args->argv[i]));
    QJsonObject record{{"arguments", arguments}, {"messenger", args->messenger != nullptr}};
    if (const auto* view = static_cast<const QQuickView*>(args->quickWindow)) {
        record.insert("width", view->width());
        record.insert("height", view->height());
    }
    using VersionBlockFn = const KioskVersionBlock* (*)();
    if (const auto versionBlock = reinterpret_cast<VersionBlockFn>(dlsym(RTLD_DEFAULT, "kiosk_host_version_block")))
        record.insert("productVersion", versionBlock()->productVersion);
    return record;
}

// Lives as long as the view, which goes before the engine's messenger.
class TestApp : public QObject
{
public:
    TestApp(QQuickView* view, engine::BinaryMessenger* messenger, QJsonObject record)
        : QObject(view), m_channel(messenger, "kiosk.test/echo")
    {
        m_channel.setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            result->success(call.arguments());
        });
        if (!qEnvironmentVariableIsSet("KIOSK_TEST_APP_QUIT"))
            return;
        connect(
            view, &QQuickWindow::frameSwapped, this,
            [view, record]() mutable {
                record.insert("visibility", int(view->visibility()));
                writeRecord(record);
                if (qEnvironmentVariable("KIOSK_TEST_APP_QUIT") == "close")
                    view->close();
                else
                    QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }

private:
    engine::MethodChannel m_channel;
};

}  // namespace

extern "C" Q_DECL_EXPORT int kiosk_app_main(const KioskAppEntryArgs* args)
{
    const QJsonObject record = startRecord(args);
    writeRecord(record);
    if (qEnvironmentVariableIsSet("KIOSK_TEST_APP_REFUSE"))
        return 3;
    new TestApp(static_cast<QQuickView*>(args->quickWindow), static_cast<engine::BinaryMessenger*>(args->messenger),
                record);
    return 0;
}

// An entry point that refuses to start.
extern "C" Q_DECL_EXPORT int kiosk_test_app_refuse(const KioskAppEntryArgs* args)
{
    writeRecord(startRecord(args));
    return 3;
}

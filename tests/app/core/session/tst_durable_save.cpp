#include "await_task.h"

#include "core/session/kiosk_storage.h"

#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// What this program asks of the file system, as the calls go by: the file or folder each fsync
// flushes and the target of each rename. The calls themselves go on to the system.
namespace {

std::mutex g_callsMutex;
QStringList g_calls;

void note(const QString& call)
{
    const std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls << call;
}

QString pathOf(int fd)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    return length > 0 ? QString::fromUtf8(target, int(length)) : QString();
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    note(QStringLiteral("fsync ") + pathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const QFileInfo target(QString::fromUtf8(to));
    note(QStringLiteral("rename ") + QFileInfo(target.absolutePath()).canonicalFilePath() + u'/' + target.fileName());
    return real(from, to);
}

// A save is on disk when it completes, a power cut included: the new file is flushed before it
// takes the file's name, and the folder that holds the name is flushed after.
class TestDurableSave : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    static QStringList callsUnder(const QString& folder)
    {
        const std::lock_guard<std::mutex> lock(g_callsMutex);
        QStringList calls;
        for (const QString& call : std::as_const(g_calls)) {
            if (call.section(u' ', 1).startsWith(folder))
                calls << call;
        }
        return calls;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        const std::lock_guard<std::mutex> lock(g_callsMutex);
        g_calls.clear();
    }

    void cleanup()
    {
        awaitTask(KioskStorage::clear());
        m_root.reset();
    }

    void renameReachesTheDisk_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("the session") << "kiosk_session.json";
        QTest::newRow("a crash record") << "pending_crash.json";
    }

    void renameReachesTheDisk()
    {
        QFETCH(QString, file);
        if (file == QLatin1String("kiosk_session.json"))
            awaitTask(KioskStorage::save({{"device_id", "KIOSK-1"}}));
        else
            awaitTask(KioskStorage::savePendingCrash({{"error_type", "crash"}}));

        const QString folder = QFileInfo(KioskStorage::_sessionFolder()).canonicalFilePath();
        QVERIFY(!folder.isEmpty());
        const QString saved = folder + u'/' + file;
        QCOMPARE(callsUnder(folder), (QStringList{QStringLiteral("fsync ") + saved + QStringLiteral(".tmp"),
                                                  QStringLiteral("rename ") + saved, QStringLiteral("fsync ") + folder}));
    }
};

QTEST_GUILESS_MAIN(TestDurableSave)
#include "tst_durable_save.moc"

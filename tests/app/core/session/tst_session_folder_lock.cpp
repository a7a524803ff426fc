#include "core/session/kiosk_storage.h"
#include "core/session/session_folder_lock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <signal.h>

using Outcome = session_folder_lock::Outcome;

namespace {

// This program as a kiosk on the session folder under PUBLIC: it takes the folder, says how that
// went, starts a program of its own when asked (as a kiosk starts its updater), and lives until it
// is killed.
int runKiosk(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Outcome outcome = session_folder_lock::take();
    std::printf("%s\n", outcome == Outcome::Held ? "held" : "refused");
    if (argc > 2 && qstrcmp(argv[2], "--start-program") == 0) {
        qint64 started = 0;
        QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("60")}, {}, &started);
        std::printf("started %lld\n", started);
    }
    std::fflush(stdout);
    return app.exec();
}

}  // namespace

// One kiosk per session folder: a kiosk that runs keeps a second one off its folder; a kiosk that
// was killed, or a program it started, keeps nobody off.
class TestSessionFolderLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QProcess m_kiosk;

    // The other kiosk's first lines: how its take went, and the program it started.
    QByteArrayList startKiosk(const QStringList& arguments, int lines)
    {
        m_kiosk.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--kiosk")} + arguments);
        QByteArrayList said;
        while (said.size() < lines && m_kiosk.waitForReadyRead(10000)) {
            while (m_kiosk.canReadLine())
                said << m_kiosk.readLine().trimmed();
        }
        return said;
    }

    void killKiosk()
    {
        m_kiosk.kill();
        m_kiosk.waitForFinished();
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
    }

    void cleanup()
    {
        killKiosk();
        m_root.reset();
    }

    void secondKioskIsKeptOff()
    {
        QCOMPARE(startKiosk({}, 1), QByteArrayList{"held"});
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("[KioskStorage] Another kiosk is already running on the session folder %1; "
                                                       "this one does not start.")
                                            .arg(KioskStorage::_sessionFolder())));
        QCOMPARE(session_folder_lock::take(), Outcome::HeldElsewhere);
    }

    void endedKioskKeepsNobodyOff_data()
    {
        QTest::addColumn<bool>("startedAProgram");
        QTest::newRow("killed") << false;
        QTest::newRow("killed, a program it started still running") << true;
    }

    void endedKioskKeepsNobodyOff()
    {
        QFETCH(bool, startedAProgram);
        const QByteArrayList said = startKiosk(startedAProgram ? QStringList{QStringLiteral("--start-program")} : QStringList{},
                                               startedAProgram ? 2 : 1);
        QCOMPARE(said.value(0), QByteArray("held"));
        killKiosk();
        QCOMPARE(session_folder_lock::take(), Outcome::Held);
        if (startedAProgram) {
            const qint64 program = said.value(1).mid(8).toLongLong();
            QVERIFY(program > 0);
            QCOMPARE(::kill(pid_t(program), 0), 0);
            ::kill(pid_t(program), SIGKILL);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--kiosk") == 0)
        return runKiosk(argc, argv);
    QCoreApplication app(argc, argv);
    TestSessionFolderLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_folder_lock.moc"

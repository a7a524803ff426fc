#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-HOSTILE-DEVICE");
const QString kConfig = QStringLiteral("kiosk/config");
// A fixed set, so a failure is seen again with the same seed.
const quint32 kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34};
// Real time: at ten times speed each seed is 80 s of kiosk life, from the kiosk's first poll on (its
// start-up on a loaded machine takes seconds of its own, at most kStartUpMs).
constexpr int kHostileMs = 8000;
constexpr int kStartUpMs = 60000;
// Once the backend is honest the kiosk holds an accepted session within a few polls; a loaded
// machine may take many seconds over them (the wait ends as soon as the session is seen).
constexpr int kCalmMs = 30000;

// The longest a poll may legitimately wait for the next: a tick skipped behind a 401 whose
// auto-login ran into its 10 s limit (15 s), plus a second of real time for a loaded machine.
// Gaps and pace are measured in the kiosk's own time (see KioskClock).
constexpr double kLongestGapS = 15.0 + 1.0 * E2eBackend::timeScale;
// The kiosk at rest takes about 120 MB, and took 400 MB at most through many such runs; an endless
// body or a long text laid out whole took gigabytes.
constexpr qint64 kMemoryBoundMb = 600;

// The paths an idle kiosk asks for: its configuration, auto-login, version report and menu pages,
// and the pictures under the storage path.
const QSet<QString> kUsedEndpoints = {kConfig, QStringLiteral("kiosk/auto-login"), QStringLiteral("kiosk/update-version"),
                                      QStringLiteral("kiosk/report-error"), QStringLiteral("menu/category-items")};
// What the kiosk's HTTP client sends of its own, and the kiosk's own headers.
const QSet<QByteArray> kExpectedHeaders = {"host",       "authorization", "accept",       "accept-encoding", "accept-language",
                                           "user-agent", "connection",    "content-type", "content-length"};

// A screensaver video that could not be cached is played from the network by the media player,
// whose own HTTP client asks for ranges and stream metadata.
const QSet<QByteArray> kMediaPlayerHeaders = {"range", "icy-metadata"};

bool isStoredFile(const QString& path)
{
    return path.startsWith(QStringLiteral("/kiosk/storage/"));
}

bool isUsedPath(const QString& path)
{
    if (isStoredFile(path))
        return true;
    const QString api = FakeBackend::apiPath({});
    return path.startsWith(api) && kUsedEndpoints.contains(path.mid(api.size()));
}

// The peak resident memory of a process, in megabytes; -1 when it cannot be read.
qint64 peakMemoryMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

// The milliseconds a process's main thread has spent on a CPU, and has waited for one while ready
// to run: what it did, and what a loaded machine took from it. Zeros where the system does not
// count them.
struct CpuTimes
{
    qint64 ranMs = 0;
    qint64 waitedMs = 0;
};

CpuTimes cpuTimesOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = stat.readAll().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields.at(0).toLongLong() / 1000000, fields.at(1).toLongLong() / 1000000};
}

// The kiosk's own time since a start, counted on from one look to the next. Its clocks run
// timeScale times as fast as real time, the work of the kiosk and of the fake backend does not: of
// the real time between two looks, less the longest either the kiosk's main thread (its poll timer
// and what it does with each reply) or this test's (the fake backend, which sees the polls arrive)
// has waited for a CPU, what those two threads spent on a CPU counts once and the rest timeScale
// times. So neither a busy machine nor the scale stretches that work: half a second of it, which a
// loaded machine can take to load the video player or to make a hostile reply of many keys, would
// otherwise read as five.
class KioskClock
{
public:
    void start(qint64 kioskPid)
    {
        m_kioskPid = kioskPid;
        m_real.start();
        m_last = look();
    }
    bool isValid() const { return m_real.isValid(); }
    qint64 realMs() const { return m_real.elapsed(); }
    qint64 kioskMs()
    {
        const Look now = look();
        const qint64 real = now.realMs - m_last.realMs;
        const qint64 waited = std::max(now.kiosk.waitedMs - m_last.kiosk.waitedMs, now.own.waitedMs - m_last.own.waitedMs);
        const qint64 running = real - std::clamp(waited, qint64(0), real);
        const qint64 worked =
            std::clamp(now.kiosk.ranMs - m_last.kiosk.ranMs + now.own.ranMs - m_last.own.ranMs, qint64(0), running);
        m_kioskMs += worked + (running - worked) * E2eBackend::timeScale;
        m_last = now;
        return m_kioskMs;
    }

private:
    struct Look
    {
        qint64 realMs = 0;
        CpuTimes kiosk;
        CpuTimes own;
    };

    Look look() const
    {
        return {m_real.elapsed(), cpuTimesOf(m_kioskPid), cpuTimesOf(QCoreApplication::applicationPid())};
    }

    QElapsedTimer m_real;
    qint64 m_kioskPid = 0;
    Look m_last;
    qint64 m_kioskMs = 0;
};

struct SeedRun
{
    bool lived = false;
    int polls = 0;
    int expectedPolls = 0;  // at the 5 s pace, from the first poll on
    double longestGapS = 0;
    qint64 peakMb = -1;
    bool sessionIntact = false;
    QStringList strayRequests;
    QString summary;
    QByteArray kioskOutput;
};

// The kiosk's own process: the app library through the engine, offscreen, until it is killed.
int runKiosk(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    KioskHarness kiosk;
    if (!kiosk.start())
        return 3;
    return app.exec();
}

}  // namespace

// The kiosk run against a backend that changes half of its replies as a hostile one would, over a
// fixed set of seeds: it must live, keep its 5 s configuration poll, stay within its memory, keep
// its enrolment, and send nothing the backend should not see.
class TestHostileBackend : public QObject
{
    Q_OBJECT

    // A backend made hostile by the seed, or one that answers every configuration poll with a body
    // that never ends.
    SeedRun run(std::optional<quint32> seed)
    {
        QTemporaryDir home;
        qputenv("PUBLIC", home.filePath(QStringLiteral("public")).toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
        E2eBackend backend;
        E2eBackend::speedUpKioskTime();
        SeedRun result;
        if (!KioskHarness::storeSession(backend.enrolledSession(kDevice)))
            return result;

        // Starts at the first configuration poll; the polls' times in the kiosk's own time.
        KioskClock clock;
        QList<qint64> polls;
        QProcess kiosk;
        connect(&backend->server(), &FakeHttpServer::requestReceived, this, [&](const FakeHttpRequest& request) {
            if (request.path == FakeBackend::apiPath(kConfig)) {
                if (!clock.isValid())
                    clock.start(kiosk.processId());
                if (clock.realMs() <= kHostileMs)
                    polls.append(clock.kioskMs());
            }
            if (!isUsedPath(request.path))
                result.strayRequests << QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method), request.path.left(120));
            for (const auto& [name, value] : request.headers) {
                const bool expected = (kExpectedHeaders.contains(name.toLower())
                                       && (name.toLower() != "authorization" || value.startsWith("Bearer ")))
                                      || (isStoredFile(request.path) && kMediaPlayerHeaders.contains(name.toLower()));
                if (!expected)
                    result.strayRequests << QStringLiteral("header %1 on %2").arg(QString::fromLatin1(name), request.path.left(120));
            }
        });
        if (seed)
            backend->setHostile(*seed);
        else
            backend->server().injectFault(FakeBackend::apiPath(kConfig), FakeFault::endless());

        kiosk.setProcessChannelMode(QProcess::MergedChannels);
        connect(&kiosk, &QProcess::readyRead, this, [&] {
            result.kioskOutput += kiosk.readAll();
            result.kioskOutput = result.kioskOutput.right(8000);
        });
        kiosk.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kiosk")});
        if (!kiosk.waitForStarted())
            return result;
        if (QTest::qWaitFor([&] { return clock.isValid() || kiosk.state() != QProcess::Running; }, kStartUpMs) && clock.isValid())
            QTest::qWait(int(std::max<qint64>(0, kHostileMs - clock.realMs())) + 1);
        const qint64 end = clock.isValid() ? clock.kioskMs() : qint64(kHostileMs) * E2eBackend::timeScale;
        result.lived = kiosk.state() == QProcess::Running;
        result.peakMb = peakMemoryMb(kiosk.processId());
        result.summary = seed ? backend->hostileSummary() : QString();

        result.polls = int(polls.size());
        result.expectedPolls = int(end / 5000);
        qint64 previous = polls.isEmpty() ? end : polls.first();
        for (const qint64 at : polls + QList<qint64>{end}) {
            result.longestGapS = std::max(result.longestGapS, double(at - previous) / 1000);
            previous = at;
        }

        // The backend turns honest: the kiosk holds a session it accepts within a few polls.
        backend->setHostile(std::nullopt);
        backend->server().clearFaults();
        QElapsedTimer calm;
        calm.start();
        while (result.lived && !result.sessionIntact && calm.elapsed() < kCalmMs) {
            QTest::qWait(500);
            const Json stored = KioskHarness::storedState().value("session", Json());
            const Json data = stored.is_object() ? stored.value("data", Json()) : Json();
            const Json token = data.is_object() ? data.value("token", Json()) : Json();
            result.sessionIntact = token.is_string() && backend->acceptsToken(QString::fromStdString(token.get<std::string>()))
                                   && stored.value("device_id", Json()) == kDevice.toStdString();
        }
        result.lived = result.lived && kiosk.state() == QProcess::Running;
        kiosk.kill();
        kiosk.waitForFinished();
        return result;
    }

private slots:
    void theKioskOutlivesAHostileBackend_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : kSeeds)
            QTest::addRow("seed %u", seed) << seed;
    }

    void theKioskOutlivesAHostileBackend()
    {
        QFETCH(quint32, seed);
        const SeedRun result = run(seed);
        std::printf("[hostile] seed %u: lived %s, polls %d, longest gap %.1f s of the kiosk's time, peak memory %lld MB, session intact %s\n",
                    seed, result.lived ? "yes" : "no", result.polls, result.longestGapS, result.peakMb,
                    result.sessionIntact ? "yes" : "no");
        std::printf("[hostile] seed %u changed: %s\n", seed, qPrintable(result.summary));
        std::fflush(stdout);
        // The kiosk's last words, for a failure.
        const QByteArray output = result.kioskOutput.right(3000);

        QVERIFY2(result.lived, output.constData());
        QVERIFY2(result.polls > 0 && result.polls >= result.expectedPolls / 2, output.constData());
        QVERIFY2(result.longestGapS <= kLongestGapS, output.constData());
        QVERIFY(result.peakMb > 0);
        QVERIFY(result.peakMb <= kMemoryBoundMb);
        QVERIFY2(result.sessionIntact, output.constData());
        QVERIFY2(result.strayRequests.isEmpty(), qPrintable(result.strayRequests.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // Every configuration poll answered with a body that never ends: each reply is cut at the
    // limit of a reply, and the poll goes on at its pace.
    void theKioskCutsEveryEndlessConfigurationAtTheLimit()
    {
        const SeedRun result = run(std::nullopt);
        std::printf("[hostile] endless configuration: lived %s, polls %d, longest gap %.1f s of the kiosk's time, peak memory %lld MB\n",
                    result.lived ? "yes" : "no", result.polls, result.longestGapS, result.peakMb);
        std::fflush(stdout);
        const QByteArray output = result.kioskOutput.right(3000);
        QVERIFY2(result.lived, output.constData());
        QVERIFY2(result.polls > 0 && result.polls >= result.expectedPolls / 2, output.constData());
        QVERIFY2(result.longestGapS <= kLongestGapS, output.constData());
        QVERIFY2(result.kioskOutput.contains("[KioskApi] Refused the reply to kiosk/config (HTTP 200): the reply is over 2097152 bytes"),
                 output.constData());
        QVERIFY2(result.sessionIntact, output.constData());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--kiosk") == 0)
        return runKiosk(argc, argv);
    QCoreApplication app(argc, argv);
    TestHostileBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_hostile.moc"

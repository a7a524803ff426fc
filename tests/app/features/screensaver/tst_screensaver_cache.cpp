/*
 * Runs the screensaver's cache functions against a local HTTP server and a temporary folder, then
 * checks the returned path or URL, the files left on disk and the requests the server saw. The
 * server and folder are set up once and shared, so both are wiped before each test and data row. A
 * fetch can end in three ways here: a good reply gives the path of a local copy, an error status
 * gives back the URL itself for streaming, and a body cut short throws. Neither failure may leave
 * a file behind.
 */
#include "await_task.h"
#include "features/screensaver/screensaver_cache.h"

#include "fake_http_server.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The screensaver's video cache: file names that stay in the folder, one download per URL, and no
// cached copy from a download that did not end whole.
class TestScreensaverCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    FakeHttpServer m_server;
    // Large enough to arrive in several pieces, and compared whole with the copy on disk.
    const QByteArray m_video = QByteArray(200'000, 'v');

    QString url(const QString& path) const { return m_server.origin().toString() + path; }
    QStringList cachedFiles() const { return QDir(m_folder.path()).entryList(QDir::Files); }
    // Counts requests since the journal was last cleared; each matching path adds one, as true
    // converts to 1.
    int requestsFor(const QString& path) const
    {
        int count = 0;
        for (const FakeHttpRequest& request : m_server.journal())
            count += request.path == path;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_server.listen());
        // Every path under the prefix gets the same video, so a test can make up a new URL just by
        // choosing a new file name.
        m_server.route("GET", QStringLiteral("/media/"), [this](const FakeHttpRequest& request) {
            if (request.path.endsWith(QLatin1String("missing.mp4")))
                return FakeHttpReply{404, "text/plain", "Not Found"};
            return FakeHttpReply{200, "video/mp4", m_video};
        });
    }

    // Without an empty folder, a copy from an earlier test would be found and no download would
    // happen. Injected faults are not cleared here, so a test that sets one clears it itself.
    void init()
    {
        for (const QString& name : cachedFiles())
            QFile::remove(QDir(m_folder.path()).filePath(name));
        m_server.clearJournal();
    }

    // The extension comes from the last segment of the decoded path, after its last dot. So
    // "a.b%2F..%2F..%2Fetc" decodes to a path ending in "/etc" and gives "etc", while an empty
    // last segment or a 300-letter ending falls back to "mp4".
    void fileNameFollowsTheUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("a file with an extension") << "https://shop.example/media/loop.mp4" << "mp4";
        QTest::newRow("a segment without a dot is the whole extension") << "https://shop.example/media/loop" << "loop";
        QTest::newRow("no path") << "https://shop.example" << "mp4";
        QTest::newRow("a path ending in a slash") << "https://shop.example/media/" << "mp4";
        QTest::newRow("a query does not count") << "https://shop.example/a/b.webm?x=1.png" << "webm";
        QTest::newRow("climbing out") << "https://shop.example/../../x" << "x";
        QTest::newRow("encoded dots") << "https://shop.example/a.%2e%2e/" << "mp4";
        QTest::newRow("encoded slashes") << "https://shop.example/a.b%2F..%2F..%2Fetc" << "etc";
        QTest::newRow("an over-long ending") << "https://shop.example/v." + QString(300, u'a') << "mp4";
    }

    void fileNameFollowsTheUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        const QString file = screensaver_cache::fileFor(m_folder.path(), url);
        // The digest covers the whole URL, query included, so two URLs that differ only in their
        // query get separate copies.
        const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
        QCOMPARE(QFileInfo(file).fileName(), "screensaver_" + QString::fromLatin1(digest) + "." + extension);
        // A slash or ".." that slipped into the name would move the file to another directory and
        // fail here.
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(m_folder.path()).absolutePath());
    }

    void downloadsOnceThenPlaysTheCopy()
    {
        const QString video = url(QStringLiteral("/media/loop.mp4"));
        const QString first = awaitTask(screensaver_cache::mediaFor(m_folder.path(), video, {}));
        QCOMPARE(first, screensaver_cache::fileFor(m_folder.path(), video));
        QFile copy(first);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), m_video);

        // The second call must be answered from disk, which the request count of one proves.
        QCOMPARE(awaitTask(screensaver_cache::mediaFor(m_folder.path(), video, {})), first);
        QCOMPARE(requestsFor(QStringLiteral("/media/loop.mp4")), 1);
    }

    // A fault mended here: every "screensaver_" file went at each download, so the portrait and
    // the landscape video evicted each other and a file of the user's went with them.
    void aNewVideoRemovesOnlyTheKiosksCopiesNoLongerInUse()
    {
        const QString portrait = url(QStringLiteral("/media/portrait.mp4"));
        const QString landscape = url(QStringLiteral("/media/landscape.mp4"));
        // The last argument lists the URLs whose copies must stay. The URL being fetched need not
        // be among them: this copy survives although only the portrait URL is listed.
        const QString landscapeCopy = awaitTask(screensaver_cache::mediaFor(m_folder.path(), landscape, {portrait}));
        const QString oldCopy = screensaver_cache::fileFor(m_folder.path(), url(QStringLiteral("/media/old.mp4")));
        // Both names share the prefix, but only the first carries a URL's digest, so only that one
        // may be deleted.
        for (const QString& path : {oldCopy, QDir(m_folder.path()).filePath(QStringLiteral("screensaver_holiday.mp4"))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        const QString portraitCopy = awaitTask(screensaver_cache::mediaFor(m_folder.path(), portrait, {portrait, landscape}));
        QStringList expected{QFileInfo(portraitCopy).fileName(), QFileInfo(landscapeCopy).fileName(),
                             QStringLiteral("screensaver_holiday.mp4")};
        // The names' order depends on their digests, so the expected list is sorted to match the
        // directory listing.
        expected.sort();
        QCOMPARE(cachedFiles(), expected);
        QVERIFY(!QFileInfo::exists(oldCopy));
    }

    void aRefusedDownloadStreamsTheUrl()
    {
        const QString video = url(QStringLiteral("/media/missing.mp4"));
        QCOMPARE(awaitTask(screensaver_cache::mediaFor(m_folder.path(), video, {})), video);
        QVERIFY(cachedFiles().isEmpty());
    }

    // An error page that never ends: the kiosk streams the URL at once instead of holding the body.
    void anEndlessErrorPageStreamsTheUrl()
    {
        const QString path = QStringLiteral("/media/endless.mp4");
        // The body never finishes, so the task can end only if the status alone decides the
        // outcome.
        m_server.injectFault(path, FakeFault::endless(503));
        const QString video = url(path);
        QCOMPARE(awaitTask(screensaver_cache::mediaFor(m_folder.path(), video, {})), video);
        m_server.clearFaults();
        QVERIFY(cachedFiles().isEmpty());
    }

    void anInterruptedDownloadLeavesNoCopy()
    {
        // Promises a body and closes the connection a tenth of the way in.
        QTcpServer halfway;
        QVERIFY(halfway.listen(QHostAddress::LocalHost));
        // This server shares the test's thread, so it answers only while the awaited task lets the
        // event loop run.
        connect(&halfway, &QTcpServer::newConnection, &halfway, [&halfway] {
            QTcpSocket* socket = halfway.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // The status is a success and 10,000 of the promised 100,000 bytes follow, so the
                // failure shows only once the connection closes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100000\r\n\r\n");
                socket->write(QByteArray(10'000, 'v'));
                socket->flush();
                socket->disconnectFromHost();
            });
        });
        const QString video = QStringLiteral("http://127.0.0.1:%1/cut.mp4").arg(halfway.serverPort());
        // Unlike an error status, a broken transfer reaches the caller as an exception, so callers
        // must handle both.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(screensaver_cache::mediaFor(m_folder.path(), video, {})));
        QVERIFY(cachedFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScreensaverCache)
#include "tst_screensaver_cache.moc"

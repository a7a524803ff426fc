/*
 * Checks the picture pipeline from the bottom up: the memory and disk caches by themselves, then
 * the loader against a fake local shop, then the view that sits on the loader. A request goes from
 * view to loader, which answers from memory, else from disk, else by asking the server; the
 * server's journal and an emptied memory cache show which of them answered. The loader is one
 * shared instance, so what one test fetches is still there for the next, and tests use a fresh
 * picture or clear memory where that matters. The cache folder has to be set before the loader is
 * first asked for.
 */
#include "await_task.h"
#include "menu_fixture.h"

#include "core/base/clock.h"
#include "ui/network_image/network_image.h"
#include "ui/network_image/network_image_disk_cache.h"
#include "ui/network_image/network_image_loader.h"
#include "ui/network_image/network_image_memory_cache.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

Q_DECLARE_METATYPE(FakeFault)
Q_DECLARE_METATYPE(NetworkImageLoader::Fill)

namespace {

// At four bytes a pixel, square(10) takes 400 bytes, square(100) 40,000 and square(200) 160,000.
// The byte limit tests build on these sizes.
QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

// The minute must lie in 0 to 59, or QTime is invalid. UTC keeps the instants the same whatever
// the machine's time zone.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 6, 3), QTime(12, minute), QTimeZone::utc());
}

}  // namespace

class TestNetworkImage : public QObject
{
    Q_OBJECT

    QTemporaryDir cacheHome;
    std::unique_ptr<menu_fixture::Backend> backend;
    // Borrowed from instance() and not deleted here.
    NetworkImageLoader* loader = nullptr;

    // Works only once initTestCase() has made the backend, whose origin it reads. The path starts
    // without a slash, as the prefix ends in one.
    QString pictureUrl(const QString& path) const
    {
        return backend->fake->origin().toString() + QStringLiteral("/kiosk/") + path;
    }

    // Counts over the whole run, since nothing here empties the journal. onePictureIsFetchedOnce()
    // expects exactly 1, so a test that fetches pictures must not be placed before it.
    int pictureRequests() const
    {
        int count = 0;
        for (const FakeHttpRequest& request : backend->fake->server().journal()) {
            if (request.path.startsWith(QStringLiteral("/kiosk/storage/")))
                ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        // The loader keeps its files under the cache folder, here a folder of this run.
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        loader = NetworkImageLoader::instance();
        backend = std::make_unique<menu_fixture::Backend>(menu_fixture::shop());
    }

    void cleanupTestCase()
    {
        backend.reset();
    }

    void memoryKeepsTheMostRecentlyUsed()
    {
        NetworkImageMemoryCache cache;
        // The byte limit is far above three pictures of 400 bytes, so only the limit of two images
        // can push one out.
        cache.setLimits(2, 1'000'000);
        cache.insert(QStringLiteral("a"), square(10));
        cache.insert(QStringLiteral("b"), square(10));
        // Taking is a use and leaves the picture in the cache: "a" is now newer than "b", so
        // inserting "c" drops "b".
        QVERIFY(cache.take(QStringLiteral("a")));
        cache.insert(QStringLiteral("c"), square(10));
        QVERIFY(cache.take(QStringLiteral("a")));
        QVERIFY(!cache.take(QStringLiteral("b")));
        QCOMPARE(cache.count(), 2);
    }

    void memoryHoldsItsByteLimit()
    {
        NetworkImageMemoryCache cache;
        const qint64 one = square(100).sizeInBytes();
        // Here the bytes decide: 80,000 hold exactly two pictures of 40,000. A total equal to the
        // limit is allowed, and the third insert pushes out "a", the oldest.
        cache.setLimits(150, one * 2);
        for (const char* key : {"a", "b", "c"})
            cache.insert(QString::fromLatin1(key), square(100));
        QCOMPARE(cache.count(), 2);
        QCOMPARE(cache.bytes(), one * 2);
        QVERIFY(!cache.take(QStringLiteral("a")));
        // At 160,000 bytes this picture alone is twice the limit. It is turned away without
        // costing "b" and "c" their places.
        cache.insert(QStringLiteral("huge"), square(200));
        QVERIFY(!cache.take(QStringLiteral("huge")));
        QCOMPARE(cache.count(), 2);
    }

    void defaultLimitsAreTheKiosks()
    {
        const NetworkImageMemoryCache cache;
        QCOMPARE(cache.maxImages(), 150);
        // 100 * 1024 * 1024 bytes.
        QCOMPARE(cache.maxBytes(), qint64(104'857'600));
    }

    void diskEvictsTheLeastRecentlyUsed()
    {
        QTemporaryDir folder;
        {
            // Lives in a block of its own, so that it is gone before a second cache opens the same
            // folder.
            NetworkImageDiskCache disk(folder.path(), 2);
            Clock::setNow(at(0));
            awaitTask(disk.store(QStringLiteral("http://x/a"), "aaaa"));
            Clock::setNow(at(1));
            awaitTask(disk.store(QStringLiteral("http://x/b"), "bbbb"));
            Clock::setNow(at(2));
            // Asking for the path counts as a use at minute 2, which puts "a" ahead of "b" from
            // minute 1. Without this call the store at minute 3 would push out "a".
            QVERIFY(disk.filePath(QStringLiteral("http://x/a")));
        }
        // A restart keeps the order of use through the files' times.
        NetworkImageDiskCache disk(folder.path(), 2);
        Clock::setNow(at(3));
        awaitTask(disk.store(QStringLiteral("http://x/c"), "cccc"));
        QCOMPARE(disk.count(), 2);
        QVERIFY(disk.filePath(QStringLiteral("http://x/a")));
        QVERIFY(!disk.filePath(QStringLiteral("http://x/b")));
        QVERIFY(disk.filePath(QStringLiteral("http://x/c")));
        // Eviction removes the file as well, and the cache leaves no file of its own beside the
        // pictures.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
        // The clock is shared by the process, so the set time would otherwise carry over into
        // later tests.
        Clock::reset();
    }

    void diskHoldsItsByteLimit()
    {
        QTemporaryDir folder;
        // Room for 200 files but only 10 bytes: 6 + 6 = 12 is too much, so storing "b" drops "a"
        // and 6 bytes remain.
        NetworkImageDiskCache disk(folder.path(), 200, 10);
        awaitTask(disk.store(QStringLiteral("http://x/a"), "123456"));
        awaitTask(disk.store(QStringLiteral("http://x/b"), "123456"));
        QCOMPARE(disk.count(), 1);
        QCOMPARE(disk.bytes(), qint64(6));
        QVERIFY(disk.filePath(QStringLiteral("http://x/b")));
    }

    void onePictureIsFetchedOnce()
    {
        const QString url = pictureUrl(QStringLiteral("storage/products/cola.jpg"));
        QObject receiver;
        QList<QImage> images;
        // Both loads are made before the event loop turns, so the second finds the first still
        // under way. They share one request, yet each callback is called.
        loader->load(url, &receiver, [&images](const QImage& image) { images.append(image); });
        loader->load(url, &receiver, [&images](const QImage& image) { images.append(image); });
        QTRY_COMPARE(images.size(), 2);
        QVERIFY(!images[0].isNull());
        QCOMPARE(pictureRequests(), 1);
        QVERIFY(loader->cached(url));

        // Out of memory, the picture comes back from disk without a request.
        QTRY_VERIFY(loader->diskCache().filePath(url));
        // Must wait for the file on disk, as above: with both caches empty the next load would go
        // to the server and the count would become 2.
        loader->memoryCache().clear();
        images.clear();
        loader->load(url, &receiver, [&images](const QImage& image) { images.append(image); });
        QTRY_COMPARE(images.size(), 1);
        QVERIFY(!images[0].isNull());
        QCOMPARE(pictureRequests(), 1);
    }

    void aMissingPictureGivesNothing()
    {
        const QString url = pictureUrl(QStringLiteral("storage/products/none.jpg"));
        QObject receiver;
        // Empty means not called yet; a null image inside means called with a failure. A plain
        // QImage could not tell the two apart.
        std::optional<QImage> result;
        loader->load(url, &receiver, [&result](const QImage& image) { result = image; });
        QTRY_VERIFY(result);
        QVERIFY(result->isNull());
        // A failure is kept in neither cache.
        QVERIFY(!loader->cached(url));
        QVERIFY(!loader->diskCache().filePath(url));
    }

    void aPictureOverItsLimitIsRefusedUnread_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeFault>("fault");
        // 11 * 1024 * 1024 = 11,534,336 bytes, against a limit of 10,485,760.
        QTest::newRow("11 MB") << "storage/products/huge.jpg"
                               << FakeFault::answer({200, "image/jpeg", QByteArray(11 * 1024 * 1024, 'x')});
        // With no end to wait for, this body can only be refused while it is still arriving.
        QTest::newRow("a body that never ends") << "storage/products/endless.jpg" << FakeFault::endless();
    }

    void aPictureOverItsLimitIsRefusedUnread()
    {
        QFETCH(QString, path);
        QFETCH(FakeFault, fault);
        backend->fake->server().injectFault(QStringLiteral("/kiosk/") + path, fault, 1);
        const QString url = pictureUrl(path);
        QObject receiver;
        std::optional<QImage> result;
        // Has to be announced before the load. Qt Test fails the test if the message never comes,
        // so this also proves that the size was the reason for the refusal.
        QTest::ignoreMessage(QtInfoMsg, "[NetworkImage] picture refused: over 10485760 bytes");
        loader->load(url, &receiver, [&result](const QImage& image) { result = image; });
        QTRY_VERIFY(result);
        QVERIFY(result->isNull());
        QVERIFY(!loader->diskCache().filePath(url));
    }

    void nothingReachesAReceiverThatIsGone()
    {
        const QString url = pictureUrl(QStringLiteral("storage/products/fries.jpg"));
        bool called = false;
        {
            QObject receiver;
            // The receiver dies at the end of this block, before the event loop can deliver
            // anything to it.
            loader->load(url, &receiver, [&called](const QImage&) { called = true; });
        }
        // The load itself goes on without its receiver and fills memory. Waiting for that gives a
        // wrong callback the time to show up.
        QTRY_VERIFY(loader->cached(url));
        QVERIFY(!called);
    }

    // The demo shop's pictures are 600 x 600: a picture is decoded just large enough to cover the
    // box it fills, and never enlarged; cropped, only the middle that the box shows is kept.
    void picturesAreDecodedAtTheSizeShown_data()
    {
        using Fill = NetworkImageLoader::Fill;
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QSize>("decoded");
        // Covering 100 x 50 needs the larger of 100/600 and 50/600, so the picture shrinks to a
        // sixth: 100 x 100, higher than the box.
        QTest::newRow("a wide box") << "storage/products/margherita.jpg" << QSize(100, 50) << Fill::Cover
                                    << QSize(100, 100);
        QTest::newRow("a tall box") << "storage/products/margherita.jpg" << QSize(30, 120) << Fill::Cover
                                    << QSize(120, 120);
        // Covering 900 x 700 would need a factor of 1.5, so the picture stays as it is.
        QTest::newRow("a box larger than the picture") << "storage/products/milkshake.jpg" << QSize(900, 700)
                                                       << Fill::Cover << QSize(600, 600);
        QTest::newRow("no box") << "storage/products/onion-rings.jpg" << QSize() << Fill::Cover << QSize(600, 600);
        // Scaled to 100 x 100 as for Cover, then cut to the middle 50 rows.
        QTest::newRow("a wide box, cropped") << "storage/products/pepperoni.jpg" << QSize(100, 50) << Fill::Crop
                                             << QSize(100, 50);
        QTest::newRow("a tall box, cropped") << "storage/products/pepperoni.jpg" << QSize(30, 120) << Fill::Crop
                                             << QSize(30, 120);
        QTest::newRow("a square box, cropped") << "storage/products/cheeseburger.jpg" << QSize(90, 90) << Fill::Crop
                                               << QSize(90, 90);
        // Not enlarged, the picture gives the largest part with the box's shape: 600 wide and 600
        // * 700 / 900 = 466.7 high, rounded down.
        QTest::newRow("a box larger than the picture, cropped") << "storage/products/meat-feast.jpg" << QSize(900, 700)
                                                                << Fill::Crop << QSize(600, 466);
        QTest::newRow("no box, cropped") << "storage/products/veggie-supreme.jpg" << QSize() << Fill::Crop << QSize(600, 600);
    }

    void picturesAreDecodedAtTheSizeShown()
    {
        QFETCH(QString, path);
        QFETCH(QSize, box);
        QFETCH(NetworkImageLoader::Fill, fill);
        QFETCH(QSize, decoded);
        const QString url = pictureUrl(path);
        QObject receiver;
        std::optional<QImage> result;
        loader->load(url, &receiver, [&result](const QImage& image) { result = image; }, box, fill);
        QTRY_VERIFY(result);
        QCOMPARE(result->size(), decoded);
        // Memory holds that picture for that box, counted by its decoded bytes.
        const std::optional<QImage> kept = loader->cached(url, box, fill);
        QVERIFY(kept);
        QCOMPARE(kept->size(), decoded);
        // Four bytes a pixel, so 100 x 50 counts as 20,000. Rows that still carried the cut-off
        // pixels would make it more.
        QCOMPARE(kept->sizeInBytes(), qint64(decoded.width()) * decoded.height() * 4);
    }

    void viewStatus()
    {
        NetworkImage view;
        view.setSize(QSizeF(120, 90));
        QSignalSpy status(&view, &NetworkImage::statusChanged);
        QCOMPARE(view.status(), NetworkImage::Null);
        view.setSource(pictureUrl(QStringLiteral("storage/products/coleslaw.jpg")));
        // Checked before the event loop turns: setSource() itself has to change the status.
        QCOMPARE(view.status(), NetworkImage::Loading);
        QTRY_COMPARE(view.status(), NetworkImage::Ready);

        // A picture in memory is ready at once.
        NetworkImage again;
        // The size is set first and equals the other view's, so the lookup in memory finds that
        // very picture.
        again.setSize(view.size());
        again.setSource(view.source());
        QCOMPARE(again.status(), NetworkImage::Ready);

        view.setSource(pictureUrl(QStringLiteral("storage/products/none.jpg")));
        QTRY_COMPARE(view.status(), NetworkImage::Error);
        view.setSource(QString());
        QCOMPARE(view.status(), NetworkImage::Null);
    }

    // The same picture in memory for a view of another size shows at once while this size decodes.
    void aPictureInMemoryAtAnotherSizeShowsAtOnce()
    {
        const QString url = pictureUrl(QStringLiteral("storage/products/hawaiian.jpg"));
        NetworkImage small;
        small.setSize(QSizeF(50, 50));
        small.setSource(url);
        QTRY_COMPARE(small.status(), NetworkImage::Ready);

        NetworkImage large;
        large.setSize(QSizeF(300, 300));
        large.setSource(url);
        // Ready comes from the 50 x 50 picture, within setSource(). The 300 x 300 one arrives
        // later, under its own entry for address, box and fill.
        QCOMPARE(large.status(), NetworkImage::Ready);
        QTRY_VERIFY(loader->cached(url, QSize(300, 300), NetworkImageLoader::Fill::Crop));
        QCOMPARE(large.status(), NetworkImage::Ready);
    }

    // A view asks for its picture once it is laid out, at its size, and again when it grows.
    void viewAsksAtItsSize()
    {
        const QString url = pictureUrl(QStringLiteral("storage/products/fries.jpg"));
        // An earlier test has loaded this picture. Left in memory, it could show at once and the
        // view would not be Loading below.
        loader->memoryCache().clear();
        NetworkImage view;
        view.setSource(url);
        QCOMPARE(view.status(), NetworkImage::Loading);
        view.setSize(QSizeF(80, 60));
        QTRY_COMPARE(view.status(), NetworkImage::Ready);
        // The 600 x 600 picture covers this box at 80 x 80 and is cut to 80 x 60.
        QCOMPARE(loader->cached(url, QSize(80, 60), NetworkImageLoader::Fill::Crop)->size(), QSize(80, 60));

        view.setSize(QSizeF(200, 200));
        QTRY_VERIFY(loader->cached(url, QSize(200, 200), NetworkImageLoader::Fill::Crop));
        QCOMPARE(view.status(), NetworkImage::Ready);

        // Cropped, a smaller box of another shape shows a part the picture at hand lacks.
        view.setSize(QSizeF(180, 90));
        QTRY_VERIFY(loader->cached(url, QSize(180, 90), NetworkImageLoader::Fill::Crop));
        // Back to the square box, so that the change of fill mode below is the only difference
        // from a picture already held.
        view.setSize(QSizeF(200, 200));

        // Fitted, the whole picture is shown: it is asked for again, covering the box.
        view.setFillMode(NetworkImage::PreserveAspectFit);
        // For a square picture in a square box both fills give 200 x 200, but memory keeps them as
        // separate entries.
        QTRY_VERIFY(loader->cached(url, QSize(200, 200), NetworkImageLoader::Fill::Cover));
        QCOMPARE(view.status(), NetworkImage::Ready);
    }
};

QTEST_MAIN(TestNetworkImage)
#include "tst_network_image.moc"

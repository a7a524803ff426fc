/*
 * Signs small packages and builds single tar entries in memory, then checks that good ones verify
 * and unpack and that changed ones throw. initTestCase has to load the signing key first, because
 * folderPackage signs with it. Packages go through update_package::verify, while the entries of
 * rawEntry go straight to package_archive::extract without a signature. The disk output lands in
 * one temporary folder shared by the tests, so each test that unpacks picks its own subfolder
 * there.
 */
#include "package_archive.h"
#include "update_package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

// The signed package and its archive: what verifies, what is refused, and what an archive may hold.
class TestUpdatePackage : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    update_package::SecretKey key{};

    // Skips empty lines and lines starting with '#', so the key file may carry a comment above the
    // seed; the first other line is the seed.
    static std::string testSeed()
    {
        std::ifstream file(KIOSK_TEST_UPDATE_KEY);
        std::string seed;
        while (std::getline(file, seed) && (seed.empty() || seed.front() == '#')) {}
        return seed;
    }

    // The payload is signed together with the version given here, which is the string verify has
    // to return.
    std::string folderPackage(const std::string& version)
    {
        const fs::path folder = fs::path(root.path().toStdString()) / "program";
        fs::create_directories(folder / "data" / "sub");
        // The unnamed stream closes at the end of the statement, so the text is on the disk before
        // write reads the folder.
        std::ofstream(folder / "tavrello") << "host";
        // One file gets the execute bit and menu.json does not, so that unpacking can be checked
        // for both cases.
        fs::permissions(folder / "tavrello", fs::perms::owner_exec, fs::perm_options::add);
        std::ofstream(folder / "data" / "sub" / "menu.json") << "{}";
        std::stringstream payload(std::ios::in | std::ios::out | std::ios::binary);
        package_archive::write(folder, payload);
        std::ostringstream package;
        update_package::sign(payload, version, key, package);
        return package.str();
    }

    // One ustar entry with any name and type, as a hostile archive would hold it.
    static std::string rawEntry(const std::string& name, char type, const std::string& data)
    {
        std::string header(512, '\0');
        std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 100));
        std::memcpy(header.data() + 100, "0000644", 7);
        std::memcpy(header.data() + 108, "0000000", 7);
        std::memcpy(header.data() + 116, "0000000", 7);
        // Numbers are octal text: 11 digits and the closing null fill the 12 bytes, so 262144
        // becomes 00001000000.
        std::snprintf(header.data() + 124, 12, "%011o", unsigned(data.size()));
        std::memcpy(header.data() + 136, "00000000000", 11);
        header[156] = type;
        // The literal is split because "\000" would be read as one octal escape and the version
        // digits would be lost.
        std::memcpy(header.data() + 257, "ustar\0" "00", 8);
        // The checksum is summed with its own field filled with spaces, so this has to come before
        // the loop, and the other fields before it.
        std::memset(header.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        std::snprintf(header.data() + 148, 8, "%06o", sum);
        std::string padded = data;
        // Data fills whole blocks of 512 bytes: 1 byte grows to 512, while 262144 bytes are
        // already 512 blocks and stay as they are.
        padded.resize((data.size() + 511) / 512 * 512, '\0');
        return header + padded;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        const auto secret = update_package::secretKeyFromSeedHex(testSeed());
        QVERIFY(secret);
        key = *secret;
    }

    void signedPackageVerifiesAndUnpacks()
    {
        std::istringstream package(folderPackage("1.3.0+7"));
        QCOMPARE(update_package::verify(package, update_package::trustedKey()), std::string("1.3.0+7"));
        const fs::path out = fs::path(root.path().toStdString()) / "unpacked";
        // Unpacking reads on in the stream verify has used, with no rewind between, so it relies
        // on verify leaving it at the start of the archive.
        package_archive::extract(package, out);
        QVERIFY(fs::is_regular_file(out / "data" / "sub" / "menu.json"));
        QVERIFY((fs::status(out / "tavrello").permissions() & fs::perms::owner_exec) != fs::perms::none);
        QVERIFY((fs::status(out / "data" / "sub" / "menu.json").permissions() & fs::perms::owner_exec) == fs::perms::none);
    }

    void changedPackageRefused_data()
    {
        QTest::addColumn<int>("offset");

        // The format line is 18 bytes, "1.3.0\n" follows, then the signature and the payload.
        QTest::newRow("format line") << 0;
        // Bytes 18 to 23 are "1.3.0\n", so 20 is the '3'; flipping its lowest bit gives '2', a
        // version that still reads well but was not signed.
        QTest::newRow("version changed to 1.2.0") << 20;
        QTest::newRow("signature") << 30;
        QTest::newRow("payload byte") << 600;
        QTest::newRow("cut short") << -1;
    }

    void changedPackageRefused()
    {
        QFETCH(int, offset);

        std::string bytes = folderPackage("1.3.0");
        if (offset < 0)
            bytes.resize(bytes.size() - 100);
        else
            bytes[std::size_t(offset)] = char(bytes[std::size_t(offset)] ^ 1);
        std::istringstream package(bytes);
        QVERIFY_THROWS_EXCEPTION(update_package::PackageError, update_package::verify(package, update_package::trustedKey()));
    }

    void otherKeyRefused()
    {
        // 64 hex digits make a well-formed key, so the refusal comes from the signature and not
        // from parsing the key.
        const auto other = update_package::publicKeyFromHex(std::string(64, 'a'));
        QVERIFY(other);
        std::istringstream package(folderPackage("1.3.0"));
        QVERIFY_THROWS_EXCEPTION(update_package::PackageError, update_package::verify(package, *other));
    }

    void archiveEntryRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<char>("type");

        QTest::newRow("parent folder") << QByteArray("../evil") << '0';
        QTest::newRow("parent inside") << QByteArray("data/../../evil") << '0';
        QTest::newRow("absolute") << QByteArray("/tmp/evil") << '0';
        QTest::newRow("windows drive") << QByteArray("C:evil") << '0';
        QTest::newRow("backslash") << QByteArray("data\\..\\evil") << '0';
        // The link rows have a harmless name, so the entry type alone has to cause the refusal.
        QTest::newRow("symbolic link") << QByteArray("link") << '2';
        QTest::newRow("hard link") << QByteArray("link") << '1';
    }

    void archiveEntryRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(char, type);

        // Two empty blocks of 512 bytes end a tar archive.
        std::istringstream archive(rawEntry(name.toStdString(), type, "x") + std::string(1024, '\0'));
        // The type is mixed in because both link rows have the same name and would otherwise share
        // a folder. The folder sits directly in root, so "../evil" would land at the path checked
        // below.
        const fs::path out = fs::path(root.path().toStdString()) / ("refused-" + std::to_string(qHash(name) ^ type));
        QVERIFY_THROWS_EXCEPTION(package_archive::ArchiveError, package_archive::extract(archive, out));
        QVERIFY(!fs::exists(fs::path(root.path().toStdString()) / "evil"));
    }

    void fullDiskIsAFailure()
    {
        const std::string big(256 * 1024, 'x');
        std::istringstream archive(rawEntry("big.bin", '0', big) + std::string(1024, '\0'));
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        // By default SIGXFSZ ends the process at the first write past the limit; ignored, it lets
        // the write fail with an error instead.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard one stays, so the old value can be set again
        // afterwards.
        const rlimit small{64 * 1024, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        try {
            package_archive::extract(archive, fs::path(root.path().toStdString()) / "full");
        } catch (const package_archive::ArchiveError&) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
        // Checked after the limit and the handler are restored, since a failing QVERIFY returns at
        // once and would leave them changed for the rest of the run.
        QVERIFY(failed);
    }
};

QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_update_package.moc"

/*
 * Checks where the kiosk's device id comes from and in what order: a session file in the documents
 * folder or its backup, then the machine GUID, then a generated id that is stored in the session.
 * Before each test the environment is pointed at a fresh temporary folder, the cached id is
 * emptied and the GUID source is replaced by one without a value. A test then writes files or
 * installs its own source, asks DeviceId::get() and compares the answer. The count of source reads
 * shows whether the lookup got as far as the GUID.
 */
#include "await_task.h"
#include "json_compare.h"
#include "core/session/device_id.h"
#include "core/session/kiosk_storage.h"
#include "platform/machine_id.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


// Needed for the optional to be a column type: addColumn and QFETCH look the type up in Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Anchored at both ends, so an id built from a machine GUID, which starts with WINDOWS-, cannot
// pass for a generated one.
const QRegularExpression kGeneratedId(QStringLiteral("^KIOSK-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}$"));

// The source in place until a test installs its own; it keeps the GUID of the machine that runs
// the tests out of the results.
std::optional<QString> noMachineGuid()
{
    return std::nullopt;
}

}  // namespace

class TestDeviceId : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // Counts calls of the source that useMachineGuid() installs; noMachineGuid() leaves it alone.
    int machineGuidReads = 0;

    QString documents() const { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

    // A failed open returns from this helper only: the test is marked as failed but runs on.
    void writeDocument(const QString& name, const QByteArray& text)
    {
        // The temporary folder starts out empty, and QFile does not create missing folders.
        QDir().mkpath(documents());
        QFile file(QDir(documents()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void useMachineGuid(std::optional<QString> guid)
    {
        // The guid is captured by value because the source is called after this function has
        // returned.
        DeviceId::_setMachineGuidSource([this, guid] {
            ++machineGuidReads;
            return guid;
        });
    }

    std::optional<Json> session() { return awaitTask(KioskStorage::load()); }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        // The documents folder follows HOME and the XDG settings under it; the session folder PUBLIC.
        qputenv("HOME", root->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (root->path() + QStringLiteral("/config")).toUtf8());
        qputenv("PUBLIC", (root->path() + QStringLiteral("/public")).toUtf8());
        // Stops the test before it writes into the real documents folder, should the location not
        // follow the variables.
        QVERIFY(documents().startsWith(root->path()));
        // The cached id is static and outlives a test; left in place, it would answer for the
        // tests that follow without any lookup.
        DeviceId::m_cached.clear();
        machineGuidReads = 0;
        DeviceId::_setMachineGuidSource(noMachineGuid);
    }

    void cleanup()
    {
        // Runs while PUBLIC still names this test's folder, so the session cleared is the test's
        // own.
        awaitTask(KioskStorage::clear());
    }

    // An empty backup column means that no backup file is written at all.
    void earlierInstallsSessionFile_data()
    {
        QTest::addColumn<QByteArray>("primary");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QString>("id");
        QTest::newRow("a number is taken as text") << QByteArray(R"({"device_id": 4711})") << QByteArray() << "4711";
        QTest::newRow("text is trimmed") << QByteArray(R"({"device_id": "  KIOSK-old  "})") << QByteArray() << "KIOSK-old";
        QTest::newRow("a blank id passes to the backup") << QByteArray(R"({"device_id": "  "})")
                                                         << QByteArray(R"({"device_id": "from-backup"})") << "from-backup";
        QTest::newRow("invalid JSON passes to the backup") << QByteArray("{not json")
                                                           << QByteArray(R"({"device_id": "from-backup"})") << "from-backup";
        // The id inside the list is not searched for: only an object at the top level counts.
        QTest::newRow("a list passes to the backup") << QByteArray(R"([{"device_id": "x"}])")
                                                     << QByteArray(R"({"device_id": "from-backup"})") << "from-backup";
        QTest::newRow("the primary wins over the backup") << QByteArray(R"({"device_id": "primary"})")
                                                          << QByteArray(R"({"device_id": "from-backup"})") << "primary";
    }

    void earlierInstallsSessionFile()
    {
        QFETCH(QByteArray, primary);
        QFETCH(QByteArray, backup);
        QFETCH(QString, id);
        writeDocument(QStringLiteral("kiosk_session.json"), primary);
        if (!backup.isEmpty())
            writeDocument(QStringLiteral("kiosk_session.json.bak"), backup);
        // A usable GUID is on offer, so a read count of zero shows that the file settled the id
        // before the source was asked.
        useMachineGuid(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));

        QCOMPARE(awaitTask(DeviceId::get()), id);
        QCOMPARE(machineGuidReads, 0);
    }

    // The space in front and the line break behind are cut off, the mix of small and capital
    // letters stays, and nothing is stored in the session.
    void machineGuidKeepsItsCase()
    {
        useMachineGuid(QStringLiteral(" 3f2504e0-4F89-11D3-9A0C-0305E82C3301\n"));
        QCOMPARE(awaitTask(DeviceId::get()), QStringLiteral("WINDOWS-3f2504e0-4F89-11D3-9A0C-0305E82C3301"));
        QVERIFY(!session());
    }

    // A source without a value and one whose text is no GUID must end the same way, in a generated
    // id.
    void unreadableMachineGuidGeneratesAndStoresAnId_data()
    {
        QTest::addColumn<std::optional<QString>>("guid");
        QTest::newRow("no value") << std::optional<QString>();
        QTest::newRow("not hexadecimal") << std::optional<QString>(QStringLiteral("unknown"));
    }

    void unreadableMachineGuidGeneratesAndStoresAnId()
    {
        QFETCH(std::optional<QString>, guid);
        useMachineGuid(guid);
        // A session with another entry exists beforehand: storing the id has to add to it, not
        // replace it.
        awaitTask(KioskStorage::save({{"printer", {{"ip", "10.0.0.5"}}}}));

        const QString id = awaitTask(DeviceId::get());
        QVERIFY2(kGeneratedId.match(id).hasMatch(), qPrintable(id));
        const std::optional<Json> stored = session();
        QVERIFY(stored);
        QCOMPARE(QString::fromStdString(stored->value("device_id", "")), id);
        COMPARE_JSON((*stored)["printer"]["ip"], Json("10.0.0.5"));
    }

    void secondCallReadsNothing()
    {
        useMachineGuid(QStringLiteral("ABCDEF01-2345-6789-ABCD-EF0123456789"));
        const QString first = awaitTask(DeviceId::get());
        // A session file wins over the GUID in a fresh lookup, so "later" would come back here if
        // the second call looked again.
        writeDocument(QStringLiteral("kiosk_session.json"), R"({"device_id": "later"})");
        QCOMPARE(awaitTask(DeviceId::get()), first);
        QCOMPARE(machineGuidReads, 1);
    }

    // Calls the generator directly, because get() would answer the second call from its cached id.
    void generatedIdsDiffer()
    {
        const QString first = DeviceId::_generateUuid();
        QVERIFY(kGeneratedId.match(first).hasMatch());
        QVERIFY(first != DeviceId::_generateUuid());
    }

    void linuxMachineIdIsTheSystemsFile()
    {
        QFile file(QStringLiteral("/etc/machine-id"));
        if (!file.open(QIODevice::ReadOnly) || file.readAll().trimmed().isEmpty())
            QSKIP("this machine has no /etc/machine-id");
        // The check above has read to the end of the file; without going back, readLine() would
        // return nothing.
        file.seek(0);
        QCOMPARE(MachineId::machineGuid(), std::optional<std::string>(file.readLine().trimmed().toStdString()));
    }
};

QTEST_GUILESS_MAIN(TestDeviceId)
#include "tst_device_id.moc"

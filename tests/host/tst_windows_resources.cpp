// The program's Windows resources as Windows reads them: tavrello.rc compiled by the mingw-w64
// resource compiler into a .res file, whose version block is then queried the way the app's
// version reader does (VerQueryValue paths), with the manifest and the icon beside it.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

namespace {

// The type numbers Windows defines as RT_ICON, RT_GROUP_ICON, RT_VERSION and RT_MANIFEST.
constexpr quint16 iconType = 3;
constexpr quint16 groupIconType = 14;
constexpr quint16 versionType = 16;
constexpr quint16 manifestType = 24;
constexpr quint16 usEnglish = 0x0409;

// Reads a little-endian value whatever the host's byte order: 09 04 gives 0x0409. The casts to
// quint8 keep a byte such as 0xBD from being sign-extended over the high byte. Both bytes must lie
// inside the array.
quint16 word(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The low word comes first: BD 04 EF FE gives 0xFEEF04BD. The high word is widened before the
// shift, as it would not fit a signed int.
quint32 dword(const QByteArray& bytes, qsizetype at)
{
    return word(bytes, at) | quint32(word(bytes, at + 2)) << 16;
}

// Rounds up to the next multiple of four: 38 becomes 40, and 40 stays 40.
qsizetype aligned(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

// A null-terminated UTF-16 string at `at`; `end` is left just after its terminator.
QString wideString(const QByteArray& bytes, qsizetype at, qsizetype& end)
{
    QString text;
    // Stops at the terminator or where no whole unit is left, so a string without a terminator
    // ends with the data.
    for (end = at; end + 1 < bytes.size(); end += 2) {
        const quint16 unit = word(bytes, end);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    end += 2;
    return text;
}

struct Resource {
    quint16 type = 0;
    quint16 name = 0;
    quint16 language = 0;
    QByteArray data;
};

// The entries of a .res file with numeric type and name (the only kind tavrello.rc holds).
QList<Resource> readResources(const QByteArray& file)
{
    QList<Resource> resources;
    qsizetype at = 0;
    // 32 bytes is the size of a header with numeric type and name: two sizes (8), type and name (4
    // each) and the fixed fields (16).
    while (at + 32 <= file.size()) {
        const quint32 dataSize = dword(file, at);
        const quint32 headerSize = dword(file, at + 4);
        Resource resource;
        // 0xFFFF announces a number in the next word. Otherwise a string of any length would stand
        // there, and the fixed offsets below would not hold.
        if (word(file, at + 8) == 0xFFFF && word(file, at + 12) == 0xFFFF) {
            resource.type = word(file, at + 10);
            resource.name = word(file, at + 14);
            resource.language = word(file, at + 22);
            resource.data = file.mid(at + headerSize, dataSize);
            resources.append(resource);
        }
        // The sizes leave out the padding between entries: a 32-byte header with 5 bytes of data
        // ends at 37, and the next entry starts at 40.
        at = aligned(at + headerSize + dataSize);
    }
    return resources;
}

// Takes the first match and does not look at the language, which the product version test checks
// for itself.
std::optional<Resource> findResource(const QList<Resource>& resources, quint16 type, quint16 name)
{
    for (const Resource& resource : resources) {
        if (resource.type == type && resource.name == name)
            return resource;
    }
    return std::nullopt;
}

// One node of a version block: its key, its value bytes and where its children lie.
struct VersionNode {
    QString key;
    QByteArray value;
    // In a node without children this is at or past the end, so a search below it finds nothing.
    qsizetype childrenStart = 0;
    qsizetype end = 0;
};

// A node is three words (length, value length, type), the key, padding, the value, padding and
// then the children. Padding counts from the start of the block, so the whole block is passed with
// an offset, not a slice. For the root, the key VS_VERSION_INFO takes 32 bytes after the first 6,
// so its value starts at aligned(38) = 40.
VersionNode readNode(const QByteArray& block, qsizetype at)
{
    VersionNode node;
    const quint16 length = word(block, at);
    const quint16 valueLength = word(block, at + 2);
    const bool text = word(block, at + 4) == 1;
    qsizetype keyEnd = 0;
    node.key = wideString(block, at + 6, keyEnd);
    const qsizetype valueStart = aligned(keyEnd);
    // A text value counts its length in UTF-16 units, a binary one in bytes.
    const qsizetype valueBytes = text ? qsizetype(valueLength) * 2 : valueLength;
    node.value = block.mid(valueStart, valueBytes);
    node.childrenStart = aligned(valueStart + valueBytes);
    // The length covers the node's children as well, so this is where the search among them stops.
    node.end = at + length;
    return node;
}

// The value at a VerQueryValue path such as "\StringFileInfo\040904e4\ProductVersion".
std::optional<QByteArray> queryValue(const QByteArray& block, const QString& path)
{
    VersionNode node = readNode(block, 0);
    // Dropping empty parts removes the one before the leading backslash. It also makes an empty
    // path return the root's own value, which the fixed version test relies on.
    for (const QString& key : path.split('\\', Qt::SkipEmptyParts)) {
        std::optional<VersionNode> child;
        for (qsizetype at = node.childrenStart; at < node.end && !child; ) {
            const VersionNode candidate = readNode(block, at);
            if (candidate.key == key)
                child = candidate;
            // A node's length does not count the padding after it, so the next sibling starts at
            // the following multiple of four.
            at = aligned(candidate.end);
        }
        if (!child)
            return std::nullopt;
        // Each key is looked up only among the children of the node found before it.
        node = *child;
    }
    return node.value;
}

QString textValue(const QByteArray& value)
{
    qsizetype end = 0;
    return wideString(value, 0, end);
}

}  // namespace

// Qt Test runs initTestCase first, which compiles the resources once and fills m_resources; the
// tests after it only read that list. If it skips or fails, none of them runs.
class TestWindowsResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionStrings_data();
    void versionStrings();
    void productVersionReadsBackAsVersionAndBuild();
    void fixedVersionIsTheSameVersion();
    void manifestAsksForNoElevationAndPerMonitorDpi();
    void iconIsOne256PixelPngImage();

private:
    QByteArray version() const;

    QTemporaryDir m_dir;
    QList<Resource> m_resources;
};

void TestWindowsResources::initTestCase()
{
    const QString windres = QStandardPaths::findExecutable("x86_64-w64-mingw32-windres");
    if (windres.isEmpty())
        QSKIP("x86_64-w64-mingw32-windres is not installed (scripts/setup installs it)");
    QVERIFY(m_dir.isValid());
    const QString output = m_dir.filePath("tavrello.res");
    QProcess compiler;
    // The relative names in the arguments resolve against the source folder, while the output path
    // leads into the temporary one, so the sources stay untouched.
    compiler.setWorkingDirectory(KIOSK_HOST_SOURCE_DIR);
    // The res format is asked for because readResources parses that layout and not an object file.
    // The include folder is a string literal that the compiler joins to "-I".
    compiler.start(windres, {"-I" KIOSK_HOST_GENERATED_DIR, "-I.", "tavrello.rc", "-O", "res", "-o", output});
    // A compiler that could not be started also ends here with false, so the exit code is only
    // looked at after a real run.
    QVERIFY(compiler.waitForFinished(60000));
    QVERIFY2(compiler.exitCode() == 0, compiler.readAllStandardError().constData());
    QFile res(output);
    QVERIFY(res.open(QIODevice::ReadOnly));
    m_resources = readResources(res.readAll());
    QVERIFY(!m_resources.isEmpty());
}

QByteArray TestWindowsResources::version() const
{
    const std::optional<Resource> resource = findResource(m_resources, versionType, 1);
    return resource ? resource->data : QByteArray();
}

void TestWindowsResources::versionStrings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("product version") << "ProductVersion" << "1.2.0+2020";
    QTest::newRow("file version") << "FileVersion" << "1.2.0+2020";
    QTest::newRow("product name") << "ProductName" << "tavrello";
    QTest::newRow("internal name") << "InternalName" << "tavrello";
    QTest::newRow("file description") << "FileDescription" << "tavrello";
    QTest::newRow("original file name") << "OriginalFilename" << "tavrello.exe";
}

void TestWindowsResources::versionStrings()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    // The table's key is language and code page in hexadecimal: 0409 is US English and 04e4 is
    // 1252.
    const std::optional<QByteArray> found = queryValue(version(), "\\StringFileInfo\\040904e4\\" + name);
    QVERIFY(found);
    QCOMPARE(textValue(*found), value);
}

void TestWindowsResources::productVersionReadsBackAsVersionAndBuild()
{
    const std::optional<Resource> resource = findResource(m_resources, versionType, 1);
    QVERIFY(resource);
    QCOMPARE(resource->language, usEnglish);

    // As the app reads it: the first translation names the string table.
    const std::optional<QByteArray> translation = queryValue(resource->data, "\\VarFileInfo\\Translation");
    // The value is a list of word pairs, language then code page; four bytes make one pair.
    QVERIFY(translation && translation->size() >= 4);
    QCOMPARE(word(*translation, 0), usEnglish);
    QCOMPARE(word(*translation, 2), quint16(1252));
    // Padding to four digits matters, since the key is compared exactly: 0x0409 has to give 0409
    // and not 409, and 1252 gives 04e4 in lower case.
    const QString table = QString("%1%2").arg(word(*translation, 0), 4, 16, QChar('0')).arg(word(*translation, 2), 4, 16, QChar('0'));
    const std::optional<QByteArray> product = queryValue(resource->data, "\\StringFileInfo\\" + table + "\\ProductVersion");
    QVERIFY(product);
    const QString productVersion = textValue(*product);
    QCOMPARE(productVersion.section('+', 0, 0), QString("1.2.0"));
    QCOMPARE(productVersion.section('+', 1), QString("2020"));
}

void TestWindowsResources::fixedVersionIsTheSameVersion()
{
    // The empty path yields the root's value, the VS_FIXEDFILEINFO structure of 13 double words,
    // hence 52 bytes.
    const std::optional<QByteArray> fixed = queryValue(version(), QString());
    QVERIFY(fixed && fixed->size() >= 52);
    QCOMPARE(dword(*fixed, 0), quint32(0xFEEF04BD));
    // 1.2.0.2020: major and minor in the high word, patch and build in the low one.
    for (const qsizetype at : {8, 16}) {
        // Offset 8 holds the file version and 16 the product version, each as two double words.
        QCOMPARE(dword(*fixed, at), quint32(1 << 16 | 2));
        QCOMPARE(dword(*fixed, at + 4), quint32(0 << 16 | 2020));
    }
    QCOMPARE(dword(*fixed, 28), quint32(0));  // no file flags
    QCOMPARE(dword(*fixed, 32), quint32(4));  // 32-bit Windows
    QCOMPARE(dword(*fixed, 36), quint32(1));  // an application
}

void TestWindowsResources::manifestAsksForNoElevationAndPerMonitorDpi()
{
    const std::optional<Resource> manifest = findResource(m_resources, manifestType, 1);
    QVERIFY(manifest);
    QString level;
    QString uiAccess;
    QString dpiAwareness;
    QStringList supportedOs;
    QXmlStreamReader xml(manifest->data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"requestedExecutionLevel") {
            level = xml.attributes().value("level").toString();
            uiAccess = xml.attributes().value("uiAccess").toString();
        } else if (xml.name() == u"dpiAwareness") {
            // This moves the reader on to the element's end tag, and the loop carries on from
            // there.
            dpiAwareness = xml.readElementText();
        } else if (xml.name() == u"supportedOS") {
            supportedOs << xml.attributes().value("Id").toString();
        }
    }
    // The loop also ends on malformed XML, so this check tells a broken manifest from one that
    // merely lacks an element.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(level, QString("asInvoker"));
    QCOMPARE(uiAccess, QString("false"));
    QCOMPARE(dpiAwareness, QString("PerMonitorV2"));
    // The whole list is compared, so an additional entry fails the test just as a missing one
    // does.
    QCOMPARE(supportedOs, QStringList{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"});
}

void TestWindowsResources::iconIsOne256PixelPngImage()
{
    const std::optional<Resource> group = findResource(m_resources, groupIconType, 101);
    // A 6-byte header and one 14-byte entry, which ends with the number of the icon resource that
    // holds the image.
    QVERIFY(group && group->data.size() >= 6 + 14);
    QCOMPARE(word(group->data, 2), quint16(1));  // an icon
    QCOMPARE(word(group->data, 4), quint16(1));  // one image
    // Width and height have one byte each, which cannot hold 256; the format writes 0 for it.
    QCOMPARE(quint8(group->data[6]), quint8(0));  // 256 wide
    QCOMPARE(quint8(group->data[7]), quint8(0));  // 256 high
    // The colour depth in bits per pixel.
    QCOMPARE(word(group->data, 12), quint16(32));
    const std::optional<Resource> image = findResource(m_resources, iconType, word(group->data, 18));
    QVERIFY(image);
    QVERIFY(image->data.startsWith("\x89PNG\r\n\x1a\n"));
    // PNG stores width and height as four big-endian bytes at 16 and 20, the reverse of what
    // word() reads. Only the low two are combined here: 01 00 gives 256.
    QCOMPARE(quint32(quint8(image->data[18])) << 8 | quint8(image->data[19]), quint32(256));
    QCOMPARE(quint32(quint8(image->data[22])) << 8 | quint8(image->data[23]), quint32(256));
}

QTEST_GUILESS_MAIN(TestWindowsResources)
#include "tst_windows_resources.moc"

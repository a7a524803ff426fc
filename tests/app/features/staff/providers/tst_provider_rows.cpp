/*
 * Checks the functions that turn Teya's and Dojo's objects into card texts, with no server, window
 * or page involved. Each test parses a small JSON text, passes it to a formatting, row or id
 * function and compares what comes back. The cases mostly pin down which of several field names
 * wins and what appears when a field is missing, empty or of the wrong type.
 */
#include "core/base/json.h"
#include "features/staff/providers/dojo_terminal_page.h"
#include "features/staff/providers/provider_formats.h"
#include "features/staff/providers/teya_list_rows.h"
#include "features/staff/providers/teya_setup_page.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace provider_formats;
using namespace teya_list_rows;

namespace {

Json parsed(const char* text)
{
    return Json::parse(text);
}

// A real picture, small as it is, because the QR cases tell image data from other bytes.
QString pngBase64()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

}  // namespace

// How the provider pages read Teya's and Dojo's objects into the lines of their cards.
class TestProviderRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Dates without a zone are local time; a fixed zone keeps the converted ones stable.
        qputenv("TZ", "Europe/London");
    }

    // London keeps UTC in winter and is an hour ahead in summer, so 09:30Z in July reads 10:30,
    // while 23:15+02:00 in December is 21:15. Text that is no date is passed through unchanged.
    void datesReadAsOnTheCards_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time without zone") << "2024-03-05T14:07:00" << "5 Mar 2024 · 14:07";
        QTest::newRow("a date alone is midnight") << "2024-03-05" << "5 Mar 2024 · 00:00";
        QTest::newRow("a blank between date and time") << "2025-03-05 14:07:00" << "5 Mar 2025 · 14:07";
        QTest::newRow("UTC in summer is an hour on") << "2024-07-01T09:30:00Z" << "1 Jul 2024 · 10:30";
        QTest::newRow("an offset is converted") << "2024-12-24T23:15:00+02:00" << "24 Dec 2024 · 21:15";
        QTest::newRow("not a date is shown as it came") << "yesterday" << "yesterday";
        QTest::newRow("empty hides the line") << "" << "";
    }

    void datesReadAsOnTheCards()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(formatDate(text), shown);
    }

    void countdownsAndCountLines()
    {
        // The time is minutes and seconds, each padded to two digits: 300 s is 5 minutes, so
        // 05:00.
        QCOMPARE(formatCountdown(300), QStringLiteral("05:00"));
        QCOMPARE(formatCountdown(59), QStringLiteral("00:59"));
        QCOMPARE(formatCountdown(0), QStringLiteral("00:00"));
        // There is no hours part: 6000 / 60 = 100 minutes, and the minutes simply grow to three
        // digits.
        QCOMPARE(formatCountdown(6000), QStringLiteral("100:00"));
        QCOMPARE(countLine(1, QStringLiteral("store")), QStringLiteral("1 store found — tap to select"));
        QCOMPARE(countLine(2, QStringLiteral("store")), QStringLiteral("2 stores found — tap to select"));
        QCOMPARE(countLine(1, QStringLiteral("terminal")), QStringLiteral("1 terminal found — tap to select"));
        // Only a count of 1 takes the singular, so zero reads "0 terminals".
        QCOMPARE(countLine(0, QStringLiteral("terminal")), QStringLiteral("0 terminals found — tap to select"));
    }

    // The parts come out as first line, second line, city and postcode, whatever their order in
    // the object, and each may go by more than one field name.
    void storeAddresses_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("address");
        QTest::newRow("object with line_1, city and zip_code")
            << R"({"address": {"zip_code": "E1 6AN", "city": "London", "line_1": "1 High St"}})"
            << "1 High St, London, E1 6AN";
        // Both parts of the address object are empty, so the fields beside it are used. An object
        // that is present but blank counts as no address.
        QTest::newRow("empty object parts fall back to the flat street and postcode")
            << R"({"address": {"line_1": "", "city": ""}, "street": "2 Low Rd", "postal_code": "N1"})" << "2 Low Rd, N1";
        QTest::newRow("a plain text address") << R"({"address": "Unit 4, The Arcade"})" << "Unit 4, The Arcade";
        // With no address to read, the card shows a dash instead of an empty line.
        QTest::newRow("no address at all") << R"({"name": "X"})" << "—";
        QTest::newRow("all four object parts in order")
            << R"({"address": {"postcode": "P", "city": "C", "address_line_2": "L2", "address_line_1": "L1"}})"
            << "L1, L2, C, P";
    }

    void storeAddresses()
    {
        QFETCH(QString, store);
        QFETCH(QString, address);
        QCOMPARE(formatStoreAddress(parsed(store.toUtf8().constData())), address);
    }

    void storeCards()
    {
        // A missing name gets the words "Unknown Store", but the empty name in the next store
        // stays empty: only absence brings in the default.
        const QVariantMap unnamed = storeRow(parsed(R"({"id": "S1", "status": "ACTIVE"})"));
        QCOMPARE(unnamed["name"].toString(), QStringLiteral("Unknown Store"));
        QCOMPARE(unnamed["storeId"].toString(), QStringLiteral("S1"));
        QCOMPARE(unnamed["status"].toString(), QStringLiteral("ACTIVE"));
        QVERIFY(unnamed["ready"].toBool());
        const QVariantMap closed = storeRow(parsed(R"({"store_id": "A", "id": "B", "name": "", "status": "closed"})"));
        // When a store has both fields, store_id wins over id.
        QCOMPARE(closed["storeId"].toString(), QStringLiteral("A"));
        QCOMPARE(closed["name"].toString(), QString());
        QVERIFY(!closed["ready"].toBool());
        // On the card a missing id is a dash, while storeId() at the end of this test gives an
        // empty text, so code that needs the id itself does not mistake the dash for one.
        QCOMPARE(storeRow(parsed(R"({"name": "Y"})"))["storeId"].toString(), QStringLiteral("—"));
        QCOMPARE(storeRow(parsed(R"({"name": "Y"})"))["status"].toString(), QString());
        // storeName() has its own default, "Store", which differs from the card's "Unknown Store".
        QCOMPARE(storeName(parsed(R"({"id": "S1"})")), QStringLiteral("Store"));
        QCOMPARE(storeId(parsed(R"({"name": "Y"})")), QString());
    }

    // Each row gives one terminal and the four texts expected from it. A missing name, id or
    // serial reads as a dash, a missing status as empty.
    void teyaTerminalCards_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("terminalId");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("status");
        QTest::newRow("id, name and serialNumber")
            << R"({"id": "T9", "name": "Till", "serialNumber": "SN1"})" << "Till" << "T9" << "SN1" << "";
        QTest::newRow("is_active false reads Inactive")
            << R"({"terminal_id": "T1", "is_active": false})" << "—" << "T1" << "—" << "Inactive";
        // Only a true or false value counts for is_active; the text "true" is not taken for one
        // and gives no status.
        QTest::newRow("is_active as text shows no status")
            << R"({"terminal_id": "T1", "is_active": "true"})" << "—" << "T1" << "—" << "";
        // terminal_name is read before name, and a blank one does not fall through to "Other": it
        // becomes the dash. state supplies the status when there is no status field.
        QTest::newRow("a blank name reads as a dash")
            << R"({"terminal_name": "  ", "name": "Other", "state": "available"})" << "—" << "—" << "—" << "available";
    }

    void teyaTerminalCards()
    {
        QFETCH(QString, terminal);
        // With no current terminal given, no row may be marked, which the last check confirms.
        const QVariantMap row = terminalRow(parsed(terminal.toUtf8().constData()), std::nullopt);
        QTEST(row["name"].toString(), "name");
        QTEST(row["terminalId"].toString(), "terminalId");
        QTEST(row["serial"].toString(), "serial");
        QTEST(row["status"].toString(), "status");
        QVERIFY(!row["selected"].toBool());
    }

    void theTeyaTerminalSetUpNowIsMarked()
    {
        const Json current = parsed(R"({"terminal_id": "T1", "name": " Front ", "store_id": "S"})");
        // The name is trimmed before it goes into the banner, so " Front " reads "Front (T1)".
        QCOMPARE(activeBanner(current), QStringLiteral("Active terminal: Front (T1)"));
        // The terminals match although one has its id in terminal_id and the other in id.
        QVERIFY(isSelected(current, parsed(R"({"id": "T1"})")));
        QVERIFY(!isSelected(current, parsed(R"({"id": "T2"})")));
        // Two empty ids are equal as text but must not match, or a set-up without an id would mark
        // every terminal that lacks one.
        QVERIFY(!isSelected(parsed(R"({"terminal_id": ""})"), parsed(R"({"id": ""})")));
        // The banner reads only name, not terminal_name, so "Back" is left out and the id stands
        // alone.
        QCOMPARE(activeBanner(parsed(R"({"terminal_id": "T7", "terminal_name": "Back"})")),
                 QStringLiteral("Active terminal: T7"));
        QCOMPARE(activeBanner(std::nullopt), QString());
    }

    // Dojo's terminals can carry two ids. The card shows terminalId first, while matching goes by
    // id first, so the same object gives "shown" for one and "matched" for the other.
    void dojoIds()
    {
        const Json both = parsed(R"({"terminalId": "shown", "id": "matched"})");
        QCOMPARE(DojoTerminalPageState::displayId(both), QStringLiteral("shown"));
        QCOMPARE(DojoTerminalPageState::matchingId(both), QStringLiteral("matched"));
        // Without a terminalId the id is displayed in its place.
        QCOMPARE(DojoTerminalPageState::displayId(parsed(R"({"id": "only"})")), QStringLiteral("only"));
        QVERIFY(DojoTerminalPageState::_isSelectedTerminal(parsed(R"({"id": "matched"})"), both));
        // Equal names do not make a match: with no id on either side nothing is selected.
        QVERIFY(!DojoTerminalPageState::_isSelectedTerminal(parsed(R"({"name": "x"})"), parsed(R"({"name": "x"})")));
        // The tid inside properties wins over the one at the top, which is used only when the
        // inner one is missing.
        QCOMPARE(DojoTerminalPageState::tidOf(parsed(R"({"properties": {"tid": "2911"}, "tid": "top"})")),
                 QStringLiteral("2911"));
        QCOMPARE(DojoTerminalPageState::tidOf(parsed(R"({"tid": "top"})")), QStringLiteral("top"));
        QCOMPARE(DojoTerminalPageState::tidOf(parsed(R"({})")), QString());
    }

    // A picture is accepted with or without the data prefix. The last row is valid Base64 and is
    // still refused, so decoding alone is not enough: the bytes must form an image.
    void qrCodes_data()
    {
        QTest::addColumn<QString>("qrCode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a data address") << QStringLiteral("data:image/png;base64,") + pngBase64() << true;
        QTest::newRow("bare Base64") << pngBase64() << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not Base64") << QStringLiteral("%%not base64%%") << false;
        QTest::newRow("Base64 of no picture") << QStringLiteral("aGVsbG8=") << false;
    }

    void qrCodes()
    {
        QFETCH(QString, qrCode);
        QFETCH(bool, shown);
        // Only whether any bytes come back is compared; an empty result is how _qrBytes says that
        // there is no picture to show.
        QCOMPARE(!TeyaSetupPageState::_qrBytes(qrCode).isEmpty(), shown);
    }
};

// QImage needs no window system, so a main without the GUI application is enough here.
QTEST_GUILESS_MAIN(TestProviderRows)
#include "tst_provider_rows.moc"

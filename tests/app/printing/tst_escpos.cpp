/*
 * Checks the bytes sent to a receipt printer: how text is encoded, which commands a document
 * produces and how lines are broken into columns. Most tests are tables: Qt Test calls the _data
 * slot first and then runs the slot of the same name once for each row. Nothing is connected or
 * printed; expected bytes are written out by hand, so a change in layout or encoding shows as a
 * difference in bytes.
 */
#include "printing/escpos.h"
#include "printing/receipt_text.h"

#include <QTest>

#include <string_view>

using namespace std::string_view_literals;

// Keeps no state, so the tests can run alone or in any order. Several slots bear the name of the
// function they test, which is why the calls are written with a leading "::"; without it the slot
// itself would be meant.
class TestEscPos : public QObject
{
    Q_OBJECT

private slots:
    void escEncode_data();
    void escEncode();
    void everyCharacterOfTheTableRoundTrips();
    void documentCommands();
    void wrapLine_data();
    void wrapLine();
    void twoColWrap_data();
    void twoColWrap();
    void infoRowBytes_data();
    void infoRowBytes();
};

void TestEscPos::escEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("table characters") << QStringLiteral("Café 25°") << QByteArray("Caf\xE9 25\xB0");
    QTest::newRow("Latin-1 letters")
        << QStringLiteral("£°×àáéóüèñöç") << QByteArray("\xA3\xB0\xD7\xE0\xE1\xE9\xF3\xFC\xE8\xF1\xF6\xE7");
    // The literal is split before the last "e", a hex digit that would otherwise be read into the
    // escape \xE9.
    QTest::newRow("accents") << QStringLiteral("Crème brûlée") << QByteArray("Cr\xE8me br\xFBl\xE9" "e");
    QTest::newRow("euro sign") << QStringLiteral("€5") << QByteArray("\x80" "5");
    // Together with the euro sign these 26 make the 27 characters between 0x80 and 0x9F. Their
    // Unicode values lie far above 255, so they need a lookup and not a cast to a byte.
    QTest::newRow("the table's own upper controls range")
        << QStringLiteral("‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray("\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
    QTest::newRow("no-break space and the last letter") << QStringLiteral("\u00A0ÿ") << QByteArray("\xA0\xFF");
    // A letter without a byte becomes one "?", which keeps the length of the text and so the
    // columns; the "ó" between them is kept as 0xF3.
    QTest::newRow("letters the table lacks") << QStringLiteral("Łódź ő") << QByteArray("?\xF3" "d? ?");
    // The bytes 0x80 and 0x9F do occur in the output, but for "€" and "Ÿ"; the control characters
    // with those code points must not slip through as them.
    QTest::newRow("C1 controls are no characters") << QStringLiteral("a\u0080\u009Fb") << QByteArray("a??b");
    QTest::newRow("an emoji is two units") << QStringLiteral("a😀b") << QByteArray("a??b");
    QTest::newRow("line feed stays") << QStringLiteral("a\nb") << QByteArray("a\nb");
    // Text can come with control characters in it. ESC turns into "?", so what follows is printed
    // as plain letters and not obeyed as a command.
    QTest::newRow("ESC cannot start a command") << QStringLiteral("\x1b@Hi") << QByteArray("?@Hi");
    QTest::newRow("GS cannot cut") << QStringLiteral("\x1dV\x41") << QByteArray("?VA");
    // The length of 4 is given because the text contains a zero character, at which it would
    // otherwise end.
    QTest::newRow("cash drawer pulse is defused") << QString::fromLatin1("\x1bp\x00\x19", 4) << QByteArray("?p??");
    QTest::newRow("CR and TAB") << QStringLiteral("a\r\tb") << QByteArray("a??b");
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << QByteArray("a?");
}

void TestEscPos::escEncode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::escEncode(text), bytes);
}

// Every byte the table gives a character to comes back as that character, and every such
// character encodes to its byte.
void TestEscPos::everyCharacterOfTheTableRoundTrips()
{
    int characters = 0;
    // An int, since a uchar would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<QChar> shown = windows1252Char(uchar(byte));
        if (!shown)
            continue;
        ++characters;
        QCOMPARE(::escEncode(QString(*shown)), QByteArray(1, char(byte)));
    }
    // 95 printable ASCII, 96 from 0xA0 on, 27 between 0x80 and 0x9F.
    QCOMPARE(characters, 95 + 96 + 27);
    // The five bytes between 0x80 and 0x9F to which the table gives no character. With the 33
    // ASCII controls they make up the rest: 218 + 33 + 5 = 256.
    QVERIFY(!windows1252Char(0x81) && !windows1252Char(0x8D) && !windows1252Char(0x8F) && !windows1252Char(0x90)
            && !windows1252Char(0x9D));
}

void TestEscPos::documentCommands()
{
    // The calls append in the order they are made, and the expected bytes below follow them line
    // by line. Numbers show up as characters: mode 56 is "8" and spacing 60 is "<". feed(2) adds
    // two line feeds to the one that ends "Hi".
    EscPosDocument doc;
    doc.preamble().align(EscPosDocument::Align::centre).printMode(56).characterSize(CharSize::triple);
    doc.emphasis(true).lineSpacing(60).fontA().line(QStringLiteral("Hi")).feed(2).cut();

    const std::string_view expected = "\x1b@\x1c.\x1bt\x10"
                                      "\x1b" "a\x01"
                                      "\x1b!8"
                                      "\x1d!\x22"
                                      "\x1b" "E\x01"
                                      "\x1b" "3<"
                                      "\x1bM\x00"
                                      "Hi\n\n\n"
                                      "\x1dVA\x10"sv;
    // The size is passed along because the bytes contain a zero; taken as a plain C string, the
    // comparison would stop there.
    QCOMPARE(doc.bytes(), QByteArray(expected.data(), qsizetype(expected.size())));
}

void TestEscPos::wrapLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");

    // "Chicken Burger" would take 14 of 10 columns, so each word gets its own line, without the
    // space at the break.
    QTest::newRow("words") << "Chicken Burger Deluxe" << 10 << QStringList{"Chicken", "Burger", "Deluxe"};
    QTest::newRow("a long word is cut") << "ABCDEFGHIJKLMNOPQRSTUVWXY" << 10
                                        << QStringList{"ABCDEFGHIJ", "KLMNOPQRST", "UVWXY"};
    QTest::newRow("fits") << "Fries" << 10 << QStringList{"Fries"};
    QTest::newRow("runs of spaces survive") << "a  b" << 10 << QStringList{"a  b"};
    // The 12 letters are cut into 5, 5 and 2. The rest "KL" would take "end" only with 6 columns,
    // one more than there are.
    QTest::newRow("a long word after a short one") << "Hot ABCDEFGHIJKL end" << 5
                                                   << QStringList{"Hot", "ABCDE", "FGHIJ", "KL", "end"};
    // A run of spaces longer than the width is cut to it; the excess does not start a second line.
    QTest::newRow("spaces only") << "            " << 10 << QStringList{"          "};
}

void TestEscPos::wrapLine()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QCOMPARE(::wrapLine(text, width), lines);
}

void TestEscPos::twoColWrap_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("colWidth");
    QTest::addColumn<QByteArray>("bytes");

    // The price takes 6 of 21 columns and one space is reserved, which leaves 14 for the left
    // text. "Pepperoni Pizza" needs 15, so it is broken. The last line is 5 + 10 + 6 = 21 wide.
    QTest::newRow("price at the edge of the last line")
        << "2x Large Pepperoni Pizza" << "£15.00" << 21
        << "2x Large\nPepperoni\nPizza" + QByteArray(10, ' ') + "\xA3" "15.00\n";
    // The long word has 20 letters where 15 fit, yet it is not cut, unlike in wrapLine().
    QTest::newRow("a word longer than the column stands alone")
        << "1x Supercalifragilistic Pie" << "£1.00" << 21
        << "1x\nSupercalifragilistic\nPie" + QByteArray(13, ' ') + "\xA3" "1.00\n";
    // 21 - 20 - 1 leaves no column for the left text, so it keeps a line of its own and the right
    // text is aligned to the edge below it.
    QTest::newRow("a right text of 20 leaves no room")
        << "1x Tea" << "ABCDEFGHIJKLMNOPQRST" << 21 << QByteArray("1x Tea\n ABCDEFGHIJKLMNOPQRST\n");
    QTest::newRow("a right text of 21") << "1x Tea" << "ABCDEFGHIJKLMNOPQRSTU" << 21
                                        << QByteArray("1x Tea\nABCDEFGHIJKLMNOPQRSTU\n");
    // 17 - 2 - 1 = 14 columns are left for a word of 15. The line ends up 18 wide, one too many,
    // rather than joining word and price.
    QTest::newRow("a last line too long keeps one space")
        << "1x ABCDEFGHIJKLMNO" << "£1" << 17 << QByteArray("1x\nABCDEFGHIJKLMNO \xA3" "1\n");
    QTest::newRow("empty left text") << "" << "£1.00" << 21 << QByteArray();
}

void TestEscPos::twoColWrap()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, colWidth);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::twoColWrap(left, right, colWidth), bytes);
}

void TestEscPos::infoRowBytes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");

    // This layout has 42 columns, not the 32 of the daily report: 6 + 35 characters and one space
    // just fill them.
    QTest::newRow("41 together: one line, one space")
        << "Kiosk:" << QString(35, QLatin1Char('k')) << "Kiosk: " + QByteArray(35, 'k') + "\n";
    // With 42 characters there is no room for the space, so the value moves to the next line
    // behind two spaces.
    QTest::newRow("42 together: the value indented below")
        << "Kiosk:" << QString(36, QLatin1Char('k')) << "Kiosk:\n  " + QByteArray(36, 'k') + "\n";
    QTest::newRow("value at the right edge") << "Kiosk:" << "Front" << "Kiosk:" + QByteArray(31, ' ') + "Front\n";
}

void TestEscPos::infoRowBytes()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::infoRowBytes(label, value), bytes);
}

QTEST_GUILESS_MAIN(TestEscPos)
#include "tst_escpos.moc"

#include "printing/escpos.h"
#include "printing/receipt_text.h"

#include <QTest>

#include <string_view>

using namespace std::string_view_literals;

class TestEscPos : public QObject
{
    Q_OBJECT

private slots:
    void escEncode_data();
    void escEncode();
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
    QTest::newRow("every character of the table")
        << QStringLiteral("£°×àáéóü") << QByteArray("\xA3\xB0\xD7\xE0\xE1\xE9\xF3\xFC");
    QTest::newRow("accents outside the table") << QStringLiteral("Crème") << QByteArray("Cr?me");
    QTest::newRow("euro sign") << QStringLiteral("€5") << QByteArray("?5");
    QTest::newRow("an emoji is two units") << QStringLiteral("a😀b") << QByteArray("a??b");
    QTest::newRow("line feed stays") << QStringLiteral("a\nb") << QByteArray("a\nb");
    QTest::newRow("ESC cannot start a command") << QStringLiteral("\x1b@Hi") << QByteArray("?@Hi");
    QTest::newRow("GS cannot cut") << QStringLiteral("\x1dV\x41") << QByteArray("?VA");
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

void TestEscPos::documentCommands()
{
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
    QCOMPARE(doc.bytes(), QByteArray(expected.data(), qsizetype(expected.size())));
}

void TestEscPos::wrapLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("words") << "Chicken Burger Deluxe" << 10 << QStringList{"Chicken", "Burger", "Deluxe"};
    QTest::newRow("a long word is cut") << "ABCDEFGHIJKLMNOPQRSTUVWXY" << 10
                                        << QStringList{"ABCDEFGHIJ", "KLMNOPQRST", "UVWXY"};
    QTest::newRow("fits") << "Fries" << 10 << QStringList{"Fries"};
    QTest::newRow("runs of spaces survive") << "a  b" << 10 << QStringList{"a  b"};
    QTest::newRow("a long word after a short one") << "Hot ABCDEFGHIJKL end" << 5
                                                   << QStringList{"Hot", "ABCDE", "FGHIJ", "KL", "end"};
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

    QTest::newRow("price at the edge of the last line")
        << "2x Large Pepperoni Pizza" << "£15.00" << 21
        << "2x Large\nPepperoni\nPizza" + QByteArray(10, ' ') + "\xA3" "15.00\n";
    QTest::newRow("a word longer than the column stands alone")
        << "1x Supercalifragilistic Pie" << "£1.00" << 21
        << "1x\nSupercalifragilistic\nPie" + QByteArray(13, ' ') + "\xA3" "1.00\n";
    QTest::newRow("a right text of 20 leaves no room")
        << "1x Tea" << "ABCDEFGHIJKLMNOPQRST" << 21 << QByteArray("1x Tea\n ABCDEFGHIJKLMNOPQRST\n");
    QTest::newRow("a right text of 21") << "1x Tea" << "ABCDEFGHIJKLMNOPQRSTU" << 21
                                        << QByteArray("1x Tea\nABCDEFGHIJKLMNOPQRSTU\n");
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

    QTest::newRow("41 together: one line, one space")
        << "Kiosk:" << QString(35, QLatin1Char('k')) << "Kiosk: " + QByteArray(35, 'k') + "\n";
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

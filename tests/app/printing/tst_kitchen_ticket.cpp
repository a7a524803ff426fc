/*
 * Checks the kitchen ticket at two levels: whole tickets, built as ESC/POS bytes from a fixture
 * order and decoded back to text, and the option lines of a single cart item, compared as a list
 * of strings. Whole tickets go through ticketText, which pins the clock first; cleanup resets it
 * after each data row. Golden files hold complete layouts, while the coupon and euro tests search
 * the decoded text for single lines.
 */
#include "golden_file.h"
#include "receipt_fixture.h"
#include "printing/kitchen_mod_lines.h"
#include "printing/kitchen_ticket.h"

#include "escpos_decoder.h"

#include <QTest>

namespace {

QString ticketText(const ReceiptOrder& order)
{
    // Pinned before the bytes are built, so that nothing on the ticket that depends on the time
    // can differ from the fixed text of a golden file.
    fixture::pinClock();
    return decodeEscPosToText(generateOrderReceiptBytes(order));
}

}  // namespace

class TestKitchenTicket : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::reset(); }

    void aEuroShopPrintsEveryCharacter();

    void goldenTicket_data();
    void goldenTicket();
    void couponLine_data();
    void couponLine();
    void kitchenModLines_data();
    void kitchenModLines();
};

void TestKitchenTicket::goldenTicket_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<ReceiptOrder>("order");

    QTest::newRow("full order") << "kitchen_ticket.txt" << fixture::order();
    QTest::newRow("no shop details") << "kitchen_ticket_no_shop.txt" << fixture::order(fixture::emptyShop());
    // Shares the golden file of the full order, so an order that went through keptForLater must
    // print exactly the same ticket.
    QTest::newRow("kept for a print after a restart") << "kitchen_ticket.txt" << fixture::keptForLater(fixture::order());
    ReceiptOrder late = fixture::order();
    late.late = true;
    QTest::newRow("placed after staff were told it was not") << "kitchen_ticket_late.txt" << late;
}

void TestKitchenTicket::goldenTicket()
{
    QFETCH(QString, golden);
    QFETCH(ReceiptOrder, order);
    golden::compare(golden, ticketText(order));
}

void TestKitchenTicket::couponLine_data()
{
    QTest::addColumn<bool>("couponApplied");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("line");

    // The text ends at column 42: 19 spaces plus the 23 characters from "Coupon" to the last
    // digit.
    QTest::newRow("coupon with a discount")
        << true << 1.0 << QString(19, QLatin1Char(' ')) + "Coupon (SAVE10): -£1.00\n";
    QTest::newRow("discount without a coupon") << false << 1.0 << "";
    QTest::newRow("coupon worth nothing") << true << 0.0 << "";
}

void TestKitchenTicket::couponLine()
{
    QFETCH(bool, couponApplied);
    QFETCH(double, discount);
    QFETCH(QString, line);
    ReceiptOrder order = fixture::order();
    order.couponApplied = couponApplied;
    order.discount = discount;

    const QString text = ticketText(order);

    // contains() is true for an empty string, so in the two rows without a line this comparison
    // does the work: the coupon label must be missing.
    QCOMPARE(text.contains(QStringLiteral("Coupon (")), !line.isEmpty());
    QVERIFY(text.contains(line));
}

void TestKitchenTicket::kitchenModLines_data()
{
    QTest::addColumn<CartItem>("line");
    QTest::addColumn<bool>("sidesAndDrinksOnly");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("preparation: ingredients and extras")
        << fixture::burger() << false
        << QStringList{"- Onion (Remove)", "- Cheese (Extra)", "- Bacon x 2  +£2.00", "- Jalapeños  +£0.40"};
    QTest::newRow("preparation: size, spicy, crust, sauces; the side group moves out")
        << fixture::pizza() << false
        << QStringList{"- Large  +£13.49", "- Hot", "- Stuffed", "- BBQ x 3  +£1.50", "- Garlic"};
    QTest::newRow("sides and drinks: the side group without a dash")
        << fixture::pizza() << true << QStringList{"Coleslaw  +£0.75"};
    CartItem meal = fixture::pizza();
    meal.isMeal = true;
    // The same pizza with isMeal set: its size goes from £13.49 to £15.49 and the other lines stay
    // as they were.
    QTest::newRow("a meal line's size at its meal price")
        << meal << false << QStringList{"- Large  +£15.49", "- Hot", "- Stuffed", "- BBQ x 3  +£1.50", "- Garlic"};
    QTest::newRow("sides and drinks of a meal") << fixture::wrapMeal() << true
                                                << QStringList{"Coleslaw  +£0.75", "Cola x 2  +£2.40"};
    QTest::newRow("a meal's preparation has none") << fixture::wrapMeal() << false << QStringList{};
}

void TestKitchenTicket::kitchenModLines()
{
    QFETCH(CartItem, line);
    QFETCH(bool, sidesAndDrinksOnly);
    QFETCH(QStringList, texts);
    // The leading :: reaches the free function, which this test method of the same name would
    // otherwise hide. The last two flags are opposites, so a call asks either for preparation
    // lines or for sides and drinks. line.product is dereferenced, so the item of a row must have
    // one.
    QCOMPARE(::kitchenModLines(fixture::shop(), optionPicks(addonOf(*line.product), line),
                               {line.isMeal, !sidesAndDrinksOnly, sidesAndDrinksOnly}),
             texts);
}

// Code table 16 holds the euro sign and the accented letters: they print as themselves.
void TestKitchenTicket::aEuroShopPrintsEveryCharacter()
{
    ShopDetails shop = fixture::shop();
    shop.currencySymbol = QStringLiteral("€");
    const QString text = ticketText(fixture::order(shop));
    QVERIFY2(text.contains(QStringLiteral("Burger         €12.98")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Jalapeños  +€0.40")), qPrintable(text));
    // Searches for a question mark in the place of the currency sign, as "?0.40" would be for the
    // €0.40 above.
    QVERIFY(!text.contains(QStringLiteral("?0.")));
}

QTEST_GUILESS_MAIN(TestKitchenTicket)
#include "tst_kitchen_ticket.moc"

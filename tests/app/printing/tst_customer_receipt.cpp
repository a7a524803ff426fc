/*
 * Prints receipts to bytes, decodes them into text with markers such as {mode bold}, and checks
 * that text. Whole receipts are compared with golden files, while narrower tests look for single
 * lines in an order of one item or for blocks that should be absent. The option lines are also
 * tested directly, without a receipt around them. receiptText() pins the clock before each print
 * and cleanup() resets it, so the printed time is constant and does not leak into other tests.
 */
#include "golden_file.h"
#include "receipt_fixture.h"
#include "printing/customer_receipt.h"
#include "printing/customization_lines.h"

#include "escpos_decoder.h"

#include <QTest>

namespace {

QString receiptText(const ReceiptOrder& order)
{
    fixture::pinClock();
    return decodeEscPosToText(generateReceiptBytes(order));
}

// Has no shop details, discount or card text, so what a test finds comes from the line itself.
ReceiptOrder oneLine(CartItem line)
{
    ReceiptOrder order;
    order.orderNumber = QStringLiteral("7");
    order.paymentLabel = QStringLiteral("Pay at Counter");
    order.shop = fixture::emptyShop();
    order.lines = {std::move(line)};
    return order;
}

}  // namespace

class TestCustomerReceipt : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::reset(); }

    void aEuroShopPrintsEveryCharacter();

    void goldenReceipt_data();
    void goldenReceipt();
    void lineWithPriceAtTheEdge();
    void savings_data();
    void savings();
    void leftOutBlocks();
    void customizationLines_data();
    void customizationLines();
};

void TestCustomerReceipt::goldenReceipt_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<ReceiptOrder>("order");

    QTest::newRow("full order") << "customer_receipt.txt" << fixture::order();
    QTest::newRow("no shop details") << "customer_receipt_no_shop.txt" << fixture::order(fixture::emptyShop());
    // Uses the same golden file as the full order, so a printed value lost in storage shows up as
    // a differing line. When golden files are being updated, both rows write that file and this
    // one writes last.
    QTest::newRow("kept for a print after a restart") << "customer_receipt.txt" << fixture::keptForLater(fixture::order());
}

void TestCustomerReceipt::goldenReceipt()
{
    QFETCH(QString, golden);
    QFETCH(ReceiptOrder, order);
    golden::compare(golden, receiptText(order));
}

void TestCustomerReceipt::lineWithPriceAtTheEdge()
{
    const CartItem line{
        .product = fixture::product(QStringLiteral("Chicken Burger"), 6.50), .quantity = 2, .unitPrice = 6.50};

    const QString text = receiptText(oneLine(line));

    // The receipt is 42 characters wide: 17 for the name and quantity, 1 space, 18 of padding and
    // 6 for the price, 2 x 6.50 = £13.00.
    QVERIFY(text.contains(QStringLiteral("{mode tall bold}Chicken Burger x2 ") + QString(18, QLatin1Char(' ')) +
                          QStringLiteral("{mode bold}£13.00\n{mode normal}")));
}

void TestCustomerReceipt::savings_data()
{
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<QString>("savingsLine");

    // The saving is taken from the product's own price, (7.99 - 5.99) x 2 = 4.00, not from the
    // unit price with options. The unit price only decides whether the line appears: at 8.49 it is
    // above 7.99 and nothing is printed.
    QTest::newRow("options below the strike price") << 6.49 << "  WAS: £7.99  SAVE: £4.00\n";
    QTest::newRow("options above the strike price") << 8.49 << "";
}

void TestCustomerReceipt::savings()
{
    QFETCH(double, unitPrice);
    QFETCH(QString, savingsLine);
    auto product = std::make_shared<MenuProduct>(*fixture::product(QStringLiteral("Wings"), 5.99));
    product->strikePrice = 7.99;

    const QString text = receiptText(oneLine({.product = product, .quantity = 2, .unitPrice = unitPrice}));

    QCOMPARE(text.contains(QStringLiteral("WAS:")), !savingsLine.isEmpty());
    if (!savingsLine.isEmpty())
        QVERIFY(text.contains(QStringLiteral("{mode normal}") + savingsLine));
}

void TestCustomerReceipt::leftOutBlocks()
{
    ReceiptOrder order = fixture::order(fixture::emptyShop());
    order.orderNumber.clear();
    order.discount = 0;
    // Blank text counts as no card receipt, so the heading must go as well.
    order.worldpayReceiptText = QStringLiteral("  \r\n ");

    const QString text = receiptText(order);

    QVERIFY(!text.contains(QStringLiteral("{size 3x3}")));
    QVERIFY(!text.contains(QStringLiteral("Discount")));
    QVERIFY(!text.contains(QStringLiteral("CARD PAYMENT RECEIPT")));
    // The subtotal stays without a discount, at the full width: 8 + 28 + 6 = 42.
    QVERIFY(text.contains(QStringLiteral("Subtotal") + QString(28, QLatin1Char(' ')) + QStringLiteral("£60.80\n")));
}

void TestCustomerReceipt::customizationLines_data()
{
    QTest::addColumn<CartItem>("line");
    QTest::addColumn<QStringList>("texts");

    // Prices are multiplied by quantity, so two Bacon at 1.00 give £2.00. A removed ingredient has
    // no price.
    QTest::newRow("ingredients and extras")
        << fixture::burger()
        << QStringList{"Onion (Remove)", "Cheese (Extra) (£0.50)", "Extra Bacon x 2 (£2.00)",
                       "Extra Jalapeños (£0.40)"};
    // The size shows its full price, not the difference from another size. Three BBQ at 0.50 give
    // £1.50, and the free Garlic carries no price.
    QTest::newRow("size at its own price, spicy, crust, choices")
        << fixture::pizza()
        << QStringList{"Size: Large (£13.49)", "Spice: Hot", "Crust: Stuffed (£1.50)",
                       "Sauces: BBQ x3 (£1.50), Garlic", "Choose your side: Coleslaw (£0.75)"};
    QTest::newRow("sides and drinks") << fixture::wrapMeal()
                                      << QStringList{"Side: Coleslaw (£0.75)", "Drink: Cola x 2 (£2.40)"};
    // Each choice breaks in its own way: a size past the end, a negative index, unknown groups 8
    // and 4, an empty list and item 9 of two. In the crust list index 2 is dropped but 0 still
    // prints, so one bad index does not discard the valid ones beside it.
    CartItem outside = fixture::pizza();
    outside.selectedSize = 5;
    outside.selectedSpicyGroups = IndexMap{{7, -1}, {8, 0}};
    outside.selectedCrustGroups = IndexListMap{{9, {2, 0}}};
    outside.chooseSelections = IndexListMap{{4, {0}}, {0, {}}, {1, {9}}};
    QTest::newRow("indexes outside the lists are left out") << outside << QStringList{"Crust: Thin"};
    // "Regular" prints nothing. "Extra" gets its label but not the £0.50, and an extra with
    // quantity 0 is left out.
    CartItem capital = fixture::burger();
    capital.ingredientOptions = IngredientChoices{{QStringLiteral("0_0"), QStringLiteral("Regular")},
                                                  {QStringLiteral("0_1"), QStringLiteral("Extra")}};
    capital.extraQty = IndexMap{{0, 0}};
    QTest::newRow("only the exact \"extra\" carries a price") << capital << QStringList{"Cheese (Extra)"};
    // A selected size has nothing to point to without an addon and must not produce a line.
    QTest::newRow("no addon") << CartItem{.product = fixture::product(QStringLiteral("Tea"), 1), .selectedSize = 0}
                              << QStringList{};
}

void TestCustomerReceipt::customizationLines()
{
    QFETCH(CartItem, line);
    QFETCH(QStringList, texts);
    QCOMPARE(buildCustomizationLines(fixture::shop(), optionPicks(addonOf(*line.product), line)), texts);
}

// Code table 16 holds the euro sign and the accented letters: they print as themselves.
void TestCustomerReceipt::aEuroShopPrintsEveryCharacter()
{
    ShopDetails shop = fixture::shop();
    shop.currencySymbol = QStringLiteral("€");
    const QString text = receiptText(fixture::order(shop));
    QVERIFY2(text.contains(QStringLiteral("€58.30")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Extra Jalapeños (€0.40)")), qPrintable(text));
    // Catches a euro sign replaced by a question mark in prices below one, where €0.40 would read
    // ?0.40.
    QVERIFY(!text.contains(QStringLiteral("?0.")));
}

QTEST_GUILESS_MAIN(TestCustomerReceipt)
#include "tst_customer_receipt.moc"

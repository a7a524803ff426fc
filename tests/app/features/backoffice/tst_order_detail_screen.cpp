/*
 * Builds order records as JSON, hands them to an OrderDetailScreenState and compares the label and
 * value texts it gives back. The zone and the kiosk configuration are set once before the cases,
 * because dates and prices are formatted from them. Summary, totals, items and events go through
 * the state, which show() replaces for each record, while the option cases call the line builder
 * directly with one item. Most cases are data rows, so a new rule usually needs just another row.
 */
#include "shell2_fixture.h"

#include "features/backoffice/order_detail_lines.h"
#include "features/backoffice/order_detail_screen.h"

#include <QTest>

#include <ctime>

namespace {

// Returns the value of the first line with this label, so a second line with the same label would
// go unnoticed. The marker returned for a missing line keeps "no such line" apart from a line
// whose value is empty.
QString valueOf(const QVariantList& lines, const QString& label)
{
    for (const QVariant& line : lines) {
        if (line.toMap().value("label").toString() == label)
            return line.toMap().value("value").toString();
    }
    return QStringLiteral("<absent>");
}

}  // namespace

// The order detail screen's texts from a record: summary, items and their options, totals and the
// transaction history.
class TestOrderDetailScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrderDetailScreenState> state;

    // Starts from a new state for each record, so nothing carries over from the previous one. The
    // returned reference and anything taken by reference from the state end with the next call.
    OrderDetailScreenState& show(const Json& record)
    {
        state = std::make_unique<OrderDetailScreenState>();
        state->setOrder(QVariant::fromValue(OrderLogRecord(record)));
        return *state;
    }

private slots:
    void initTestCase()
    {
        // The C library rereads TZ at tzset(), so the two calls belong together and must come
        // before any date is formatted. Without a fixed zone the expected local times would depend
        // on the machine.
        qputenv("TZ", "Europe/London");
        tzset();
        // This kiosk is "Counter Kiosk 1", its currency "£".
        KioskConfig::initialize({{"success", true}, {"data", Shell2Fixture::store().config}});
    }

    void summary_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");

        QTest::newRow("number without #") << Json{{"order_number", 42}} << "Order Number" << "42";
        // The failed status wins over a perfectly good number: 42 is not shown at all.
        QTest::newRow("void") << Json{{"order_number", "42"}, {"status", "failed"}} << "Order Number" << "Void Orders";
        QTest::newRow("type") << Json{{"order_type", "dine in"}} << "Order Type" << "Dine In";
        // July is summer time in London, one hour ahead of UTC, so 10:00:05Z reads 11:00:05.
        QTest::newRow("date in local time") << Json{{"created_at", "2024-07-01T10:00:05Z"}} << "Created Date & Time" << "01-07-2024    11:00:05";
        QTest::newRow("the record's kiosk") << Json{{"kiosk_name", "Window Kiosk"}} << "Kiosk Name" << "Window Kiosk";
        // The configuration does name this kiosk, yet a record without a name must not borrow it,
        // since the order may have been placed elsewhere.
        QTest::newRow("no kiosk is not this kiosk") << Json::object() << "Kiosk Name" << "Unknown";
        QTest::newRow("user") << Json::object() << "User Name" << "Guest";
        // The summary prints the raw method code. The transaction history words the same code 1 as
        // "Cash (COD)", as events() checks.
        QTest::newRow("method") << Json{{"payment_method", 1}} << "Payment Method" << "1";
        QTest::newRow("payment status") << Json::object() << "Payment Status" << "Pending";
        QTest::newRow("transaction id") << Json{{"transaction_id", 991}} << "Transaction ID" << "991";
        QTest::newRow("no transaction id, no line") << Json::object() << "Transaction ID" << "<absent>";
    }

    void summary()
    {
        QFETCH(Json, record);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QCOMPARE(valueOf(show(record).detailLines(), label), value);
    }

    void itemsComeFromTheFirstNonEmptyList()
    {
        show({{"products", Json::array({{{"name", "Wrap"}, {"price", 5}}})}});
        QCOMPARE(state->items().size(), 1);
        QCOMPARE(state->items()[0].toMap().value("name").toString(), QStringLiteral("Wrap"));
        QCOMPARE(state->items()[0].toMap().value("quantity").toString(), QStringLiteral("x1"));
        QCOMPARE(state->items()[0].toMap().value("price").toString(), QStringLiteral("£5.00"));

        // An empty "items" list does not end the search, so "order_items" supplies the rows. The
        // bare 7 is not an object and is dropped, leaving one row.
        show({{"items", Json::array()}, {"order_items", Json::array({{{"item_name", "Tea"}, {"quantity", 2}}, 7})}});
        QCOMPARE(state->items().size(), 1);
        QCOMPARE(state->items()[0].toMap().value("quantity").toString(), QStringLiteral("x2"));

        // With no list there are no rows, and with no subtotal the total of 20 stands in for it.
        show({{"total", 20}});
        QVERIFY(state->items().isEmpty());
        QCOMPARE(valueOf(state->summaryLines(), "Subtotal"), QStringLiteral("£20.00"));
        QCOMPARE(valueOf(state->summaryLines(), "Total Paid"), QStringLiteral("£20.00"));
    }

    void totals_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");

        QTest::newRow("fee 0 hidden") << Json{{"delivery_fee", 0}} << "Delivery Fee" << "<absent>";
        QTest::newRow("fee absent hidden") << Json::object() << "Delivery Fee" << "<absent>";
        QTest::newRow("fee") << Json{{"delivery_fee", 2.5}} << "Delivery Fee" << "£2.50";
        // The record holds the discount as a positive amount; the minus sign is added for display,
        // in front of the currency.
        QTest::newRow("discount") << Json{{"discount_amount", 1.5}} << "Discount Amount" << "-£1.50";
        // 0.001 would round to 0.00, so the line is left out instead of showing a discount of
        // nothing.
        QTest::newRow("a fraction of a penny shows no discount") << Json{{"discount_amount", 0.001}} << "Discount Amount" << "<absent>";
        QTest::newRow("subtotal") << Json{{"subtotal", 18}, {"total", 20}} << "Subtotal" << "£18.00";
    }

    void totals()
    {
        QFETCH(Json, record);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QCOMPARE(valueOf(show(record).summaryLines(), label), value);
    }

    // The expected lists are compared whole, so they fix the order of the lines as well as their
    // texts. With options as an object, the order belongs to the line builder and not to the JSON,
    // which is why the first row lists the families the other way round.
    void optionLines_data()
    {
        QTest::addColumn<Json>("item");
        QTest::addColumn<QStringList>("lines");

        // Covers fallbacks, quantities and rejects together. Groups without a name become "Group",
        // "Choice" or "Customize". A combo item shows its count even when it is 1 or absent, but
        // an extra shows it for 3 and not for 1 or 2.5. Entries with an empty or missing name give
        // no line, nor do the 5 among the drinks and the "x" among the dips.
        QTest::newRow("every family in order")
            << Json::parse(R"({"options": {
                   "groups": [{"name": "Dessert", "selected_items": [{"name": "Brownie"}]}, {"selected_items": [{"name": "Cake"}]}],
                   "drinks": ["Cola", {"name": "Water"}, 5],
                   "sides": [{"name": "Slaw"}, {"size": 1}],
                   "choose_groups": [{"name": "Dip", "selected_options": [{"name": "Garlic"}, "x"]}, {"selected_options": [{"name": "Mayo"}]}],
                   "additional_ingredients": [{"name": "Cheese", "qty": 1}, {"name": "Bacon", "qty": 3}, {"name": "Egg", "qty": 2.5}, {"name": ""}],
                   "customize_groups": [{"type_name": "Onion", "selected": "REMOVE"}, {"group_name": "Sauce", "selected": "less"}, {"selected": "extra"}],
                   "spicy_level": "Hot", "crust": {"name": "Thin"}, "size": {"name": "Large"},
                   "combo_items": [{"item_name": "Fries"}, {"item_name": "Cola", "quantity": 2}, {"item_name": ""}]},
                 "special_instructions": "No ice"})")
            << QStringList{"Combo: 1 x Fries", "Combo: 2 x Cola", "Size: Large", "Crust: Thin", "Spice: Hot",
                           "Onion: Remove", "Sauce: Less", "Customize: Extra", "Extra: Cheese", "Extra: 3 x Bacon",
                           "Extra: Egg", "Dip: Garlic", "Choice: Mayo", "Side: Slaw", "Drink: Cola", "Drink: Water",
                           "Dessert: Brownie", "Group: Cake", "Note: No ice"};
        // A list under "crust" gives one line per named object, without its price. The nameless
        // object and the bare string "Thin" give none, although a bare string is accepted for the
        // spice level.
        QTest::newRow("this kiosk's crusts: a list, the crust and its finish")
            << Json::parse(R"({"options": {"size": {"name": "Large"},
                                           "crust": [{"name": "Cheese-Stuffed Crust", "extra_price": 1.5},
                                                     {"name": "Garlic Butter Glaze", "extra_price": 0.5}, {"extra_price": 0}, "Thin"],
                                           "spicy_level": "Mild"}})")
            << QStringList{"Size: Large", "Crust: Cheese-Stuffed Crust", "Crust: Garlic Butter Glaze", "Spice: Mild"};
        // In a list the order is kept and the type becomes the prefix, so "extra_sauce" reads
        // "Extra Sauce: BBQ". The types "customize" and "12_3", like a missing type, leave the
        // name bare.
        QTest::newRow("list form")
            << Json::parse(R"({"options": [{"name": "Large", "option_type": "size"}, {"name": "No onion", "option_type": "customize"},
                                           {"name": "Mayo", "option_type": "12_3"}, {"name": "BBQ", "option_type": "extra_sauce"},
                                           {"name": "", "option_type": "size"}, {"name": "Plain"}]})")
            << QStringList{"Size: Large", "No onion", "Mayo", "Extra Sauce: BBQ", "Plain"};
        // Options that are neither object nor list are ignored without losing the note.
        QTest::newRow("note alone") << Json{{"options", "odd"}, {"special_instructions", "Well done"}} << QStringList{"Note: Well done"};
    }

    void optionLines()
    {
        QFETCH(Json, item);
        QFETCH(QStringList, lines);
        QCOMPARE(order_detail_lines::optionLines(item), lines);
    }

    // The string between the entries is skipped, so four entries give three events. A title comes
    // from "event" or "action", whichever the entry has.
    void events()
    {
        show(Json::parse(R"({"transaction_log": [
            {"event": "payment_captured", "payment_type": "teya", "teya_payment_request_id": "T-9", "time": "10:01"},
            "junk",
            {"action": "order_placed", "payment_method": 1, "order_number": 1042},
            {"event": "payment_initiated", "payment_method": "Stripe"}]})"));
        const QVariantList events = state->events();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].toMap().value("title").toString(), QStringLiteral("Payment Captured"));
        // The details follow a fixed order, not the order in the entry: the payment ID precedes
        // the type here, and the order number precedes the method below.
        QCOMPARE(events[0].toMap().value("details").toString(), QStringLiteral("Teya Payment ID: T-9, Payment Type: Teya"));
        QCOMPARE(events[0].toMap().value("time").toString(), QStringLiteral("10:01"));
        QCOMPARE(events[1].toMap().value("title").toString(), QStringLiteral("Order Placed"));
        QCOMPARE(events[1].toMap().value("details").toString(), QStringLiteral("Order Number: 1042, Payment Method: Cash (COD)"));
        QCOMPARE(events[2].toMap().value("details").toString(), QStringLiteral("Payment Method: Stripe"));
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestOrderDetailScreen)
#include "tst_order_detail_screen.moc"

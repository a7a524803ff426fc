/*
 * Drives the item list and its price editor as staff would, then checks four places for the
 * result: the requests sent, the list rows, the customer menu served by the fake backend and the
 * kiosk's own menu cache. A list state starts loading when it is built, so faults and canned
 * answers for that first load must be set up before it, and tests wait for it to settle before
 * touching rows. The editor works alone on an item handed to it, or linked to a list state,
 * through which saved prices and toasts come back.
 */
#include "json_compare.h"
#include "shell2_fixture.h"

#include "core/backend/kiosk_api.h"
#include "features/backoffice/item_management_screen.h"
#include "features/backoffice/kiosk_price_editor.h"
#include "ordering/menu_cache_service.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

using Query = QList<std::pair<QString, QString>>;

// Takes the query by value so the caller's list keeps its order. Used where the order of the
// parameters does not matter, only which ones are sent.
Query sorted(Query query)
{
    std::sort(query.begin(), query.end());
    return query;
}

// Reads a row through the model's role, as a view does, so the checks cover what is displayed and
// not just the stored items. The role number must match the one the model uses for its row map.
QVariantMap rowOf(ItemManagementScreenState& state, int row)
{
    return state.items()->data(state.items()->index(row), Qt::UserRole + 1).toMap();
}

// Compares against the JSON text of the id: a numeric 101 dumps as 101 and matches "101", while an
// id stored as text would carry quotes and not match. Gives -1 when no row has the id.
int rowOfId(const ItemManagementScreenState& state, const QString& id)
{
    for (int row = 0; row < state.itemList().size(); ++row) {
        if (QString::fromStdString(state.itemList()[row]["id"].dump()) == id)
            return row;
    }
    return -1;
}

// The Margherita of the takeaway menu's pizzas as the customer's menu serves it, or null.
Json margheritaOnTheMenu(int orderType)
{
    // Asks the backend afresh on each call and waits for the answer, so it shows the menu as it is
    // now, past the kiosk's cache. A request without a result also gives null, just like an item
    // missing from the page.
    const std::optional<Json> page = awaitTask(KioskApi::get(
        QStringLiteral("menu/category-items"),
        {{QStringLiteral("order_type"), QString::number(orderType)}, {QStringLiteral("category_id"), QStringLiteral("11")}}));
    if (!page)
        return nullptr;
    for (const Json& item : (*page)["items"]) {
        if (item["id"] == 101)
            return item;
    }
    return nullptr;
}

// The item as the kiosk's own cached takeaway menu lists it (in any category), or null.
Json cachedOnTheMenu(int id)
{
    const MenuCacheService* cache = MenuCacheService::instance();
    // Cache keys join the order type and the category id: "cat_1_11" is category 11 of the
    // takeaway menu, and cutting off the prefix leaves "11" for the lookup.
    const QString prefix = QStringLiteral("cat_1_");
    for (const QString& key : cache->keys()) {
        if (!key.startsWith(prefix))
            continue;
        const MenuCacheService::CategoryPage page = cache->getCategory(1, Json(key.mid(prefix.size()).toStdString()));
        // The defaults let a page without items, or an item without an id, simply count as no
        // match.
        for (const Json& item : page->value("items", Json::array())) {
            if (item.value("id", Json()) == id)
                return item;
        }
    }
    return nullptr;
}

}  // namespace

// The item management state and its price editor against the fake backend, whose menu shows what
// staff change.
class TestItemManagementScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    // Requests come in the order they were sent, so last() is the newest one.
    QList<FakeHttpRequest> asked(const char* endpoint) const
    {
        return kiosk.backend->requestsTo(QString::fromLatin1(endpoint));
    }

    // Waits with the event loop running until neither the first load nor a further page is under
    // way. It returns false on a timeout, so callers wrap it in QVERIFY.
    static bool settled(const ItemManagementScreenState& state)
    {
        return QTest::qWaitFor([&state] { return !state.loading() && !state.loadingMore(); });
    }

    // Builds a minimal item with id 7; the given fields are merged over it and win when a key is
    // in both.
    static Json item(const Json& fields)
    {
        Json item = {{"id", 7}, {"name", "Test"}};
        item.update(fields);
        return item;
    }

private slots:
    // Qt Test runs this before every test function and every data row, and cleanup() after each,
    // also when the test failed.
    void init()
    {
        kiosk.start();
        kiosk.enrol();
    }

    void cleanup() { kiosk.finish(); }

    void isActive_data()
    {
        QTest::addColumn<Json>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("number 1") << Json(1) << true;
        QTest::newRow("text 1") << Json("1") << true;
        QTest::newRow("true") << Json(true) << true;
        QTest::newRow("number 0") << Json(0) << false;
        QTest::newRow("false") << Json(false) << false;
        // Only 1, "1" and true count as switched on; any other word, even this one, reads as off.
        QTest::newRow("text active") << Json("active") << false;
        QTest::newRow("null") << Json() << false;
    }

    void isActive()
    {
        QFETCH(Json, status);
        QFETCH(bool, active);
        QCOMPARE(ItemManagementScreenState::isActive(item({{"status", status}})), active);
    }

    void priceLine_data()
    {
        QTest::addColumn<Json>("prices");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << Json({{"kiosk_takeaway_price", 7.5}, {"kiosk_dine_in_price", 8}})
                              << "Takeaway: £7.50  •  Dine-in: £8.00";
        // Zero and negative prices count as not set and leave their part out of the line,
        // separator included.
        QTest::newRow("dine-in alone") << Json({{"kiosk_takeaway_price", 0}, {"kiosk_dine_in_price", 8}}) << "Dine-in: £8.00";
        QTest::newRow("none set") << Json({{"kiosk_takeaway_price", -1}}) << "No price set";
        // The list line accepts only JSON numbers, unlike the editor, which also opens a price
        // kept as text.
        QTest::newRow("not numbers") << Json({{"kiosk_takeaway_price", "7.50"}}) << "No price set";
    }

    void priceLine()
    {
        QFETCH(Json, prices);
        QFETCH(QString, line);
        QCOMPARE(ItemManagementScreenState::priceLine(item(prices), QStringLiteral("£")), line);
    }

    void requestParameters()
    {
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        QCOMPARE(state.items()->rowCount(), ItemManagementScreenState::pageSize);
        // Compared unsorted: the bare request has its limit first and its page second. Empty
        // filters are left out, not sent as blank values.
        QCOMPARE(asked("control-panel/items").last().query, (Query{{"limit", "30"}, {"page", "1"}}));

        // The blanks around the word are trimmed, so only "pizza" reaches the backend.
        state.searchController()->setText(QStringLiteral("  pizza  "));
        state.applySearch();
        QVERIFY(settled(state));
        QCOMPARE(sorted(asked("control-panel/items").last().query), (Query{{"limit", "30"}, {"page", "1"}, {"search", "pizza"}}));

        // Choosing a status sends a request by itself and keeps the search; the text in the search
        // field waits for applySearch().
        state.chooseStatus(QStringLiteral("0"));
        QVERIFY(settled(state));
        QCOMPARE(sorted(asked("control-panel/items").last().query),
                 (Query{{"limit", "30"}, {"page", "1"}, {"search", "pizza"}, {"status", "0"}}));
        QVERIFY(!state.hasItems());

        // Text made only of blanks counts as no search, and an empty status as no filter, so both
        // parameters disappear again.
        state.searchController()->setText(QStringLiteral("   "));
        state.chooseStatus(QString());
        state.applySearch();
        QVERIFY(settled(state));
        QCOMPARE(sorted(asked("control-panel/items").last().query), (Query{{"limit", "30"}, {"page", "1"}}));
        // The next page is added below the first instead of replacing it, so 30 rows become 60.
        state.loadMore();
        QVERIFY(settled(state));
        QCOMPARE(sorted(asked("control-panel/items").last().query), (Query{{"limit", "30"}, {"page", "2"}}));
        QCOMPARE(state.items()->rowCount(), 2 * ItemManagementScreenState::pageSize);
    }

    // Several switches run at once, each row with its own spinner; a second tap sends nothing.
    void switchesRunConcurrently()
    {
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        // Holds back the next two switch requests by 300 ms, so both are still under way while the
        // rows are checked below.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/item-toggle")),
                                            FakeFault::delayed(std::chrono::milliseconds(300)), 2);
        state.toggleStatus(0);
        state.toggleStatus(1);
        // Row 0 is still waiting for its answer, so this tap is swallowed; that is why two
        // requests are counted below, not three.
        state.toggleStatus(0);
        QVERIFY(rowOf(state, 0).value("toggling").toBool());
        QVERIFY(rowOf(state, 1).value("toggling").toBool());
        QVERIFY(!rowOf(state, 2).value("toggling").toBool());
        QVERIFY(rowOf(state, 0).value("active").toBool());  // nothing moves before the backend took it

        QTRY_VERIFY(!rowOf(state, 0).value("toggling").toBool() && !rowOf(state, 1).value("toggling").toBool());
        const QList<FakeHttpRequest> sent = asked("control-panel/item-toggle");
        QCOMPARE(sent.size(), 2);
        // The request carries the wanted new state, not a plain "flip": both items were on, so
        // enabled is false.
        COMPARE_JSON(sent[0].json, Json({{"item_id", 101}, {"enabled", false}}));
        COMPARE_JSON(sent[1].json, Json({{"item_id", 102}, {"enabled", false}}));
        QVERIFY(!rowOf(state, 0).value("active").toBool());
        QVERIFY(!rowOf(state, 1).value("active").toBool());
        // The stored item changes along with the displayed row, and its status is kept as a
        // number.
        COMPARE_JSON(state.itemList()[0]["status"], Json(0));
    }

    void anItemSwitchedOffLeavesTheMenu()
    {
        // Makes sure the item is on the menu to begin with; otherwise its absence after the switch
        // would prove nothing.
        QVERIFY(!margheritaOnTheMenu(1).is_null());
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        state.toggleStatus(0);
        QTRY_VERIFY(!rowOf(state, 0).value("active").toBool());
        QVERIFY(margheritaOnTheMenu(1).is_null());

        state.toggleStatus(0);
        QTRY_VERIFY(rowOf(state, 0).value("active").toBool());
        QVERIFY(!margheritaOnTheMenu(1).is_null());
    }

    void aChangeMadeHereReachesTheKiosksOwnMenuAtOnce_data()
    {
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("switched off") << true;
        QTest::newRow("re-priced") << false;
    }

    // The kiosk's menu cache never serves the item as it was once the backend took the change: its
    // pages go at once and are fetched again.
    void aChangeMadeHereReachesTheKiosksOwnMenuAtOnce()
    {
        QFETCH(bool, switchOff);
        MenuCacheService* cache = MenuCacheService::instance();
        // Fills the cache first, so that there is an old copy at 7.99 that could wrongly survive
        // the change.
        awaitTask(cache->_fetchAll());
        COMPARE_JSON(cachedOnTheMenu(101).value("price", Json()), Json(7.99));
        // Created after the fill and before the change, so the single signal expected later can
        // only come from the change.
        QSignalSpy changedHere(cache, &MenuCacheService::changedHere);
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        const int row = rowOfId(state, "101");
        // While pages are being fetched again, a re-priced item may be missing or already cost
        // 8.49, but never 7.99. The null check comes first because value() needs an object.
        const auto asChanged = [switchOff](const Json& cached) {
            return switchOff ? cached.is_null() : (cached.is_null() || cached.value("price", Json()) == Json(8.49));
        };

        if (switchOff) {
            state.toggleStatus(row);
            QTRY_VERIFY(!rowOf(state, row).value("active").toBool());
        } else {
            KioskPriceEditorState editor;
            editor.setScreen(&state);
            editor.setItemId(QStringLiteral("101"));
            // "7.99" has four characters, so four backspaces empty the field before the new price
            // is typed.
            for (int n = 0; n < 4; ++n)
                editor.key(QStringLiteral("backspace"));
            for (const QChar key : QStringLiteral("8.49"))
                editor.key(key);
            editor.save();
            QTRY_COMPARE(state.toastText(), QStringLiteral("Price updated successfully."));
        }
        QCOMPARE(changedHere.size(), 1);
        // Checked right after the success shows, without waiting for the new fetch to finish: the
        // old copy must already be gone.
        QVERIFY(asChanged(cachedOnTheMenu(101)));

        // Fetching the whole menu again may outlast the default wait of the QTRY macros, hence the
        // longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(!cache->isFetching(), 30000);
        QVERIFY(cache->isReady());
        const Json cached = cachedOnTheMenu(101);
        // With the cache complete again, a missing item is no longer accepted for the new price;
        // it must be there at 8.49.
        QVERIFY(switchOff ? cached.is_null() : cached.value("price", Json()) == Json(8.49));
    }

    void aFailedSwitchKeepsTheState()
    {
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        // Refuses only the next switch request; the backend's message has to turn up at the end of
        // the toast.
        kiosk.backend->failNext(QStringLiteral("control-panel/item-toggle"), 422, QStringLiteral("Item is locked."));
        state.toggleStatus(0);
        QTRY_VERIFY(!rowOf(state, 0).value("toggling").toBool());
        QVERIFY(rowOf(state, 0).value("active").toBool());
        QVERIFY(state.toastIsError());
        QCOMPARE(state.toastText(), QStringLiteral("Failed to update status: Item is locked."));
    }

    void keypad_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("opens with two decimals") << 12.5 << QStringList{} << "12.50";
        QTest::newRow("no third decimal") << 12.5 << QStringList{"5"} << "12.50";
        // "12.50" loses its last digit and becomes "12.5", which leaves room for one more decimal.
        QTest::newRow("backspace then a digit") << 12.5 << QStringList{"backspace", "5"} << "12.55";
        QTest::newRow("a point on empty") << 0.0 << QStringList{"."} << "0.";
        QTest::newRow("a second point does nothing") << 0.0 << QStringList{".", "5", "."} << "0.5";
        // A stored price of zero or less opens as an empty field, and deleting from an empty field
        // does nothing.
        QTest::newRow("backspace on empty") << -3.0 << QStringList{"backspace"} << "";
        QTest::newRow("digits have no limit before the point") << 0.0 << QStringList{"1", "2", "3", "4", "5"} << "12345";
        QTest::newRow("backspace down to empty") << 1.0 << QStringList{"backspace", "backspace", "backspace", "backspace", "backspace"} << "";
    }

    void keypad()
    {
        QFETCH(double, stored);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        KioskPriceEditorState editor;
        editor.open(item({{"kiosk_takeaway_price", stored}}));
        for (const QString& key : keys)
            editor.key(key);
        QCOMPARE(editor.texts().at(0), text);
        // Typing never moves the focus; the first field, the takeaway price, has it from the
        // start.
        QCOMPARE(editor.focusedField(), 0);
    }

    void storedPriceOpens_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("a number") << Json(4.5) << "4.50";
        QTest::newRow("a number sent as text") << Json("4.50") << "4.50";
        QTest::newRow("text with blanks and one decimal") << Json(" 4.5 ") << "4.50";
        QTest::newRow("text 0") << Json("0") << "";
        QTest::newRow("text that is no number") << Json("N/A") << "";
        // Number parsers may accept "inf", but it is no price, so the field opens empty.
        QTest::newRow("text infinity") << Json("inf") << "";
        QTest::newRow("true") << Json(true) << "";
    }

    void storedPriceOpens()
    {
        QFETCH(Json, stored);
        QFETCH(QString, text);
        KioskPriceEditorState editor;
        editor.open(item({{"kiosk_dine_in_price", stored}}));
        // Position 1 in the texts is the dine-in price; position 0 is the takeaway price.
        QCOMPARE(editor.texts().at(1), text);
    }

    // Prices the backend keeps as text open as prices, and saving one other price leaves them as
    // they are: a price nobody touched is never sent, so never wiped.
    void aTextPriceIsNeverWipedBySavingAnother()
    {
        // Must come before the state is built, because building it sends the list request that
        // this answer is for.
        kiosk.answerNext(QStringLiteral("control-panel/items"), 200,
                         R"({"success":true,"data":{"items":[{"id":101,"name":"Margherita","status":1,)"
                         R"("kiosk_takeaway_price":"4.50","kiosk_dine_in_price":"5","zelmo_price":"N/A"}],"has_more":false}})");
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        KioskPriceEditorState editor;
        editor.setScreen(&state);
        editor.setItemId(QStringLiteral("101"));
        QCOMPARE(editor.texts(), (QStringList{"4.50", "5.00", "", "", "", "", ""}));
        editor.focus(1);
        // "5.00" becomes "5." after two backspaces, and the 5 makes it "5.5".
        for (const char* key : {"backspace", "backspace", "5"})
            editor.key(QString::fromLatin1(key));
        editor.save();
        QTRY_COMPARE(state.toastText(), QStringLiteral("Price updated successfully."));

        const QList<FakeHttpRequest> sent = asked("control-panel/item-price");
        QCOMPARE(sent.size(), 1);
        COMPARE_JSON(sent[0].json, Json({{"item_id", 101}, {"kiosk_dine_in_price", 5.5}}));
        const Json row = state.item(QStringLiteral("101"));
        // Prices that were not sent keep their stored form, here text, while the edited one is now
        // a number.
        COMPARE_JSON(row["kiosk_takeaway_price"], Json("4.50"));
        COMPARE_JSON(row["kiosk_dine_in_price"], Json(5.5));
        COMPARE_JSON(row["zelmo_price"], Json("N/A"));
    }

    void requiredPricesAreAboveZero()
    {
        KioskPriceEditorState editor;
        editor.open(item({{"kiosk_takeaway_price", 5}}));
        // A refused body() gives no value, sets the error and moves the focus to the missing
        // price, so the keys below land in the dine-in field.
        QVERIFY(!editor.body());
        QCOMPARE(editor.errorText(), QStringLiteral("Enter a Kiosk Dine-in price above 0."));
        QCOMPARE(editor.focusedField(), 1);
        editor.key(QStringLiteral("0"));
        editor.key(QStringLiteral("."));
        // "0." is still zero, so it is refused just like an empty field; only the 5 makes it 0.5.
        QVERIFY(!editor.body());
        editor.key(QStringLiteral("5"));
        const std::optional<Json> body = editor.body();
        QVERIFY(body);
        QVERIFY(editor.errorText().isEmpty());
        // Only the price typed: the item's own takeaway price and the prices it does not have stay away.
        COMPARE_JSON(*body, Json({{"item_id", 7}, {"kiosk_dine_in_price", 0.5}}));
    }

    void aClearedPriceIsSentAsZero()
    {
        KioskPriceEditorState editor;
        editor.open(item({{"kiosk_takeaway_price", 5}, {"kiosk_dine_in_price", 6}, {"kiosk_strike_price", 7}, {"zelmo_price", nullptr}}));
        // Field 3 is the strike price. It opens as "7.00", so four backspaces clear it.
        editor.focus(3);
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("backspace"));
        // Clearing a price that was set sends 0, whereas the null price was empty from the start
        // and is left out. The takeaway and dine-in prices are set and untouched, so they pass the
        // check without being sent.
        COMPARE_JSON(*editor.body(), Json({{"item_id", 7}, {"kiosk_strike_price", 0.0}}));
    }

    // A saved price reaches the backend, the row and the customer's menu.
    void aSavedPriceShowsInTheRowAndTheMenu()
    {
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        KioskPriceEditorState editor;
        editor.setScreen(&state);
        editor.setItemId(QStringLiteral("101"));
        QCOMPARE(editor.itemName(), QStringLiteral("Margherita"));
        QCOMPARE(editor.texts().at(0), QStringLiteral("7.99"));
        // "7.99" shrinks to "7." and grows to "7.49"; in the next field a single digit is
        // replaced, ending at 7.95.
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("4"));
        editor.key(QStringLiteral("9"));
        editor.focus(1);
        editor.key(QStringLiteral("backspace"));
        editor.key(QStringLiteral("5"));
        editor.save();
        // The saving flag is set within save() itself, before any answer can arrive.
        QVERIFY(editor.saving());
        QTRY_COMPARE(state.toastText(), QStringLiteral("Price updated successfully."));
        QVERIFY(!state.toastIsError());

        const QList<FakeHttpRequest> sent = asked("control-panel/item-price");
        QCOMPARE(sent.size(), 1);
        // The two prices typed; the item's stored 0 and the prices it does not have are not sent.
        COMPARE_JSON(sent[0].json, Json({{"item_id", 101}, {"kiosk_takeaway_price", 7.49}, {"kiosk_dine_in_price", 7.95}}));
        QCOMPARE(rowOf(state, rowOfId(state, "101")).value("priceLine").toString(), QStringLiteral("Takeaway: £7.49  •  Dine-in: £7.95"));
        // Each order type has its own price: menu 1 shows the takeaway price and menu 2 the
        // dine-in price.
        COMPARE_JSON(margheritaOnTheMenu(1)["price"], Json(7.49));
        COMPARE_JSON(margheritaOnTheMenu(2)["price"], Json(7.95));
        // A price the item never had must not appear in its row after saving others.
        QVERIFY(!state.item(QStringLiteral("101")).contains("zelmo_price"));
    }

    void aRefusedSaveKeepsTheSheet()
    {
        ItemManagementScreenState state;
        QVERIFY(settled(state));
        kiosk.backend->failNext(QStringLiteral("control-panel/item-price"), 422, QStringLiteral("Prices are locked."));
        KioskPriceEditorState editor;
        editor.setScreen(&state);
        editor.setItemId(QStringLiteral("101"));
        // Nothing was typed, yet the save still goes to the backend, as the refusal shown in the
        // toast proves.
        editor.save();
        QTRY_VERIFY(!editor.saving());
        QCOMPARE(state.toastText(), QStringLiteral("Failed to save price: Prices are locked."));
        QVERIFY(state.toastIsError());
        // The editor keeps its texts after a refusal, so the save can be tried again without
        // typing the prices anew.
        QCOMPARE(editor.texts().at(0), QStringLiteral("7.99"));
    }

    void theToastGoesAfterThreeSeconds()
    {
        ItemManagementScreenState state;
        state.showToast(QStringLiteral("Done"));
        QVERIFY(state.toastShown());
        // The macro's default wait of five seconds is longer than the toast's display time, so no
        // timeout is given.
        QTRY_VERIFY(!state.toastShown());
    }
};

// The moc include must stay below the class, since the generated code needs its full definition.
QTEST_MAIN(TestItemManagementScreen)
#include "tst_item_management_screen.moc"

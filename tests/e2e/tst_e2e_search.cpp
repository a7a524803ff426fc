#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "item_tree.h"

#include <QTest>

#include <functional>

namespace {

const QString kDevice = QStringLiteral("E2E-SEARCH-DEVICE");

bool typeOnKeyboard(KioskHarness& kiosk, const QString& text)
{
    for (const QChar letter : text) {
        if (!kiosk.tap(QStringLiteral("key:") + letter))
            return false;
    }
    return true;
}

// Types the word as a quick customer does: every key well within the search's pause, so one search
// goes for the whole word.
bool typeInOneGo(KioskHarness& kiosk, const QString& text)
{
    QList<QQuickItem*> keys;
    for (const QChar letter : text) {
        QQuickItem* key = kiosk.waitFor(QStringLiteral("key:") + letter);
        if (!key)
            return false;
        keys.append(key);
    }
    if (!kiosk.waitForFrame())
        return false;
    for (QQuickItem* key : keys)
        kiosk.tap(key);
    return true;
}

QString shownText(QQuickItem* under, const QString& objectName)
{
    QQuickItem* text = item_tree::visibleItem(under, objectName);
    return text ? text->property("text").toString() : QString();
}

// Waits until the grid's title reads the text: a category's name, or a search's count of results.
bool titled(KioskHarness& kiosk, const std::function<bool(const QString&)>& reads)
{
    QQuickItem* title = kiosk.find(QStringLiteral("menuCategoryTitle"));
    return title && kiosk.waitUntil([&] { return reads(title->property("text").toString()); });
}

bool titled(KioskHarness& kiosk, const QString& text)
{
    return titled(kiosk, [&](const QString& shown) { return shown == text; });
}

// Waits until the grid shows the results of this query.
bool searchedFor(KioskHarness& kiosk, const QString& query)
{
    return titled(kiosk, [&](const QString& shown) { return shown.endsWith("for \"" + query + '"'); });
}

// The keyboard's return key, and the keyboard gone.
bool closeKeyboard(KioskHarness& kiosk)
{
    return kiosk.tap(QStringLiteral("key:RETURN"))
           && kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("menuSearchKeyboard")); });
}

// The name of the product whose sheet is open: the options sheet's title, reached past the meal
// question when the product asks it first.
QString openedProductName(KioskHarness& kiosk)
{
    if (!kiosk.waitUntil([&] { return kiosk.find(QStringLiteral("optionsTitle")) || kiosk.find(QStringLiteral("mealQuestionSheet")); }))
        return {};
    if (kiosk.find(QStringLiteral("mealQuestionSheet"))) {
        if (!kiosk.tap(QStringLiteral("mealQuestionWithoutMeal")) || !kiosk.waitFor(QStringLiteral("optionsTitle")))
            return {};
    }
    return kiosk.find(QStringLiteral("optionsTitle"))->property("text").toString();
}

// Every card the grid shows in full: the name it draws, and a tap on it opens that product's sheet.
// Returns the names it checked, or an empty list (with the failure printed) when a card lies.
QStringList checkEveryShownCard(KioskHarness& kiosk)
{
    if (!kiosk.waitUntilStill(QStringLiteral("menuProductGrid")))
        return {};
    QQuickItem* grid = kiosk.find(QStringLiteral("menuProductGrid"));
    const int depth = kiosk.routeDepth();
    QStringList checked;
    for (int index = 0; index < grid->property("count").toInt(); ++index) {
        QQuickItem* cell = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, cell), Q_ARG(int, index));
        if (!cell)
            continue;
        const QRectF inGrid = cell->mapRectToItem(grid, QRectF(0, 0, cell->width(), cell->height()));
        if (inGrid.top() < 0 || inGrid.bottom() > grid->height())
            continue;
        const QString drawn = shownText(cell, QStringLiteral("productName"));
        if (drawn.isEmpty())
            continue;
        kiosk.tap(item_tree::visibleItem(cell, QStringLiteral("productName")));
        const QString opened = openedProductName(kiosk);
        if (opened != drawn) {
            qWarning().noquote() << "card" << index << "draws" << drawn << "but opens" << opened;
            return {};
        }
        checked.append(drawn);
        QMetaObject::invokeMethod(kiosk.singleton(QStringLiteral("Navigator")), "pop");
        if (!kiosk.waitUntil([&] { return kiosk.routeDepth() == depth; }))
            return {};
    }
    return checked;
}

}  // namespace

// The menu's search on the demo shop: typed on the kiosk's keyboard, the results in the product
// grid, a result opening its product sheet, and the empty search.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsProductsAndOpensOne()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(kiosk.waitFor(QStringLiteral("menuSearchKeyboard")));
        QVERIFY(typeOnKeyboard(kiosk, QStringLiteral("wings")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("wings")));
        QCOMPARE(backend->requestsTo(QStringLiteral("menu/search")).size(), 1);
        kiosk.screenshot(QStringLiteral("menu_search_results"));

        QVERIFY(closeKeyboard(kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("product:Buffalo Wings")));
        QVERIFY(kiosk.waitUntil([&] {
            return kiosk.find(QStringLiteral("productOptionsSheet")) || kiosk.find(QStringLiteral("mealQuestionSheet"));
        }));
    }

    // A category's name finds its products, whose own names do not hold it.
    void findsTheProductsOfACategoryByItsName()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeInOneGo(kiosk, QStringLiteral("pizza")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("pizza")));
        QVERIFY(closeKeyboard(kiosk));
        QVERIFY(kiosk.waitFor(QStringLiteral("product:Margherita")));
        kiosk.screenshot(QStringLiteral("menu_search_by_category"));
    }

    void showsTheEmptySearch()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeOnKeyboard(kiosk, QStringLiteral("zzq")));
        QVERIFY(kiosk.waitFor(QStringLiteral("menuSearchEmpty")));
        kiosk.screenshot(QStringLiteral("menu_search_empty"));

        QVERIFY(kiosk.tap(QStringLiteral("menuSearchClear")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("menuSearchEmpty")); }));
        QVERIFY(kiosk.waitFor(QStringLiteral("menuProductGrid")));
    }

    // The grid reuses its cards between the category's products and the search's results: after
    // every change of mode each card still shows the product that a tap on it opens.
    void everyCardOpensTheProductItShows()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        const auto showCategory = [&](const QString& name) {
            return kiosk.tap(QStringLiteral("category:") + name) && titled(kiosk, name)
                   && kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("menuNoItems")); });
        };
        QVERIFY(titled(kiosk, QStringLiteral("Pizzas")));
        QVERIFY(showCategory(QStringLiteral("Burgers")));

        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeInOneGo(kiosk, QStringLiteral("cola")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("cola")));
        QCOMPARE(backend->requestsTo(QStringLiteral("menu/search")).size(), 1);
        QVERIFY(closeKeyboard(kiosk));
        kiosk.screenshot(QStringLiteral("menu_search_grid"));
        QStringList cards = checkEveryShownCard(kiosk);
        QVERIFY(!cards.isEmpty());
        QVERIFY2(cards.filter(QStringLiteral("cola"), Qt::CaseInsensitive).size() == cards.size(), qPrintable(cards.join(", ")));

        QVERIFY(kiosk.tap(QStringLiteral("menuSearchClear")));
        QVERIFY(titled(kiosk, QStringLiteral("Burgers")));
        QCOMPARE(shownText(kiosk.find(QStringLiteral("menuSearchField")), QStringLiteral("menuSearchText")), QString());
        kiosk.screenshot(QStringLiteral("menu_search_cleared"));
        QVERIFY(!checkEveryShownCard(kiosk).isEmpty());

        QVERIFY(showCategory(QStringLiteral("Meal Deals")));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeInOneGo(kiosk, QStringLiteral("wing")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("wing")));
        QVERIFY(closeKeyboard(kiosk));
        kiosk.screenshot(QStringLiteral("menu_search_few_results"));
        cards = checkEveryShownCard(kiosk);
        QVERIFY(!cards.isEmpty());

        QVERIFY(kiosk.tap(QStringLiteral("menuSearchClear")));
        QVERIFY(titled(kiosk, QStringLiteral("Meal Deals")));
        kiosk.screenshot(QStringLiteral("menu_search_cleared_few"));
        QVERIFY(!checkEveryShownCard(kiosk).isEmpty());
        QVERIFY(showCategory(QStringLiteral("Pizzas")));
        kiosk.screenshot(QStringLiteral("menu_category_after_search"));
        QVERIFY(!checkEveryShownCard(kiosk).isEmpty());
    }

    // The keyboard's backspace edits the search: a letter less searches again, and the last one gone
    // shows the category again; after each, every card opens the product it shows.
    void backspaceEditsAndEndsTheSearch()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QQuickItem* field = kiosk.find(QStringLiteral("menuSearchField"));
        QVERIFY(kiosk.tap(QStringLiteral("category:Burgers")));
        QVERIFY(titled(kiosk, QStringLiteral("Burgers")));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeInOneGo(kiosk, QStringLiteral("wings")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("wings")));

        QVERIFY(kiosk.tap(QStringLiteral("key:BACKSPACE")));
        QVERIFY(searchedFor(kiosk, QStringLiteral("wing")));
        QCOMPARE(shownText(field, QStringLiteral("menuSearchText")), QStringLiteral("wing"));
        kiosk.screenshot(QStringLiteral("menu_search_backspaced"));
        QVERIFY(closeKeyboard(kiosk));
        QVERIFY(!checkEveryShownCard(kiosk).isEmpty());

        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        for (int letter = 0; letter < 4; ++letter)
            QVERIFY(kiosk.tap(QStringLiteral("key:BACKSPACE")));
        QVERIFY(titled(kiosk, QStringLiteral("Burgers")));
        QCOMPARE(shownText(field, QStringLiteral("menuSearchText")), QString());
        kiosk.screenshot(QStringLiteral("menu_search_backspaced_away"));
        QVERIFY(closeKeyboard(kiosk));
        QVERIFY(!checkEveryShownCard(kiosk).isEmpty());
    }

    // Leaving search mode, by the cross or by a category, empties the field it was typed in.
    void leavingSearchEmptiesTheField_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("the clear cross") << QStringLiteral("menuSearchClear");
        QTest::newRow("a category") << QStringLiteral("category:Burgers");
    }

    void leavingSearchEmptiesTheField()
    {
        QFETCH(QString, leaveBy);
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QQuickItem* field = kiosk.find(QStringLiteral("menuSearchField"));
        QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeOnKeyboard(kiosk, QStringLiteral("fries")));
        QVERIFY(kiosk.waitUntil([&] { return shownText(field, QStringLiteral("menuSearchText")) == QStringLiteral("fries"); }));

        QVERIFY(kiosk.tap(leaveBy));
        QVERIFY(kiosk.waitUntil([&] { return shownText(field, QStringLiteral("menuSearchText")).isEmpty(); }));
        if (!kiosk.find(QStringLiteral("menuSearchKeyboard")))
            QVERIFY(kiosk.tap(QStringLiteral("menuSearchField")));
        QVERIFY(typeOnKeyboard(kiosk, QStringLiteral("c")));
        QVERIFY(kiosk.waitUntil([&] { return shownText(field, QStringLiteral("menuSearchText")) == QStringLiteral("c"); }));
    }
};

KIOSK_E2E_MAIN(TestSearch)
#include "tst_e2e_search.moc"

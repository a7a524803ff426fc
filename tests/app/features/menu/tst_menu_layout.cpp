/*
 * Table-driven and signal-counting tests for the value logic behind the menu's grid and sidebar:
 * sizes for a width, fallback icons for category names, picture addresses, and the two list
 * models. The rows of each _data() function feed the test of the same name, one run per row. The
 * model tests build short lists from JSON with the helpers below and apply them again with small
 * changes. Spies on the model signals then show whether a view would have kept its rows or started
 * afresh.
 */
#include "ordering/menu_product.h"
#include "features/menu/takeaway_menu_screen_metrics.h"
#include "features/menu/takeaway_menu_screen_models.h"
#include "core/backend/kiosk_api.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Goes through fromApiJson rather than filling fields, so the models get products parsed the way
// an API answer is.
MenuProductPtr product(int id, const QString& name, double price = 2.5)
{
    return MenuProduct::fromApiJson({{"id", id}, {"name", name.toStdString()}, {"price", price}});
}

// The id goes into the name, so a check on NameRole alone tells which product sits in a row.
QList<MenuProductPtr> products(std::initializer_list<int> ids)
{
    QList<MenuProductPtr> list;
    for (int id : ids)
        list.append(product(id, QStringLiteral("Product %1").arg(id)));
    return list;
}

// Reads the rows through data(), as a view does, so the placeholder rows of a loading page are
// listed along with the products.
QStringList kinds(const TakeawayMenuProductModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), TakeawayMenuProductModel::KindRole).toString());
    return result;
}

}  // namespace

class TestMenuLayout : public QObject
{
    Q_OBJECT

private slots:
    // In these rows the card height is the card width plus 185, and the widths come from what the
    // sidebar leaves. At 1080 that is 1080 - 175 = 905, less 56, over 3 columns = 283. At 600 it
    // is 600 - 100 = 500, less 44, over 2 columns = 228. The switch between strip and sidebar
    // falls between 599 and 600.
    void sizesFollowTheWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<double>("sidebar");
        QTest::addColumn<double>("strip");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        QTest::addColumn<double>("cardHeight");
        QTest::newRow("599: the strip and two columns") << 599.0 << true << 0.0 << 72.0 << 2 << 277.5 << 462.5;
        QTest::newRow("600: the sidebar and two columns") << 600.0 << false << 100.0 << 0.0 << 2 << 228.0 << 413.0;
        QTest::newRow("1080: five columns held to three") << 1080.0 << false << 175.0 << 0.0 << 3 << 283.0 << 468.0;
        QTest::newRow("1920 landscape") << 1920.0 << false << 175.0 << 0.0 << 3 << 563.0 << 748.0;
        QTest::newRow("360: the strip pictures keep their floor") << 360.0 << true << 0.0 << 50.4 << 2 << 158.0 << 343.0;
        QTest::newRow("320: smallest strip picture") << 320.0 << true << 0.0 << 48.0 << 2 << 138.0 << 323.0;
    }

    // QCOMPARE on doubles allows a tiny relative rounding error, which 50.4 needs. An expected 0.0
    // gets no such allowance: an unused sidebar or strip has to be exactly zero.
    void sizesFollowTheWidth()
    {
        QFETCH(double, width);
        QFETCH(bool, narrow);
        QFETCH(double, sidebar);
        QFETCH(double, strip);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        QFETCH(double, cardHeight);
        const MenuLayoutSizes sizes = MenuLayoutSizes::forWidth(width);
        QCOMPARE(sizes.narrow, narrow);
        QCOMPARE(sizes.sidebarWidth, sidebar);
        QCOMPARE(sizes.stripPicture, strip);
        QCOMPARE(sizes.columns, columns);
        QCOMPARE(sizes.cardWidth, cardWidth);
        QCOMPARE(sizes.cardHeight, cardHeight);
    }

    void metricsFollowTheView()
    {
        TakeawayMenuMetrics metrics;
        QSignalSpy changed(&metrics, &TakeawayMenuMetrics::changed);
        metrics.setWidth(1080);
        // The same width again must stay silent: the spy counts one signal for the two calls, so
        // bindings are not evaluated again for nothing.
        metrics.setWidth(1080);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(metrics.columns(), 3);
        QCOMPARE(metrics.cardWidth(), 283.0);
    }

    // Several names hold two keywords, and these rows fix which one wins. "Meal Deals and Drinks"
    // could be a deal or a drink and must give fastFood, so reordering the checks in iconFor can
    // break a row. A name with no known word, or an empty one, gives menu.
    void categoryFallbackIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("meal deals and drinks: deal wins") << "Meal Deals and Drinks" << "fastFood";
        QTest::newRow("new pizzas: new wins over pizza") << "New Pizzas" << "newBadge";
        QTest::newRow("sides") << "Sides" << "plate";
        QTest::newRow("best sellers") << "Best Sellers" << "award";
        QTest::newRow("pizzas in capitals") << "PIZZAS" << "pizza";
        QTest::newRow("cold drinks") << "Cold Drinks" << "drink";
        QTest::newRow("burgers") << "Burgers" << "burger";
        QTest::newRow("loyalty") << "Loyalty Rewards" << "star";
        QTest::newRow("anything else") << "Desserts" << "menu";
        QTest::newRow("no name") << "" << "menu";
    }

    void categoryFallbackIcon()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(TakeawayMenuCategoryModel::iconFor(name), icon);
    }

    void pictureUrls_data()
    {
        // Set here because QTest calls the data function before it runs any of the rows. The
        // variable stays set for the rest of the process.
        qputenv("KIOSK_BACKEND_URL", "https://backend.example");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("relative path") << "storage/a.jpg" << "https://backend.example/kiosk/storage/a.jpg";
        QTest::newRow("leading slashes are dropped") << "//storage/a.jpg" << "https://backend.example/kiosk/storage/a.jpg";
        QTest::newRow("full address with blanks is trimmed") << "  https://cdn.example/a.jpg " << "https://cdn.example/a.jpg";
        QTest::newRow("plain http stays") << "http://cdn.example/a.jpg" << "http://cdn.example/a.jpg";
        QTest::newRow("blanks give none") << "   " << "";
        QTest::newRow("nothing gives none") << "" << "";
    }

    void pictureUrls()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(KioskApi::resolveMediaUrl(path), url);
    }

    // The spies are never cleared, so each count below is a running total over all the steps
    // before it.
    void reappliedProductsKeepTheirRows()
    {
        TakeawayMenuProductModel model;
        model.setProducts(products({1, 2, 3}));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setProducts(products({1, 2, 3}));
        QCOMPARE(reset.size() + removed.size() + inserted.size(), 0);

        model.setProducts(products({1, 2, 3, 4, 5}));
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries the parent, the first row and the last row. Going from three to
        // five products appends rows 3 to 4 in one signal.
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(inserted[0][2].toInt(), 4);

        model.setProducts(products({1, 3, 5}));
        // Products 2 and 4 sat in rows 1 and 3, which do not touch, so they leave in two separate
        // signals.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), TakeawayMenuProductModel::NameRole).toString(), QStringLiteral("Product 3"));

        // No id is shared with the list before, so there is no row worth keeping and the model
        // resets once.
        model.setProducts(products({7, 8}));
        QCOMPARE(reset.size(), 1);
    }

    // The three extra cells follow the products and are no part of them: a list applied while
    // loading goes in before the spinner, and ending the load takes away just those cells.
    void aLoadingPageAddsASpinnerAndTwoBlankCells()
    {
        TakeawayMenuProductModel model;
        model.setProducts(products({1, 2}));
        model.setLoadingMore(true);
        QCOMPARE(kinds(model), QStringList({"product", "product", "spinner", "blank", "blank"}));
        model.setProducts(products({1, 2, 3}));
        QCOMPARE(kinds(model), QStringList({"product", "product", "product", "spinner", "blank", "blank"}));
        model.setLoadingMore(false);
        QCOMPARE(kinds(model), QStringList({"product", "product", "product"}));
    }

    // The texts are compared by their ends, so the test depends neither on the currency symbol nor
    // on the backend address in the environment. A strike price of 0 and a missing picture both
    // give an empty text, not "0.00" or a bare base address.
    void cardTextsOfAProduct()
    {
        TakeawayMenuProductModel model;
        model.setProducts({MenuProduct::fromApiJson({{"id", 1}, {"name", "Meat Feast"}, {"price", 10.99},
                                                     {"strike_price", 11.99}, {"image", "storage/p.jpg"}}),
                           MenuProduct::fromApiJson({{"id", 2}, {"name", "Cola"}, {"price", 1.5}, {"strike_price", 0}})});
        const auto text = [&model](int row, int role) { return model.data(model.index(row), role).toString(); };
        QVERIFY(text(0, TakeawayMenuProductModel::PriceTextRole).endsWith(QStringLiteral("10.99")));
        QVERIFY(text(0, TakeawayMenuProductModel::StrikePriceTextRole).endsWith(QStringLiteral("11.99")));
        QVERIFY(text(0, TakeawayMenuProductModel::ImageUrlRole).endsWith(QStringLiteral("/kiosk/storage/p.jpg")));
        QCOMPARE(text(1, TakeawayMenuProductModel::StrikePriceTextRole), QString());
        QCOMPARE(text(1, TakeawayMenuProductModel::ImageUrlRole), QString());
    }

    void selectingMarksOnlyTheEntries()
    {
        TakeawayMenuCategoryModel model;
        const QList<TakeawayMenuCategoryModel::Entry> entries = {{"1", "Pizzas", {}, "pizza"}, {"2", "Sides", {}, "plate"}};
        model.setEntries(entries, QStringLiteral("1"));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The same entries with another selected id: both rows change their mark, yet the view
        // gets one dataChanged and no reset, so it can keep its items and scroll position.
        model.setEntries(entries, QStringLiteral("2"));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!model.data(model.index(0), TakeawayMenuCategoryModel::SelectedRole).toBool());
        QVERIFY(model.data(model.index(1), TakeawayMenuCategoryModel::SelectedRole).toBool());
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
QTEST_MAIN(TestMenuLayout)
#include "tst_menu_layout.moc"

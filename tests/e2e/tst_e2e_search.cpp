#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QTest>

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
        QQuickItem* title = kiosk.find(QStringLiteral("menuCategoryTitle"));
        QVERIFY(kiosk.waitUntil([&] { return title->property("text").toString().endsWith(QStringLiteral("for \"wings\"")); }));
        QCOMPARE(backend->requestsTo(QStringLiteral("menu/search")).size(), 1);
        kiosk.screenshot(QStringLiteral("menu_search_results"));

        QVERIFY(kiosk.tap(QStringLiteral("key:RETURN")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("menuSearchKeyboard")); }));
        QVERIFY(kiosk.tap(QStringLiteral("product:Buffalo Wings")));
        QVERIFY(kiosk.waitUntil([&] {
            return kiosk.find(QStringLiteral("productOptionsSheet")) || kiosk.find(QStringLiteral("mealQuestionSheet"));
        }));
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
};

QTEST_MAIN(TestSearch)
#include "tst_e2e_search.moc"

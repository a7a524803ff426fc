#include "await_task.h"
#include "kiosk_time.h"
#include "menu_fixture.h"

#include "core/base/clock.h"
#include "features/menu/menu_search.h"
#include "features/menu/takeaway_menu_screen.h"
#include "ordering/menu_cache_service.h"
#include "ordering/menu_product.h"

#include <QSignalSpy>
#include <QTest>

using namespace menu_fixture;
using namespace std::chrono_literals;

namespace {

QStringList names(const QList<MenuProductPtr>& products)
{
    QStringList result;
    for (const MenuProductPtr& product : products)
        result.append(product->name);
    return result;
}

}  // namespace

// The menu's search against the fake backend: the pause before asking, one request per text at
// rest, the cache, the texts of search mode, and answers that arrive late or not at all.
class TestMenuSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<TakeawayMenuScreenState> m_menu;

    MenuSearch& search() { return *m_menu->search(); }
    QList<FakeHttpRequest> searches() const { return m_backend->fake->requestsTo(QStringLiteral("menu/search")); }
    void type(const QString& text) { search().controller()->setText(text); }
    bool settled() { return QTest::qWaitFor([this] { return !search().isSearching(); }, 20000); }

private slots:
    void initTestCase() { Clock::setTimeScale(10); }

    void init()
    {
        m_backend = std::make_unique<Backend>(shop());
        m_menu = std::make_unique<TakeawayMenuScreenState>();
        m_menu->setOrderType(2);
    }

    void cleanup()
    {
        m_menu.reset();
        m_backend.reset();
    }

    void fastTypingSendsOneRequest()
    {
        // Each key comes before the pause that sends a search has run out, however slowly a loaded
        // machine runs its timers.
        for (const char* text : {"p", "pi", "piz", "pizz", "pizza"})
            type(text);
        QVERIFY(search().active());
        QCOMPARE(search().title(), QStringLiteral("Searching..."));
        QVERIFY(settled());
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().first().queryValue(u"q"), QStringLiteral("pizza"));
        QCOMPARE(searches().first().queryValue(u"order_type"), QStringLiteral("2"));
        // The meal deal comes first, as the backend lists combos before items; the pizzas are found
        // by their category's name.
        QCOMPARE(names(search().results()), (QStringList{"Pizza Night Deal", "Margherita", "Pepperoni"}));
        QCOMPARE(search().title(), QStringLiteral("3 results for \"pizza\""));
    }

    void blanksSendNothing()
    {
        type(QStringLiteral("   "));
        waitKioskTime(600ms);
        QVERIFY(!search().active());
        QVERIFY(searches().isEmpty());
    }

    void aRepeatedQueryComesFromTheCache()
    {
        type(QStringLiteral("er"));
        QVERIFY(settled());
        QCOMPARE(search().title(), QStringLiteral("2 results for \"er\""));
        search().clearOrClose();
        QVERIFY(!search().active());
        QCOMPARE(search().controller()->text(), QString());
        type(QStringLiteral("er"));
        QVERIFY(settled());
        QCOMPARE(search().resultCount(), 2);
        QCOMPARE(searches().size(), 1);
    }

    // After staff changed the menu on this kiosk, the shown search is asked again and the kept
    // answers are gone.
    void aChangeMadeHereAsksAgain()
    {
        type(QStringLiteral("cola"));
        QVERIFY(settled());
        emit MenuCacheService::instance()->changedHere();
        QVERIFY(QTest::qWaitFor([this] { return searches().size() == 2; }, 20000));
        QVERIFY(QTest::qWaitFor([this] { return search().resultCount() == 1; }, 20000));
        search().clearOrClose();
        type(QStringLiteral("cola"));
        QVERIFY(settled());
        QCOMPARE(searches().size(), 2);
    }

    void resultsHideWhatCannotBeOrdered()
    {
        // Napkins cost nothing and are never shown.
        type(QStringLiteral("napkins"));
        QVERIFY(settled());
        QCOMPARE(search().resultCount(), 0);
        QCOMPARE(search().title(), QStringLiteral("No results for \"napkins\""));
    }

    void aStaleAnswerIsNotShown()
    {
        m_backend->fake->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/search")),
                                              FakeFault::delayed(1500ms), 1);
        type(QStringLiteral("cola"));
        waitKioskTime(500ms);
        type(QStringLiteral("lemon"));
        QVERIFY(settled());
        QCOMPARE(names(search().results()), (QStringList{"Lemonade"}));
        // The late answer for "cola" arrives after, and is only kept.
        QTest::qWait(400);
        QCOMPARE(names(search().results()), (QStringList{"Lemonade"}));
    }

    void aFailedSearchIsTriedAgain()
    {
        m_backend->fake->failNext(QStringLiteral("menu/search"), 500, QStringLiteral("Server Error"));
        type(QStringLiteral("cola"));
        QVERIFY(settled());
        QCOMPARE(search().resultCount(), 0);
        type(QStringLiteral("cola "));
        QVERIFY(settled());
        QCOMPARE(names(search().results()), (QStringList{"Cola"}));
        QCOMPARE(searches().size(), 2);
    }

    void theQueryTravelsEncoded()
    {
        type(QStringLiteral("fish & chips + #1"));
        QVERIFY(settled());
        QCOMPARE(searches().first().queryValue(u"q"), QStringLiteral("fish & chips + #1"));
    }

    void choosingACategoryEndsSearchMode()
    {
        type(QStringLiteral("cola"));
        QVERIFY(settled());
        search().openKeyboard();
        // The field shows its controller's text: it hears that the text went.
        QSignalSpy textChanged(search().controller(), &TextEditingController::textChanged);
        search().reset();
        QVERIFY(!search().active());
        QVERIFY(search().showKeyboard());
        QCOMPARE(search().resultCount(), 0);
        QCOMPARE(textChanged.size(), 1);
        QCOMPARE(search().controller()->text(), QString());
    }
};

QTEST_MAIN(TestMenuSearch)
#include "tst_menu_search.moc"

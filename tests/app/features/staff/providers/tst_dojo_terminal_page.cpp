/*
 * Drives the Dojo page's state object directly, with no view, against the fake Dojo server.
 * openPage pushes a route and ties a fresh DojoTerminalPageState to it by route id; the tests then
 * await _load() or call chooseTerminal() and back(), and read the rows, the banner and the flags.
 * The shared watch tells whether that route is still open. Every test runs between init, which
 * starts the servers, and cleanup, which closes the route before they stop.
 */
#include "provider_pages_fixture.h"

#include "features/staff/providers/dojo_terminal_page.h"
#include "features/staff/providers/provider_formats.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

// The Dojo terminal page against the fake Dojo: the list at either address, empty, failed with
// "Retry", the terminal set up now, and the choice handed to the select action while the page stays.
class TestDojoTerminalPage : public QObject
{
    Q_OBJECT

    ProviderPagesKiosk kiosk;
    // The navigator is one object for the whole program, so routes left by one test would still be
    // there in the next; cleanup pops them.
    Navigator* nav = Navigator::instance();
    std::shared_ptr<RouteWatch> watch;
    QCoro::Task<> watching;

    std::unique_ptr<DojoTerminalPageState> openPage(const QVariant& currentTerminal = {},
                                                    const QString& apiKey = ProviderPagesKiosk::kDojoKey)
    {
        watch = std::make_shared<RouteWatch>();
        // A QCoro task runs at once up to its first wait, so the route is already pushed when
        // topRouteId() is read below. Pushing later would tie the state to the route underneath.
        watching = watchRoute(watch, pageRoute(QStringLiteral("DojoTerminalPage.qml"), {}));
        auto state = std::make_unique<DojoTerminalPageState>();
        state->setProperty("routeId", nav->topRouteId());
        state->setProperty("apiKey", apiKey);
        state->setProperty("currentTerminal", currentTerminal);
        return state;
    }

    // Until the flag drops, as a store that takes its time.
    static QCoro::Task<> waitUntilStored(const bool& storing)
    {
        while (storing)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }

    // The first terminal has every field the rows show; the second has only an id and a status,
    // which brings out what a row shows for missing fields.
    static QList<nlohmann::ordered_json> twoTerminals()
    {
        return {{{"terminalId", "tm_1"}, {"id", "id-1"}, {"status", "Available"}, {"properties", {{"tid", "2911"}}},
                 {"name", "Counter"}, {"updatedAt", "2025-03-05T14:07:00"}},
                {{"terminalId", "tm_2"}, {"status", "Offline"}}};
    }

private slots:
    void initTestCase()
    {
        kiosk.initTestCase();
        nav->attach();
    }

    void init()
    {
        // Puts one route at the bottom of the stack, which popToFirst() in cleanup leaves in
        // place.
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/x.qml"))});
        QVERIFY(kiosk.setUp());
    }

    void cleanup()
    {
        nav->popToFirst();
        // Gives the event loop 20 ms so that the popped route's coroutine can finish before the
        // servers are torn down.
        QTestEventLoop::instance().enterLoopMSecs(20);
        kiosk.tearDown();
    }

    // The answers travel as int and are cast back to TerminalsAnswer in the test.
    void terminalsLoadFromEitherAddress_data()
    {
        QTest::addColumn<int>("direct");
        QTest::addColumn<int>("connect");
        QTest::newRow("a bare list at /terminals") << int(FakeDojo::TerminalsAnswer::List) << int(FakeDojo::TerminalsAnswer::NotFound);
        QTest::newRow("404, then a wrapped list at /connect/terminals")
            << int(FakeDojo::TerminalsAnswer::NotFound) << int(FakeDojo::TerminalsAnswer::Wrapped);
    }

    void terminalsLoadFromEitherAddress()
    {
        QFETCH(int, direct);
        QFETCH(int, connect);
        kiosk.dojo->setTerminals(twoTerminals());
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer(direct));
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/connect/terminals"), FakeDojo::TerminalsAnswer(connect), "items");
        // The blanks around the name are there to be trimmed: the banner must read "Counter
        // (tm_1)".
        auto state = openPage(QVariantMap{{"id", "id-1"}, {"terminalId", "tm_1"}, {"name", " Counter "}});
        // The state counts as loading before _load() has even been called, so a page has no moment
        // in which it looks empty.
        QVERIFY(state->loading());
        awaitTask(state->_load());
        QVERIFY(!state->failed());
        QCOMPARE(state->countLine(), QStringLiteral("2 terminals found — tap to select"));
        QCOMPARE(state->activeBanner(), QStringLiteral("Active terminal: Counter (tm_1)"));
        const QVariantMap first = state->rows().at(0).toMap();
        QCOMPARE(first["terminalId"].toString(), QStringLiteral("tm_1"));
        QCOMPARE(first["tid"].toString(), QStringLiteral("2911"));
        QCOMPARE(first["status"].toString(), QStringLiteral("Available"));
        QVERIFY(first["ready"].toBool());
        QVERIFY(first["selected"].toBool());
        // The date has no zone, so it is taken as local time and reads 14:07 whatever zone the
        // machine is in.
        QCOMPARE(first["lastUpdated"].toString(), QStringLiteral("5 Mar 2025 · 14:07"));
        const QVariantMap second = state->rows().at(1).toMap();
        // A missing tid becomes a dash, while the missing date further down becomes an empty text.
        QCOMPARE(second["tid"].toString(), QStringLiteral("—"));
        QVERIFY(!second["ready"].toBool());
        QVERIFY(!second["selected"].toBool());
        QCOMPARE(second["lastUpdated"].toString(), QString());
    }

    // An empty list is a successful answer: failed() stays false and there are no rows, and with
    // no current terminal the banner is empty too.
    void noTerminalsIsEmptyNotFailed()
    {
        kiosk.dojo->setTerminals({});
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer::List);
        auto state = openPage();
        awaitTask(state->_load());
        QVERIFY(!state->failed());
        QVERIFY(state->rows().isEmpty());
        QCOMPARE(state->activeBanner(), QString());
    }

    void aRefusedKeyFailsWithDojosTextAndRetryLoadsAgain()
    {
        kiosk.dojo->setTerminals(twoTerminals());
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer::List);
        // The capture starts before the page loads, so that the check at the end covers the output
        // of both loads.
        ConsoleCapture console;
        auto state = openPage({}, QStringLiteral("sk_wrong_key"));
        awaitTask(state->_load());
        QVERIFY(state->failed());
        QVERIFY2(state->errorText().contains(QLatin1String("401")), qPrintable(state->errorText()));
        QVERIFY(!state->errorText().startsWith(QLatin1String("Exception: ")));

        // The same state object loads again with the right key, which must clear the failure and
        // fill in both rows.
        state->setProperty("apiKey", ProviderPagesKiosk::kDojoKey);
        awaitTask(state->_load());
        QVERIFY(!state->failed());
        QCOMPARE(state->rows().size(), 2);
        QVERIFY(ConsoleCapture::linesHolding({ProviderPagesKiosk::kDojoKey, QStringLiteral("sk_wrong_key")}).isEmpty());
    }

    // The page waits while the choice is stored, then marks it, confirms it for 2 s and stays open;
    // no card takes a tap meanwhile.
    void aChosenTerminalIsStoredConfirmedAndThePageStays()
    {
        // The confirmation's 2 s at the kiosk's own pace: it must still show when the test looks.
        Clock::setTimeScale(1);
        kiosk.dojo->setTerminals(twoTerminals());
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer::List);
        auto state = openPage(QVariantMap{{"id", "id-1"}, {"terminalId", "tm_1"}, {"name", "Counter"}});
        QList<Json> handed;
        bool storing = true;
        // The lambda is no coroutine itself: it appends at once and only hands on the waiting
        // task, so handed can be checked straight after chooseTerminal().
        const DojoTerminalSelected select = [&](Json terminal) -> QCoro::Task<> {
            handed.append(std::move(terminal));
            return waitUntilStored(storing);
        };
        state->setProperty("selectAction", QVariant::fromValue(select));
        awaitTask(state->_load());

        state->chooseTerminal(1);
        QVERIFY(state->selecting());
        // The first choice is still being stored, so this one must be ignored and handed stays at
        // one.
        state->chooseTerminal(0);
        QCOMPARE(handed.size(), 1);
        const Json& chosen = handed.first();
        QCOMPARE(QString::fromStdString(chosen.value("terminalId", "")), QStringLiteral("tm_2"));
        // The terminal is handed on just as Dojo sent it: terminalId and status, with nothing
        // added.
        QCOMPARE(chosen.size(), std::size_t(2));
        // Nothing shows as chosen before it is stored.
        QVERIFY(state->rows().at(0).toMap().value("selected").toBool());
        QVERIFY(!state->confirmationShown());

        storing = false;
        // The waiting task sees the flag at its next look, within about 10 ms, so the end of the
        // storing has to be polled for.
        QTRY_VERIFY(!state->selecting());
        QVERIFY(state->confirmationShown());
        // tm_2 has no name, so the banner shows the bare id without brackets.
        QCOMPARE(state->activeBanner(), QStringLiteral("Active terminal: tm_2"));
        QVERIFY(!state->rows().at(0).toMap().value("selected").toBool());
        QVERIFY(state->rows().at(1).toMap().value("selected").toBool());
        QVERIFY(!watch->closed);

        // At real pace the confirmation lasts 2 s, which fits within the 5 s that QTRY_VERIFY
        // waits by default.
        QTRY_VERIFY(!state->confirmationShown());
        QVERIFY(!watch->closed);
        // With the first choice finished, the cards take taps again. The append may move the
        // list's items, so the reference chosen is not used from here on.
        state->chooseTerminal(0);
        QCOMPARE(handed.size(), 2);
    }

    // Leaving by back() closes the route that openPage pushed and gives it a null result.
    void backClosesWithNull()
    {
        auto state = openPage();
        state->back();
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }
};

QTEST_MAIN(TestDojoTerminalPage)
#include "tst_dojo_terminal_page.moc"

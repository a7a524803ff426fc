/*
 * Shows the real QML pages in a window, served by the fake Teya and Dojo, and works them by touch.
 * open() pushes a page with its properties; item() finds what is visible by name, tap() touches
 * it, and shown() reaches the page's state object where a test must start something itself.
 * Requests and page changes run through the event loop, so the tests poll with QTRY before they
 * check or take a screenshot. The watch follows the page that open() pushed, not the pages opened
 * from it.
 */
#include "provider_pages_fixture.h"
#include "touch_view.h"

#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "features/staff/providers/dojo_terminal_page.h"
#include "shell/qml_registration.h"
#include "features/staff/providers/teya_setup_page.h"
#include "features/staff/providers/teya_store_list_page.h"
#include "features/staff/providers/teya_terminal_list_page.h"
#include "payments/teya/teya_service.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QQuickView>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace {

// The control panel's storing of a chosen terminal, done at once.
QCoro::Task<> storedAtOnce()
{
    // The co_return is what makes this a coroutine; the task it returns is already finished.
    co_return;
}

// The control panel's storing of a chosen terminal, done once the test lets it go.
QCoro::Task<> storedWhenLetGo(const bool& storing)
{
    // The caller's flag is read through a reference after every wait, so it must live until the
    // task has ended.
    while (storing)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

}  // namespace

// The provider pages on the kiosk's screen: each page's states drawn (and written as screenshots
// into the build folder), and staff's taps from the set-up to the chosen terminal.
class TestProviderPagesView : public QObject
{
    Q_OBJECT

    ProviderPagesKiosk kiosk;
    std::unique_ptr<QQuickView> view;
    Navigator* nav = Navigator::instance();
    std::shared_ptr<RouteWatch> watch;
    QCoro::Task<> watching;

    void open(const QString& page, const QVariantMap& properties)
    {
        watch = std::make_shared<RouteWatch>();
        watching = watchRoute(watch, pageRoute(page, properties));
    }

    // The state of the page on top, through the page's pageState.
    template <typename State>
    State* shown(const QString& pageName)
    {
        // Gives null when the page is not visible or its pageState is of another type, so State
        // must match the page asked for.
        QQuickItem* page = item(pageName);
        return page ? qobject_cast<State*>(page->property("pageState").value<QObject*>()) : nullptr;
    }

    // Only visible items are found, so a null result also serves as the check that something is
    // not shown.
    QQuickItem* item(const QString& name) { return touch_view::visibleItem(view->contentItem(), name); }

    // QVERIFY2 returns from this helper only: a missing target is recorded as a failure, but the
    // calling test carries on with its next line.
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        touch_view::tapCentre(view.get(), target);
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

    // The current terminal shares its id T-100 with the fixture's first terminal but not its name,
    // "Front counter" against "Till 1", so the mark in the list has to come from the id.
    QVariantMap teyaSetupProperties() const
    {
        return {{"clientId", ProviderPagesKiosk::kClientId},
                {"clientSecret", ProviderPagesKiosk::kClientSecret},
                {"accentColor", QColor(0x0e7490)},
                {"currentTerminal", QVariantMap{{"terminal_id", "T-100"}, {"name", "Front counter"}}}};
    }

    // Signs in to the fake Teya as the fixture's client, so that a test can open the store list
    // directly without the set-up page. It needs the addresses that setUp has put in the
    // environment.
    QString teyaToken()
    {
        return awaitTask(TeyaService::getAccessToken(ProviderPagesKiosk::kClientId, ProviderPagesKiosk::kClientSecret));
    }

    // Draws a picture in the style of a QR code, 29 by 29 with one pixel to a module. The pixels
    // follow from x and y alone, so each run gives the same picture.
    static QString qrPng()
    {
        QImage image(29, 29, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int y = 0; y < 29; ++y) {
            for (int x = 0; x < 29; ++x) {
                // The three corner blocks are 7 pixels wide, so the far ones start at 29 - 7 = 22,
                // hence the > 21.
                const bool finder = (x < 7 && y < 7) || (x > 21 && y < 7) || (x < 7 && y > 21);
                if (finder ? (x % 6 == 0 || y % 6 == 0 || (x % 22 > 1 && x % 22 < 5 && y % 22 > 1 && y % 22 < 5))
                           : ((x * 7 + y * 13) % 5 < 2))
                    painter.fillRect(x, y, 1, 1, Qt::black);
            }
        }
        // Painting is ended before the image is read for saving.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The picture travels inside the text itself, so the page needs no further request to show
        // it.
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }

private slots:
    void initTestCase()
    {
        kiosk.initTestCase();
        // The kiosk's types must be known to QML before the first page that uses them is loaded.
        registerKioskQmlTypes();
        // A folder set from outside wins; otherwise the screenshots go beside the test program.
        if (qEnvironmentVariableIsEmpty("KIOSK_SCREENSHOT_DIR")) {
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/provider_pages");
            QDir().mkpath(folder);
            qputenv("KIOSK_SCREENSHOT_DIR", folder.toUtf8());
        }
        touch_view::loadKioskFonts();
    }

    void init()
    {
        // Any warning that names a QML file fails the test. Qt forgets these patterns after each
        // test function, so this belongs in init and not in initTestCase.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        // setUp sets the 20x pace, so the real pace below has to be set after it.
        QVERIFY(kiosk.setUp());
        // Nothing here is about a time limit: the pages' loopback requests run at real speed, so
        // that a loaded machine does not outrun the kiosk's limits on them.
        Clock::setTimeScale(1);
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        // The bottom route is a QML file from the source tree, so KIOSK_SOURCE_DIR must be set.
        // The provider pages are pushed above it, and a depth of 1 means that all of them have
        // closed.
        nav->replaceAll({QStringLiteral("Control Panel Screen"),
                         QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                             + QStringLiteral("/tests/app/features/checkout/FirstRouteStandIn.qml"))});
    }

    // The order matters: the pages are popped and given 50 ms to finish while the window and
    // servers still exist, then the window goes, and the servers go last.
    void cleanup()
    {
        nav->popToFirst();
        QTestEventLoop::instance().enterLoopMSecs(50);
        view.reset();
        nav->detach();
        kiosk.tearDown();
    }

    void teyaSetupConnectingAndFailed()
    {
        // The stalled sign-in outlasts the steps up to the second one however loaded the machine:
        // its time limit runs at real speed (init).
        kiosk.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::stalled(), 1);
        open(QStringLiteral("TeyaSetupPage.qml"), teyaSetupProperties());
        QTRY_VERIFY(item(QStringLiteral("teyaSetupConnecting")));
        screenshot(QStringLiteral("teya_setup_connecting"));
        QVERIFY(!item(QStringLiteral("teyaSetupRetry")));
        // The stall is the first sign-in's only once it has reached the server: the second's
        // request could otherwise get there first.
        QTRY_COMPARE(kiosk.teya->identityServer().journal().size(), 1);

        kiosk.teya->identityServer().injectFault(
            FakeTeyaIdentity::kTokenPath,
            FakeFault::answer(FakeHttpReply::json(400, {{"error", "invalid_client"}, {"error_description", "Client authentication failed."}})), 1);
        // Starts a second sign-in while the first still hangs, so two are under way and only the
        // newer may decide what the page shows.
        shown<TeyaSetupPageState>(QStringLiteral("teyaSetupPage"))->authenticate();
        QTRY_VERIFY(item(QStringLiteral("teyaSetupRetry")));
        // The page shows Teya's error_description, not the code invalid_client.
        QCOMPARE(item(QStringLiteral("teyaSetupErrorText"))->property("text").toString(), QStringLiteral("Client authentication failed."));
        screenshot(QStringLiteral("teya_setup_error"));
        // The first sign-in, still stalled, fails now that its server goes: the page keeps the
        // current one's error.
        QSignalSpy ended(MyHttpOverrides::client(), &QNetworkAccessManager::finished);
        kiosk.teya.reset();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(item(QStringLiteral("teyaSetupErrorText"))->property("text").toString(), QStringLiteral("Client authentication failed."));

        tap(QStringLiteral("staffHeaderBack"));
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }

    void teyaDeviceLoginShowsTheCodeAndCancelCloses()
    {
        // The false refuses this client the direct sign-in, which sends the page to the device
        // login instead.
        kiosk.teya->identity().addClient(QStringLiteral("device-only"), ProviderPagesKiosk::kClientSecret, false);
        // Replaces the handler from setUp with one that adds a QR picture to the fake's answer. An
        // empty answer is passed on as it is.
        kiosk.kiosk.backend->setTeyaDeviceAuth([this](const QString& id, const QString& secret) {
            std::optional<Json> login = kiosk.teya->identity().startDeviceAuthorization(id, secret);
            if (login)
                (*login)["qr_code"] = qrPng().toStdString();
            return login;
        });
        QVariantMap properties = teyaSetupProperties();
        properties["clientId"] = QStringLiteral("device-only");
        open(QStringLiteral("TeyaSetupPage.qml"), properties);
        QTRY_VERIFY(item(QStringLiteral("teyaSetupDeviceLogin")));
        QVERIFY(item(QStringLiteral("teyaSetupQr")));
        QVERIFY(item(QStringLiteral("teyaSetupUserCode"))->property("text").toString().startsWith(QLatin1String("Code: ")));
        screenshot(QStringLiteral("teya_setup_device_login"));
        // Cancel closes the set-up with a null result, as the header's back button does.
        tap(QStringLiteral("teyaSetupCancel"));
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }

    // One sign-in leads through three pages: the set-up, its store list and the terminals of the
    // store tapped. The chosen terminal comes out through connectAction, which is given to the
    // first page and called from the last.
    void fromTheSetupToAChosenTeyaTerminalByTouch()
    {
        kiosk.addStoreWithTerminals();
        QList<Json> connected;
        bool storing = true;
        // The terminal is recorded as soon as the page calls this; only the returned task waits
        // for storing to drop.
        const TeyaTerminalConnected connect{[&](Json terminal) -> QCoro::Task<> {
            connected.append(std::move(terminal));
            return storedWhenLetGo(storing);
        }};
        // This store names its fields differently, with store_id and a flat street and postcode.
        // It brings the count to two.
        kiosk.teya->posLink().addStore({{"store_id", "S-2"}, {"name", "Station Kiosk"}, {"status", "closed"},
                                        {"street", "Platform 1"}, {"postcode", "EC2"}});
        QVariantMap properties = teyaSetupProperties();
        properties.insert(QStringLiteral("connectAction"), QVariant::fromValue(connect));
        open(QStringLiteral("TeyaSetupPage.qml"), properties);
        QTRY_VERIFY(item(QStringLiteral("teyaStore:0")));
        QCOMPARE(item(QStringLiteral("providerCountLine"))->property("text").toString(),
                 QStringLiteral("2 stores found — tap to select"));
        screenshot(QStringLiteral("teya_stores_loaded"));

        tap(QStringLiteral("teyaStore:0"));
        QTRY_VERIFY(item(QStringLiteral("teyaTerminal:1")));
        QCOMPARE(item(QStringLiteral("providerBanner"))->property("visible").toBool(), true);
        // The first terminal is marked because its id is the T-100 given as the current terminal.
        QCOMPARE(item(QStringLiteral("teyaTerminal:0"))->property("selected").toBool(), true);
        screenshot(QStringLiteral("teya_terminals_loaded"));

        // The list waits under its veil while the choice is stored, then the three pages close.
        tap(QStringLiteral("teyaTerminal:1"));
        QTRY_VERIFY(item(QStringLiteral("teyaTerminalConnecting")));
        QCOMPARE(connected.size(), 1);
        QCOMPARE(QString::fromStdString(connected.first().value("id", "")), QStringLiteral("T-200"));
        // T-200 was added without a store_id field, yet the terminal handed over carries the id of
        // the store that was tapped.
        QCOMPARE(QString::fromStdString(connected.first().value("store_id", "")), ProviderPagesKiosk::kStoreId);
        // A second tap during the storing must not hand over another terminal.
        tap(QStringLiteral("teyaTerminal:0"));
        QCOMPARE(connected.size(), 1);
        screenshot(QStringLiteral("teya_terminal_connecting"));
        QVERIFY(!watch->closed);
        storing = false;
        // watch belongs to the set-up page, the lowest of the three, so the depth of 1 confirms
        // that the two above it went as well. The result is null because the terminal has already
        // gone through connectAction.
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
        QCOMPARE(nav->depth(), 1);
    }

    void teyaListsEmptyAndFailed()
    {
        // This store is given no terminals, so opening it shows the empty list.
        kiosk.teya->posLink().addStore({{"id", "S-empty"}, {"name", "Pop-up"}});
        const QString token = teyaToken();
        open(QStringLiteral("TeyaStoreListPage.qml"), {{"accessToken", token}, {"accentColor", QColor(0x0e7490)}});
        QTRY_VERIFY(item(QStringLiteral("teyaStore:0")));
        tap(QStringLiteral("teyaStore:0"));
        QTRY_VERIFY(item(QStringLiteral("providerEmpty")));
        screenshot(QStringLiteral("teya_terminals_empty"));

        // The path with the trailing slash is for requests below a store, here its terminals; the
        // fault further down, without the slash, is for the list of stores itself. Each fault is
        // set for one request.
        kiosk.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/stores/"), FakeFault::answer({502, "text/plain", ""}), 1);
        tap(QStringLiteral("providerRefresh"));
        QTRY_VERIFY(item(QStringLiteral("providerFailed")));
        screenshot(QStringLiteral("teya_terminals_error"));
        tap(QStringLiteral("staffHeaderBack"));
        // Going back finds the store list still filled, as only the terminals' request failed.
        QTRY_VERIFY(item(QStringLiteral("teyaStore:0")));

        kiosk.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/stores"), FakeFault::answer({500, "text/plain", ""}), 1);
        // Loads the visible list again through its state, so that the failure replaces stores
        // already shown.
        shown<TeyaStoreListPageState>(QStringLiteral("teyaStoreListPage"))->load();
        QTRY_VERIFY(item(QStringLiteral("providerFailed")));
        QCOMPARE(item(QStringLiteral("providerErrorText"))->property("text").toString(),
                 QStringLiteral("Failed to get stores (HTTP 500)"));
        screenshot(QStringLiteral("teya_stores_error"));
        // The fault was used up by the failed request, so the retry gets the real answer and the
        // store returns.
        tap(QStringLiteral("providerRetry"));
        QTRY_VERIFY(item(QStringLiteral("teyaStore:0")));
    }

    // The fixture's setUp adds no stores, so a successful sign-in is followed by an empty list.
    void teyaStoresEmpty()
    {
        open(QStringLiteral("TeyaStoreListPage.qml"), {{"accessToken", teyaToken()}, {"accentColor", QColor(0x0e7490)}});
        QTRY_VERIFY(item(QStringLiteral("providerEmpty")));
        screenshot(QStringLiteral("teya_stores_empty"));
    }

    void dojoPageStatesAndChoice_data()
    {
        QTest::addColumn<int>("width");
        // The two widths lie on either side of 600, from which the test expects the cards to be
        // wide: 1080 is, 480 is not.
        QTest::newRow("portrait kiosk") << 1080;
        QTest::newRow("narrow, without the tile") << 480;
    }

    void dojoPageStatesAndChoice()
    {
        QFETCH(int, width);
        view->resize(width, 1920);
        // The suffix keeps the narrow run from writing over the screenshots of the wide one.
        const QString suffix = width < 600 ? QStringLiteral("_narrow") : QString();
        // One terminal has every field, one has a very long id and no name, and one has only id,
        // without terminalId; all three must get a card.
        kiosk.dojo->setTerminals({{{"terminalId", "tm_front"}, {"id", "id-1"}, {"status", "Available"},
                                   {"properties", {{"tid", "29110001"}}}, {"name", "Front counter"},
                                   {"updatedAt", "2025-03-05T14:07:00Z"}},
                                  {{"terminalId", "tm_drive_through_window_with_a_long_identifier"}, {"status", "Offline"}},
                                  {{"id", "id-3"}}});
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer::List);
        // Only the next request is refused, so the page first shows its failure and the tap on
        // retry then loads the list.
        kiosk.dojo->failNext(QStringLiteral("/terminals"), 403);
        QList<Json> chosen;
        const DojoTerminalSelected select = [&chosen](Json terminal) -> QCoro::Task<> {
            chosen.append(std::move(terminal));
            return storedAtOnce();
        };
        open(QStringLiteral("DojoTerminalPage.qml"), {{"apiKey", ProviderPagesKiosk::kDojoKey},
                                                      {"selectAction", QVariant::fromValue(select)},
                                                      {"resellerId", QString()},
                                                      {"softwareHouseId", QString()},
                                                      {"accentColor", QColor(0xc2410c)},
                                                      {"currentTerminal", QVariantMap{{"id", "id-1"}, {"terminalId", "tm_front"}, {"name", "Front counter"}}}});
        QTRY_VERIFY(item(QStringLiteral("providerFailed")));
        screenshot(QStringLiteral("dojo_error") + suffix);

        tap(QStringLiteral("providerRetry"));
        QTRY_VERIFY(item(QStringLiteral("dojoTerminal:2")));
        QCOMPARE(item(QStringLiteral("providerCountLine"))->property("text").toString(),
                 QStringLiteral("3 terminals found — tap to select"));
        QCOMPARE(item(QStringLiteral("dojoTerminal:0"))->property("wide").toBool(), width >= 600);
        screenshot(QStringLiteral("dojo_loaded") + suffix);

        // The choice is stored, confirmed on the page, and the page stays until staff leave it.
        // The note shows for two kiosk seconds: with kiosk time held still it is there for the
        // checks and the screenshot however loaded the machine.
        Clock::setTimeScale(1e-9);
        // At that pace the note's two kiosk seconds would last about two billion real ones, far
        // longer than the test. The next init sets the pace anew.
        tap(QStringLiteral("dojoTerminal:1"));
        QTRY_VERIFY(item(QStringLiteral("dojoTerminalSelected")));
        QCOMPARE(chosen.size(), 1);
        // The long id is handed over whole, however the card shows it.
        QCOMPARE(chosen.first().value("terminalId", ""), "tm_drive_through_window_with_a_long_identifier");
        QCOMPARE(item(QStringLiteral("dojoTerminalSelectedText"))->property("text").toString(),
                 QStringLiteral("Terminal selected successfully"));
        QTRY_VERIFY(item(QStringLiteral("dojoTerminal:1"))->property("selected").toBool());
        QVERIFY(!item(QStringLiteral("dojoTerminal:0"))->property("selected").toBool());
        screenshot(QStringLiteral("dojo_selected") + suffix);
        QVERIFY(!watch->closed);
        // Choosing has not closed the page, so leaving takes a tap of its own, and the result is
        // null although a terminal was chosen.
        tap(QStringLiteral("staffHeaderBack"));
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }

    // An empty answer shows the empty message, not the failure, and the page can still be left. No
    // selectAction is given, as there is nothing to choose.
    void dojoEmpty()
    {
        kiosk.dojo->setTerminals({});
        kiosk.dojo->setTerminalsAnswer(QStringLiteral("/terminals"), FakeDojo::TerminalsAnswer::List);
        open(QStringLiteral("DojoTerminalPage.qml"), {{"apiKey", ProviderPagesKiosk::kDojoKey}, {"accentColor", QColor(0xc2410c)}});
        QTRY_VERIFY(item(QStringLiteral("providerEmpty")));
        screenshot(QStringLiteral("dojo_empty"));
        tap(QStringLiteral("staffHeaderBack"));
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }
};

QTEST_MAIN(TestProviderPagesView)
#include "tst_provider_pages_view.moc"

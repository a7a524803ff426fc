/*
 * Checks how a backend reply, or a stored session of the same shape, becomes the kiosk's settings.
 * Each test passes JSON to KioskConfig::initialize() and reads the static getters. That state
 * outlives a test, and some fields keep their old value when a reply leaves them out while others
 * clear, so many tests send two replies: the first plants a value, the second is the case itself.
 * init() restores only a small neutral state, cleanup() resets the clock, and main() pins the time
 * zone before anything runs.
 */
#include "json_compare.h"

#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/clock.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// Relative pictures are expected under the backend URL that init() sets, with its trailing slash
// dropped and "/kiosk" added.
const QString kBase = QStringLiteral("https://backend.test/kiosk");

// A configuration reply with the given kiosk, branch and vendor objects.
Json reply(const Json& kiosk, const Json& branch = Json::object(), const Json& vendor = Json::object())
{
    // nlohmann's Json turns a braced list of pairs that start with text into an object, which is
    // why the callers can write {{"status", 1}} for a kiosk.
    return {{"success", true}, {"data", {{"token", "tok"}, {"kiosk", kiosk}, {"branch", branch}, {"vendor", vendor}}}};
}

// Active everywhere, open, no hours: the neutral state each test starts from.
void applyNeutral()
{
    // Only the statuses, the open flag and the hours are set here. A name, a credential or a
    // greeting from an earlier test can still be in force, so a test must plant what it relies on.
    KioskConfig::initialize(reply({{"status", 1}}, {{"status", 1}, {"is_open", true}, {"shop_opening_hours", Json::array()}},
                                  {{"status", 1}}));
}

}  // namespace

class TestKioskConfig : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each data row as well as before each plain test, so one row's
    // statuses and hours don't reach the next.
    void init()
    {
        qputenv("KIOSK_BACKEND_URL", "https://backend.test/");
        applyNeutral();
    }

    // Some tests pin the clock or nearly stop it; left that way, it would carry into the tests
    // that follow.
    void cleanup() { Clock::reset(); }

    void brandColourParsesHex_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<uint>("expected");
        QTest::newRow("six digits are opaque") << "#1E88E5" << 0xFF1E88E5u;
        // The first two of eight digits are the alpha: 80 is half transparent, FF0000 is red.
        QTest::newRow("eight digits carry alpha") << "80FF0000" << 0x80FF0000u;
        QTest::newRow("hash marks anywhere are ignored") << "#1e#88e5" << 0xFF1E88E5u;
        QTest::newRow("a colour name leaves it") << "red" << 0xFF123456u;
        QTest::newRow("five digits leave it") << "12345" << 0xFF123456u;
        // This is eight characters long, so a check of the length alone would let it in, and Qt's
        // base-16 conversion accepts the prefix and would read 0x00123456, fully transparent.
        QTest::newRow("a hex prefix leaves it") << "0x123456" << 0xFF123456u;
        // The row sends an empty string under the key; the key itself is there.
        QTest::newRow("absent leaves it") << "" << 0xFF123456u;
    }

    void brandColourParsesHex()
    {
        QFETCH(QString, value);
        QFETCH(uint, expected);
        // Plants 0xFF123456, so a refused value is seen to leave the colour in force and not to
        // fall back to some default.
        KioskConfig::initialize(reply({{"brand_color", "123456"}}));
        KioskConfig::initialize(reply({{"brand_color", value.toStdString()}}));
        QCOMPARE(KioskConfig::brandColor().rgba(), expected);
    }

    // A fault mended here: picture fields holding a number, a truth value, a list or an object were
    // fetched as "/kiosk/true", "/kiosk/-1" or kilobytes of brackets.
    void pictureFieldsThatAreNotTextAreNoPictures_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("true") << "true";
        QTest::newRow("a number") << "-1";
        QTest::newRow("a list") << "[[1],[2]]";
        QTest::newRow("an object") << R"({"url":"l.png"})";
    }

    void pictureFieldsThatAreNotTextAreNoPictures()
    {
        QFETCH(QString, value);
        const Json picture = Json::parse(value.toStdString());
        // Plants a screensaver, to show below that a wrongly typed screensaver_video leaves it
        // alone.
        KioskConfig::initialize(reply({{"screensaver_video", "s.mp4"}}));
        // The same wrongly typed value goes into each picture field, with one good
        // background_image beside them to show which field falls back to it.
        KioskConfig::initialize(reply({{"logo", picture},
                                       {"bg_portrait", picture},
                                       {"background_image", "back.png"},
                                       {"bg_landscape", picture},
                                       {"screensaver_video", picture},
                                       {"order_types", {{"takeaway", {{"enabled", true}, {"image", picture}}}}}}));
        QCOMPARE(KioskConfig::logo(), QString());
        // The portrait background falls back to background_image; the landscape one has no such
        // fallback and is empty.
        QCOMPARE(KioskConfig::portraitBg(), kBase + QStringLiteral("/back.png"));
        QCOMPARE(KioskConfig::landscapeBg(), QString());
        QCOMPARE(KioskConfig::portraitScreensaver(), kBase + QStringLiteral("/s.mp4"));
        COMPARE_JSON(KioskConfig::orderTypes()["takeaway"]["image"], Json(nullptr));

        // Inside the screensavers object the rule differs from the single field above: a portrait
        // that is not text clears the old one, while the good landscape beside it still applies.
        KioskConfig::initialize(reply({{"screensavers", {{"portrait", picture}, {"landscape", "l.mp4"}}}}));
        QCOMPARE(KioskConfig::portraitScreensaver(), QString());
        QCOMPARE(KioskConfig::landscapeScreensaver(), kBase + QStringLiteral("/l.mp4"));
    }

    // A fault mended here: a name of 1.9 MB took the screens a minute to lay out, and 4 GB.
    void shownTextsAreCut()
    {
        const std::string longText(100000, 'n');
        // The branch object gives no currency here, so the long symbol of the kiosk is the one
        // that gets through the order of precedence.
        KioskConfig::initialize(reply({{"name", longText}, {"currency_symbol", longText}, {"login_type", {{"guest_login_text", longText}}}},
                                      {{"name", longText}, {"address", longText}, {"phone", longText}, {"email", longText}},
                                      {{"name", longText}}));
        // Comparing with a string of exactly maxShownChars letters checks both the length of the
        // cut and that the text is kept from its start with nothing added, such as an ellipsis.
        for (const QString& text : {KioskConfig::kioskName(), KioskConfig::currencySymbol(), KioskConfig::guestLoginText(),
                                    KioskConfig::branchName(), KioskConfig::branchAddress(), KioskConfig::branchPhone(),
                                    KioskConfig::branchEmail(), KioskConfig::vendorName()})
            QCOMPARE(text, QString(item_fields::maxShownChars, u'n'));
    }

    void logoClearsAndNameStays()
    {
        KioskConfig::initialize(reply({{"logo", "/media/logo.png"}, {"name", "Front Till"}}));
        QCOMPARE(KioskConfig::logo(), kBase + QStringLiteral("/media/logo.png"));
        QCOMPARE(KioskConfig::kioskName(), QStringLiteral("Front Till"));
        KioskConfig::initialize(reply({{"logo", "https://cdn.test/l.png"}}));
        QCOMPARE(KioskConfig::logo(), QStringLiteral("https://cdn.test/l.png"));
        // An empty kiosk object shows the two rules side by side: a missing logo clears the old
        // one, a missing name keeps it.
        KioskConfig::initialize(reply(Json::object()));
        QCOMPARE(KioskConfig::logo(), QString());
        QCOMPARE(KioskConfig::kioskName(), QStringLiteral("Front Till"));
    }

    void mediaPathsResolveAgainstTheWebBase_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Both slashes go, so the value is not taken as an address with its own host, "//img".
        QTest::newRow("leading slashes go") << "//img/a.png" << kBase + "/img/a.png";
        QTest::newRow("relative path") << "img/a.png" << kBase + "/img/a.png";
        // The spaces around the value are trimmed before the scheme is looked at; otherwise this
        // would count as a relative path.
        QTest::newRow("https stays") << " https://x.test/a.png " << "https://x.test/a.png";
        QTest::newRow("http stays") << "http://x.test/a.png" << "http://x.test/a.png";
        // The scheme is matched by case, so anything but lower-case http or https is joined to the
        // base like any other path.
        QTest::newRow("upper-case scheme is a path") << "HTTPS://x.test/a.png" << kBase + "/HTTPS://x.test/a.png";
        // Blank text must give no picture at all, and not the bare base address.
        QTest::newRow("blank is none") << "  " << "";
    }

    void mediaPathsResolveAgainstTheWebBase()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // No background_image is sent, so a blank bg_portrait has nothing to fall back to and the
        // getter shows the bare result.
        KioskConfig::initialize(reply({{"bg_portrait", value.toStdString()}}));
        QCOMPARE(KioskConfig::portraitBg(), expected);
    }

    void currencyFollowsItsPrecedence_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected");
        // The branch is asked first, by symbol and then by currency, before the kiosk. The
        // top-level symbol serves when neither of them names one.
        QTest::newRow("branch wins over kiosk") << R"({"data":{"kiosk":{"currency_symbol":"$"},"branch":{"currency_symbol":"€"}}})" << "€";
        QTest::newRow("branch currency when no branch symbol") << R"({"data":{"kiosk":{"currency_symbol":"$"},"branch":{"currency":"CHF"}}})" << "CHF";
        QTest::newRow("kiosk symbol") << R"({"data":{"kiosk":{"currency_symbol":" $ "}}})" << "$";
        // A symbol that is present but empty still ends the search, so "$" is not looked at and
        // the planted "£" stays.
        QTest::newRow("empty symbol hides the kiosk currency") << R"({"data":{"kiosk":{"currency_symbol":"","currency":"$"}}})" << "£";
        QTest::newRow("kiosk currency when no symbol") << R"({"data":{"kiosk":{"currency":"$"}}})" << "$";
        QTest::newRow("top-level symbol") << R"({"currency_symbol":"¥","data":{"kiosk":{}}})" << "¥";
    }

    void currencyFollowsItsPrecedence()
    {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        // Plants "£", the value a row shows when its configuration decides nothing.
        KioskConfig::initialize(reply({{"currency_symbol", "£"}}));
        // The row is passed whole, without reply(), because one case puts its symbol outside
        // "data".
        KioskConfig::initialize(Json::parse(config.toStdString()));
        QCOMPARE(KioskConfig::currencySymbol(), expected);
    }

    void statusesDecideInactive_data()
    {
        QTest::addColumn<QString>("kioskStatus");
        QTest::addColumn<QString>("branchStatus");
        QTest::addColumn<QString>("vendorStatus");
        QTest::addColumn<bool>("inactive");
        QTest::newRow("all active") << "1" << "1" << "1" << false;
        QTest::newRow("kiosk 0") << "0" << "1" << "1" << true;
        QTest::newRow("kiosk text 0") << "\"0\"" << "1" << "1" << true;
        QTest::newRow("branch 0") << "1" << "0" << "1" << true;
        // Text is trimmed before it is read as a number, so " 0 " is 0.
        QTest::newRow("vendor text 0") << "1" << "1" << "\" 0 \"" << true;
        // Text that is no integer falls back to 1, so a garbled status doesn't shut the kiosk.
        QTest::newRow("vendor not an integer counts as 1") << "1" << "1" << "\"abc\"" << false;
        QTest::newRow("kiosk absent counts as 1") << "null" << "1" << "1" << false;
        // Only 1 means active; other numbers, above or below, make the kiosk inactive.
        QTest::newRow("status 2 is not active") << "2" << "1" << "1" << true;
        QTest::newRow("status -1 is not active") << "1" << "-1" << "1" << true;
    }

    void statusesDecideInactive()
    {
        QFETCH(QString, kioskStatus);
        QFETCH(QString, branchStatus);
        QFETCH(QString, vendorStatus);
        QFETCH(bool, inactive);
        Json kiosk = Json::object();
        // In this table "null" means that the key is left out; no JSON null is sent.
        if (kioskStatus != QLatin1String("null"))
            kiosk["status"] = Json::parse(kioskStatus.toStdString());
        KioskConfig::initialize(reply(kiosk, {{"status", Json::parse(branchStatus.toStdString())}},
                                      {{"status", Json::parse(vendorStatus.toStdString())}}));
        QCOMPARE(KioskConfig::kioskInactive(), inactive);
    }

    void branchAndVendorStatusesStayWhenAbsent()
    {
        KioskConfig::initialize(reply(Json::object(), {{"status", 0}}));
        QVERIFY(KioskConfig::kioskInactive());
        // Neither reply gives a kiosk status, which counts as 1, so the branch's remembered 0 is
        // what keeps the kiosk inactive.
        KioskConfig::initialize(reply(Json::object()));
        QCOMPARE(KioskConfig::branchStatus(), 0);
        QVERIFY(KioskConfig::kioskInactive());
    }

    void openingHoursDecideClosed_data()
    {
        QTest::addColumn<QString>("utcNow");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("closed");
        // Machine zone Europe/London. 2024-05-01 is a Wednesday (BST, UTC+1).
        const QString wedAllDay = R"({"is_open":false,"shop_opening_hours":[{"day":"wed","start":"00:00","end":"23:59","status":true}]})";
        // A slot whose end is earlier than its start runs past midnight: this one covers Tuesday
        // 18:00 to Wednesday 02:00.
        const QString tueNight = R"({"is_open":false,"shop_opening_hours":[{"day":"tue","start":"18:00","end":"02:00","status":true}]})";
        const QString wedNight = R"({"is_open":false,"shop_opening_hours":[{"day":"wed","start":"18:00","end":"02:00","status":true}]})";
        QTest::newRow("is_open true without hours is open") << "2024-05-01T11:00:00Z" << R"({"is_open":true,"shop_opening_hours":[]})" << false;
        // The flag may also be the number 1, and with no hours in the reply it decides alone.
        QTest::newRow("is_open 1 is open") << "2024-05-01T11:00:00Z" << R"({"is_open":1})" << false;
        QTest::newRow("is_open false without hours is closed") << "2024-05-01T11:00:00Z" << R"({"is_open":false})" << true;
        // 21:58 UTC is 22:58 in London, inside Wednesday's slot, so the kiosk is open although
        // is_open is false.
        QTest::newRow("hours win over is_open false") << "2024-05-01T21:58:00Z" << wedAllDay << false;
        // 22:59 UTC is 23:59 local time, exactly the end; a slot includes its start minute but not
        // its end minute.
        QTest::newRow("the end minute is closed") << "2024-05-01T22:59:00Z" << wedAllDay << true;
        // 00:59 UTC is 01:59 on Wednesday, so the slot that covers it belongs to the day before
        // and has to be looked up there.
        QTest::newRow("last night's slot at 01:59") << "2024-05-01T00:59:00Z" << tueNight << false;
        QTest::newRow("last night's slot ends at 02:00") << "2024-05-01T01:00:00Z" << tueNight << true;
        // 17:00 UTC is 18:00 local time, the first open minute; the next row is one minute earlier
        // and closed.
        QTest::newRow("tonight's slot opens at 18:00") << "2024-05-01T17:00:00Z" << wedNight << false;
        QTest::newRow("tonight's slot before 18:00") << "2024-05-01T16:59:00Z" << wedNight << true;
        // At 23:59 the clock is already past the slot's 02:00 as a plain number, so the end must
        // count as the next day's.
        QTest::newRow("tonight's slot until midnight") << "2024-05-01T22:59:00Z" << wedNight << false;
        // An equal start and end means the whole day, not an empty slot.
        QTest::newRow("00:00 to 00:00 is open all day") << "2024-05-01T04:00:00Z"
            << R"({"is_open":false,"shop_opening_hours":[{"day":"wed","start":"00:00","end":"00:00","status":true}]})" << false;
        // The slot's status must be a real true. The list still holds an entry, so the hours
        // decide, no slot counts, and the kiosk is closed even with is_open true.
        QTest::newRow("status 1 does not count") << "2024-05-01T11:00:00Z"
            << R"({"is_open":true,"shop_opening_hours":[{"day":"wed","start":"00:00","end":"23:59","status":1}]})" << true;
        // A slot with an unreadable time is dropped just as one with a wrong status is, and
        // is_open true does not make up for it.
        QTest::newRow("an unset start does not count") << "2024-05-01T11:00:00Z"
            << R"({"is_open":true,"shop_opening_hours":[{"day":"wed","start":"--:--","end":"23:59","status":true}]})" << true;
        QTest::newRow("a start without minutes does not count") << "2024-05-01T11:00:00Z"
            << R"({"is_open":true,"shop_opening_hours":[{"day":"wed","start":"09","end":"23:59","status":true}]})" << true;
        // Sunday 31 March 2024 has 23 hours; at 00:30 on Monday, yesterday is still Sunday.
        QTest::newRow("after the spring clock change yesterday is the calendar day before") << "2024-03-31T23:30:00Z"
            << R"({"is_open":false,"shop_opening_hours":[{"day":"sun","start":"18:00","end":"02:00","status":true}]})" << false;
        // Sunday 27 October 2024: 01:30 happens twice; last night's slot covers both.
        QTest::newRow("the first 01:30 of the autumn change") << "2024-10-27T00:30:00Z"
            << R"({"is_open":false,"shop_opening_hours":[{"day":"sat","start":"18:00","end":"02:00","status":true}]})" << false;
        // At 01:00 UTC the clocks go back from 02:00 to 01:00, so 00:30 and 01:30 UTC both read
        // 01:30 in London. Saturday's slot ends at 02:00 local time and covers the two of them.
        QTest::newRow("the second 01:30 of the autumn change") << "2024-10-27T01:30:00Z"
            << R"({"is_open":false,"shop_opening_hours":[{"day":"sat","start":"18:00","end":"02:00","status":true}]})" << false;
    }

    void openingHoursDecideClosed()
    {
        QFETCH(QString, utcNow);
        QFETCH(QString, branch);
        QFETCH(bool, closed);
        // At this scale the clock practically stands still, so the time can't slip over a slot's
        // edge while the test runs. Scale and time are set before the reply, as the closed state
        // is settled while the reply is applied.
        Clock::setTimeScale(1e-9);
        Clock::setNow(QDateTime::fromString(utcNow, Qt::ISODate));
        KioskConfig::initialize(reply(Json::object(), Json::parse(branch.toStdString())));
        QCOMPARE(KioskConfig::kioskClosed(), closed);
    }

    void closedFlagStaysWithoutIsOpen()
    {
        KioskConfig::initialize(reply(Json::object(), {{"is_open", false}}));
        QVERIFY(KioskConfig::kioskClosed());
        // This reply has no is_open, and the closed flag from the one before must still stand.
        // Json::array makes the outer braces a list holding one slot, where a bare nested brace
        // list would leave the choice between list and object to nlohmann.
        KioskConfig::initialize(reply(Json::object(), {{"shop_opening_hours",
                                                        Json::array({{{"day", "mon"}, {"start", "00:00"}, {"end", "00:00"}, {"status", true}}})}}));
        QVERIFY(KioskConfig::kioskClosed());
    }

    void onlinePaymentMethods_data()
    {
        QTest::addColumn<QString>("kiosk");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("onlineEnabled");
        // Without a list of enabled methods, test mode derives them from the credentials that are
        // filled in. The dojo key is only spaces and does not count. Online payment stays off,
        // because that flag follows payment_methods and not the test setup.
        QTest::newRow("test mode with only a Teya client id") << R"({"is_test_payment_enabled":true,"test_payment_config":{"teya_client_id":"abc","dojo_api_key":"  "}})"
                                                              << QStringList{"teya"} << false;
        // Both the switch and the whole configuration may arrive as text. Here the text is parsed
        // like an object, and a worldpay_environment is enough to list worldpay.
        QTest::newRow("test mode config given as text") << QString::fromStdString(Json({{"is_test_payment_enabled", "1"},
                                                                   {"test_payment_config", R"({"dojo_api_key":"k","worldpay_environment":"test"})"}}).dump())
                                                        << QStringList{"dojo", "worldpay"} << false;
        // A given enabled_methods list wins over the credentials: teya has a client id but is not
        // in the list, so it is left out. The number 5 is turned into the text "5".
        QTest::newRow("test mode lists enabled methods as text") << R"({"is_test_payment_enabled":1,"test_payment_config":{"enabled_methods":["dojo",5],"teya_client_id":"x"}})"
                                                                 << QStringList{"dojo", "5"} << false;
        // The online entry is known by the number 2, whatever its name; the Cash entry before it
        // is skipped.
        QTest::newRow("id 2 with a methods list") << R"({"payment_methods":[{"id":1,"name":"Cash"},{"id":2,"name":"Card","methods":["dojo","worldpay"]}]})"
                                                  << QStringList{"dojo", "worldpay"} << true;
        QTest::newRow("id as text 2 does not count") << R"({"payment_methods":[{"id":"2","method":"teya"}]})" << QStringList{} << false;
        QTest::newRow("name Online with one method") << R"({"payment_methods":[{"id":7,"name":"Online","method":"teya"}]})"
                                                     << QStringList{"teya"} << true;
        // The entry with id 2 matches but names no methods, so the search goes on to the one named
        // Online.
        QTest::newRow("an online entry without methods is passed over") << R"({"payment_methods":[{"id":2},{"name":"Online","methods":["dojo"]}]})"
                                                                        << QStringList{"dojo"} << true;
        // For this switch the text "1" counts and the text "true" does not, so the test
        // configuration is ignored and the empty payment_methods decides.
        QTest::newRow("test switch as the text true stays off") << R"({"is_test_payment_enabled":"true","test_payment_config":{"teya_client_id":"x"},"payment_methods":[]})"
                                                                << QStringList{} << false;
    }

    void onlinePaymentMethods()
    {
        QFETCH(QString, kiosk);
        QFETCH(QStringList, expected);
        QFETCH(bool, onlineEnabled);
        // Empties the list first, so a row that sends no payment_methods can't pass or fail on the
        // list of the row before it.
        KioskConfig::initialize(reply({{"payment_methods", Json::array()}}));
        KioskConfig::initialize(reply(Json::parse(kiosk.toStdString())));
        QCOMPARE(KioskConfig::onlinePaymentMethods(), expected);
        QCOMPARE(KioskConfig::isOnlinePaymentEnabled(), onlineEnabled);
    }

    // A fault mended here: a test payment configuration given as text was read without bounds, so
    // one nested 200 000 levels deep ended the kiosk when it was copied.
    void aTestPaymentConfigurationTextPastTheBoundsIsNone()
    {
        std::string deep;
        for (int i = 0; i < 200000; ++i)
            deep += "{\"teya_client_id\":";
        // The braces are balanced and the text is valid JSON, so its depth is the one reason to
        // refuse it.
        deep += "0" + std::string(200000, '}');
        KioskConfig::initialize(reply({{"is_test_payment_enabled", true}, {"test_payment_config", deep}}));
        // Test mode is on and a teya_client_id is there by name, yet the refused text must count
        // as no configuration at all, without an exception leaving initialize().
        QCOMPARE(KioskConfig::onlinePaymentMethods(), QStringList());
    }

    void testModeSwitchesTheStorageKeys_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("text 1") << "\"1\"" << true;
        QTest::newRow("text true") << "\"true\"" << false;
        QTest::newRow("number 2") << "2" << false;
        QTest::newRow("absent") << "null" << false;
    }

    void testModeSwitchesTheStorageKeys()
    {
        QFETCH(QString, value);
        QFETCH(bool, on);
        // Turns test mode on first, so the rows that expect false prove that the value, or its
        // absence, switches it off again.
        KioskConfig::initialize(reply({{"is_test_payment_enabled", true}}));
        Json kiosk = Json::object();
        if (value != QLatin1String("null"))
            kiosk["is_test_payment_enabled"] = Json::parse(value.toStdString());
        KioskConfig::initialize(reply(kiosk));
        QCOMPARE(KioskConfig::isTestPaymentEnabled(), on);
        // The storage has its own copy of the switch, which must follow the configuration in both
        // directions.
        QCOMPARE(KioskStorage::testMode, on);
    }

    void loginTypeAndGreeting()
    {
        // Here "yes" counts as true, a looser reading than the test payment switch has, and the
        // greeting is trimmed.
        KioskConfig::initialize(reply({{"login_type", {{"guest_user", "yes"}, {"login_user", 0}, {"guest_login_text", " Hi there "}}}}));
        QVERIFY(KioskConfig::guestUserEnabled());
        QVERIFY(!KioskConfig::loginUserEnabled());
        QCOMPARE(KioskConfig::guestLoginText(), QStringLiteral("Hi there"));
        // The same two switches can stand directly on the kiosk under longer names. This reply has
        // no greeting, so the earlier one stays.
        KioskConfig::initialize(reply({{"guest_user_enabled", 1}, {"login_user_enabled", "TRUE"}}));
        QVERIFY(KioskConfig::guestUserEnabled());
        QVERIFY(KioskConfig::loginUserEnabled());
        QCOMPARE(KioskConfig::guestLoginText(), QStringLiteral("Hi there"));
        // With both forms missing the two switches go off; unlike the greeting, they are not
        // remembered.
        KioskConfig::initialize(reply(Json::object()));
        QVERIFY(!KioskConfig::guestUserEnabled());
        QVERIFY(!KioskConfig::loginUserEnabled());
    }

    void screensaversAndOrderTypes()
    {
        // Only the portrait is given, and the landscape stays empty instead of borrowing it.
        KioskConfig::initialize(reply({{"screensavers", {{"portrait", "ss/p.mp4"}}},
                                       {"order_types", {{"takeaway", {{"enabled", "1"}, {"image", "/t.png"}}}}}}));
        QCOMPARE(KioskConfig::portraitScreensaver(), kBase + QStringLiteral("/ss/p.mp4"));
        QCOMPARE(KioskConfig::landscapeScreensaver(), QString());
        // The result lists the three order types whatever the reply names; those it leaves out are
        // disabled and have a null image, so a reader finds the same keys each time.
        COMPARE_JSON(KioskConfig::orderTypes(), Json({{"dine_in", {{"enabled", false}, {"image", nullptr}}},
                                                     {"takeaway", {{"enabled", true}, {"image", (kBase + "/t.png").toStdString()}}},
                                                     {"delivery", {{"enabled", false}, {"image", nullptr}}}}));
        // A single screensaver serves both orientations. An order_types that is not an object
        // changes nothing, so takeaway stays enabled from the reply before.
        KioskConfig::initialize(reply({{"screensaver", "https://cdn.test/v.mp4"}, {"order_types", "none"}}));
        QCOMPARE(KioskConfig::portraitScreensaver(), QStringLiteral("https://cdn.test/v.mp4"));
        QCOMPARE(KioskConfig::landscapeScreensaver(), QStringLiteral("https://cdn.test/v.mp4"));
        COMPARE_JSON(KioskConfig::orderTypes().at("takeaway").at("enabled"), Json(true));
        // An empty screensaver_video keeps the current video; it is not a way to remove it.
        KioskConfig::initialize(reply({{"screensaver_video", ""}}));
        QCOMPARE(KioskConfig::portraitScreensaver(), QStringLiteral("https://cdn.test/v.mp4"));
    }

    void credentialsKioskLevelWinsAndEmptyKeeps()
    {
        // dojo_api_key comes twice: the one directly on the kiosk wins over the one under
        // integration. The other fields have no rival and are taken from integration.
        KioskConfig::initialize(reply({{"integration", {{"dojo_api_key", "int-key"}, {"teya_client_id", "int-teya"},
                                                         {"worldpay_environment", "prod"}, {"printer_ip", "10.0.0.7"}}},
                                       {"dojo_api_key", "kiosk-key"}}));
        QCOMPARE(KioskConfig::dojoApiKey(), QStringLiteral("kiosk-key"));
        QCOMPARE(KioskConfig::teyaClientId(), QStringLiteral("int-teya"));
        QCOMPARE(KioskConfig::worldpayEnvironment(), QStringLiteral("prod"));
        QCOMPARE(KioskConfig::printerIp(), QStringLiteral("10.0.0.7"));
        // Empty and blank credentials are read as not given, so a reply with unfilled fields can't
        // wipe working keys.
        KioskConfig::initialize(reply({{"integration", {{"dojo_api_key", ""}}}, {"teya_client_id", "  "}}));
        QCOMPARE(KioskConfig::dojoApiKey(), QStringLiteral("kiosk-key"));
        QCOMPARE(KioskConfig::teyaClientId(), QStringLiteral("int-teya"));
    }

    void rawConfigKeepsNoStaffPin()
    {
        // The reply is kept raw for fields that have no getter, but both PIN fields must be gone
        // from the kept copy while the rest, such as home_page_content, stays.
        KioskConfig::initialize(reply({{"name", "K"}, {"admin_pin", "1234"}, {"staff_pin", "5678"}, {"home_page_content", "hi"}}));
        const Json kiosk = KioskConfig::rawConfig().at("data").at("kiosk");
        QVERIFY(!kiosk.contains("admin_pin"));
        QVERIFY(!kiosk.contains("staff_pin"));
        COMPARE_JSON(kiosk.at("home_page_content"), Json("hi"));
    }

    void storedSessionAppliesLikeAReply()
    {
        // A stored session has a device_id beside "data" and no "success"; the fields are found
        // under "data" just as in a reply.
        KioskConfig::initialize({{"device_id", "D"}, {"data", {{"token", "t"}, {"kiosk", {{"name", "From Session"}}},
                                                               {"branch", {{"name", "High Street"}, {"timezone", "Asia/Tokyo"}}},
                                                               {"vendor", {{"name", "Vendor Ltd"}}}}}});
        QCOMPARE(KioskConfig::kioskName(), QStringLiteral("From Session"));
        QCOMPARE(KioskConfig::branchName(), QStringLiteral("High Street"));
        QCOMPARE(KioskConfig::vendorName(), QStringLiteral("Vendor Ltd"));
    }

    void localNowUsesTheBranchZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offsetSeconds");
        QTest::newRow("known zone") << "Asia/Tokyo" << 9 * 3600;
        // The fallback is main()'s Europe/London, which is an hour ahead of UTC on 1 May: 3600
        // seconds.
        QTest::newRow("unknown zone falls back to the machine's") << "Mars/Olympus" << 3600;
    }

    void localNowUsesTheBranchZone()
    {
        QFETCH(QString, zone);
        QFETCH(int, offsetSeconds);
        // Holds the clock nearly still, so the exact comparison with 12:00 below can succeed.
        Clock::setTimeScale(1e-9);
        Clock::setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        KioskConfig::initialize(reply(Json::object(), {{"timezone", zone.toStdString()}}));
        const QDateTime now = KioskConfig::localNow();
        QCOMPARE(now.offsetFromUtc(), offsetSeconds);
        // The zone changes only how the moment is shown; turned back to UTC it must be the same
        // instant.
        QCOMPARE(now.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    }

    void notifiersFireInOrderAndOnlyOnChange()
    {
        QStringList heard;
        // Connects one signal to a lambda that adds its name to heard. The list is captured by
        // reference, so the connections must not outlive this function; they are collected for the
        // disconnect at its end.
        const auto listen = [&](auto signal, const char* name) {
            return connect(KioskConfig::instance(), signal, this, [&heard, name] { heard.append(QLatin1String(name)); });
        };
        const QList<QMetaObject::Connection> connections = {
            listen(&KioskConfig::brandColorChanged, "brandColor"),
            listen(&KioskConfig::guestLoginTextChanged, "guestLoginText"),
            listen(&KioskConfig::logoChanged, "logo"),
            listen(&KioskConfig::kioskNameChanged, "kioskName"),
            listen(&KioskConfig::portraitBgChanged, "portraitBg"),
            listen(&KioskConfig::landscapeBgChanged, "landscapeBg"),
            listen(&KioskConfig::portraitScreensaverChanged, "portraitScreensaver"),
            listen(&KioskConfig::landscapeScreensaverChanged, "landscapeScreensaver"),
            listen(&KioskConfig::printerIpChanged, "printerIp"),
            listen(&KioskConfig::printerPortChanged, "printerPort"),
            listen(&KioskConfig::orderTypesChanged, "orderTypes"),
            listen(&KioskConfig::kioskClosedChanged, "kioskClosed"),
            listen(&KioskConfig::kioskInactiveChanged, "kioskInactive"),
            listen(&KioskConfig::configUpdatedChanged, "configUpdated"),
        };
        // Each field listened to gets a value that differs from the one in force, so that its
        // signal fires. init() left the kiosk open and active, hence is_open false and status 0.
        const Json config = reply({{"brand_color", "#010203"}, {"login_type", {{"guest_login_text", "Welcome"}}},
                                   {"logo", "l.png"}, {"name", "N"}, {"bg_portrait", "p.png"}, {"bg_landscape", "l.png"},
                                   {"screensavers", {{"portrait", "a.mp4"}, {"landscape", "b.mp4"}}},
                                   {"integration", {{"printer_ip", "10.9.9.9"}, {"printer_port", "9200"}}},
                                   {"order_types", {{"dine_in", {{"enabled", true}}}}}, {"status", 0}},
                                  {{"is_open", false}});
        KioskConfig::initialize(config);
        // The listeners run during initialize(), so the list shows the true order of the signals.
        // configUpdated comes last, after those of the single fields.
        QCOMPARE(heard, (QStringList{"brandColor", "guestLoginText", "logo", "kioskName", "portraitBg", "landscapeBg",
                                     "portraitScreensaver", "landscapeScreensaver", "printerIp", "printerPort",
                                     "orderTypes", "kioskClosed", "kioskInactive", "configUpdated"}));
        heard.clear();
        KioskConfig::initialize(config);
        // The same reply again changes no value, so the other signals stay silent; orderTypes and
        // configUpdated are sent with each reply, changed or not.
        QCOMPARE(heard, (QStringList{"orderTypes", "configUpdated"}));
        // The KioskConfig instance lives on after this test, and a later signal would write to a
        // list that no longer exists.
        for (const QMetaObject::Connection& connection : connections)
            disconnect(connection);
    }

    void permissionsStartAllAllowedAndAreReplacedWhole()
    {
        const Json initial = KioskConfig::permissions();
        QCOMPARE(initial.size(), size_t(8));
        for (const auto& [name, allowed] : initial.items())
            QVERIFY2(allowed == Json(true), name.c_str());
        // A reply's admin_permissions must not touch the permissions; setPermissions() is what
        // changes them here.
        KioskConfig::initialize(reply({{"admin_permissions", {{"reports", false}}}}));
        COMPARE_JSON(KioskConfig::permissions(), initial);
        KioskConfig::setPermissions({{"reports", false}});
        // The new set replaces the old one and is not merged into it: eight names become one.
        COMPARE_JSON(KioskConfig::permissions(), Json({{"reports", false}}));
        // Puts the first set back, because init() does not restore permissions for the next test.
        KioskConfig::setPermissions(initial);
    }
};

// Written out in place of QTEST_GUILESS_MAIN, whose main() leaves no room to set the zone first.
// The opening-hours rows and the fallback zone depend on London time.
int main(int argc, char** argv)
{
    // The opening hours follow the machine's clock; pin its zone to one with clock changes.
    qputenv("TZ", "Europe/London");
    // The C library remembers the zone it has read; tzset() makes it read TZ again, before the
    // application and the tests ask for local time.
    tzset();
    QCoreApplication app(argc, argv);
    TestKioskConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kiosk_config.moc"

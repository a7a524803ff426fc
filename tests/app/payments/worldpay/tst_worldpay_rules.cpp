/*
 * Checks the Worldpay rules that need no connection: how ids and merchant references are made,
 * which address is dialled, how a licence key is sent and its expiry read, which errors count as a
 * denied access, and what is blanked out of logs. Most tests come as a pair, where the function
 * ending in _data fills a table and QTest runs its partner once for each row. The environment
 * setting and the clock belong to the whole process, so cleanup puts both back after every run and
 * no row sees what an earlier one set.
 */
#include "payments/worldpay/worldpay_endpoint.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_service.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// A fixed instant for the expiry rows, so that their results do not depend on when the tests run.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Encodes the way the parts of a JWT are written: the URL alphabet, and no padding at the end.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a three-part token around the payload. The last part is the same text whatever the
// payload, so no test here can depend on a signature that matches.
QString token(const QByteArray& payload)
{
    return base64Url(R"({"alg":"HS256"})") + u'.' + base64Url(payload) + QStringLiteral(".c2ln");
}

}  // namespace

// QTest keeps table cells as QVariant, so a type used in addColumn and QFETCH has to be known to
// the meta-type system.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

class TestWorldpayRules : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot by its name after each test function, and after each row of one that
    // has a table, also when the row failed.
    void cleanup();

    void idsAreRandomUuids();
    void merchantReferenceIsMicrosecondsInBase36();
    void endpointFollowsTheSettingAndTheLiveFlag_data();
    void endpointFollowsTheSettingAndTheLiveFlag();
    void paypointReferenceOutsideTheAlphabetIsRefused_data();
    void paypointReferenceOutsideTheAlphabetIsRefused();
    void licenceKeyInTheUpgradeAndInConnect_data();
    void licenceKeyInTheUpgradeAndInConnect();
    void licenceKeyWithALineBreakIsRefused();
    void licenceKeyExpiry_data();
    void licenceKeyExpiry();
    void accessDeniedByKind_data();
    void accessDeniedByKind();
    void refusalKinds_data();
    void refusalKinds();
    void credentialsAreLeftOutOfLogs_data();
    void credentialsAreLeftOutOfLogs();
};

void TestWorldpayRules::cleanup()
{
    qunsetenv("KIOSK_WORLDPAY_URL");
    Clock::reset();
}

void TestWorldpayRules::idsAreRandomUuids()
{
    // The 4 that opens the third group is the version of a random UUID, and 8, 9, a or b at the
    // start of the fourth is its variant. Capital letters are refused.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = WorldpayService::_genId();
        QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    // A set drops duplicates, so its size reaches 1000 only if no id came twice.
    QCOMPARE(seen.size(), 1000);
}

// The reference is the time in microseconds written with the digits 0-9 and A-Z. For
// 1'700'000'000'123'456 the highest power that fits is 36^9, about 1.016e14, which goes in 16
// times, and 16 is the digit G. Values from 36^9 up to just under 36^10, about 3.66e15, have ten
// digits, which is why the length can be checked against the running clock too.
void TestWorldpayRules::merchantReferenceIsMicrosecondsInBase36()
{
    QCOMPARE(WorldpayService::_merchantRefAt(1'700'000'000'123'456), QStringLiteral("GQLL7VDGZK"));
    QCOMPARE(WorldpayService::_genMerchantRef().size(), 10);
}

void TestWorldpayRules::endpointFollowsTheSettingAndTheLiveFlag_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("url");

    QTest::newRow("live") << "" << true << "wss://ipscloud.worldpay.com:443/ipc-app/payment/INST-001_a";
    QTest::newRow("test") << "" << false << "wss://ws.muat.worldpaypp.com:443/ipc-app/payment/INST-001_a";
    // A setting that is not blank wins over the live flag: this row asks for live and still gets
    // the local address.
    QTest::newRow("the setting, live or not") << "wss://127.0.0.1:4443" << true << "wss://127.0.0.1:4443/ipc-app/payment/INST-001_a";
    // Blanks around the setting are dropped, and so is its own path: /x does not appear in front
    // of /ipc-app.
    QTest::newRow("the setting with a path left over") << " wss://localhost:4443/x " << false
                                                       << "wss://localhost:4443/ipc-app/payment/INST-001_a";
}

void TestWorldpayRules::endpointFollowsTheSettingAndTheLiveFlag()
{
    QFETCH(QString, setting);
    QFETCH(bool, live);
    QFETCH(QString, url);
    // The rows run in one process with different settings, so the address has to be worked out
    // from the environment at each call and not kept from the first.
    qputenv("KIOSK_WORLDPAY_URL", setting.toUtf8());
    QCOMPARE(WorldpayService::_wsUrl(QStringLiteral("INST-001_a"), live).toString(QUrl::FullyEncoded), url);
}

// The reference becomes the last part of the URL's path, so a slash, a question mark or a line
// break in it could change what is requested. Such text is refused outright rather than escaped.
void TestWorldpayRules::paypointReferenceOutsideTheAlphabetIsRefused_data()
{
    QTest::addColumn<QString>("reference");
    QTest::newRow("empty") << "";
    QTest::newRow("21 characters") << "ABCDEFGHIJ0123456789x";
    QTest::newRow("a blank") << "T 1";
    QTest::newRow("a slash") << "T1/../admin";
    QTest::newRow("a query") << "T1?x=1";
    // This is a letter by Unicode's reckoning, so a check that accepts any letter would let it
    // through; the alphabet has to be spelled out.
    QTest::newRow("a letter outside A-Z") << "Tä1";
    QTest::newRow("a line break") << "T1\r\nHost: x";
}

void TestWorldpayRules::paypointReferenceOutsideTheAlphabetIsRefused()
{
    QFETCH(QString, reference);
    // QFAIL returns from the function when no exception comes. An exception of another type is not
    // caught here, so it cannot pass for a refusal.
    try {
        WorldpayService::_wsUrl(reference, true);
        QFAIL("the reference was taken");
    } catch (const WorldpayError& error) {
        QVERIFY(error.kind() == WorldpayError::Kind::invalidInput);
    }
    // The longest reference allowed has 20 characters. Together with the row of 21 this pins the
    // limit from both sides.
    QVERIFY(WorldpayService::_wsUrl(QStringLiteral("ABCDEFGHIJ0123456789"), true).isValid());
}

// The two forms of the key follow different rules. The upgrade header keeps the key as given and
// puts "Bearer " in front unless the text already starts with "Bearer", capital B included. The
// other form trims blanks and takes the word off in either case, but only when white space follows
// it. So "bearer abc.def" becomes "Bearer bearer abc.def" in the header and "abc.def" in the
// other, while "Bearerabc" stays whole in both.
void TestWorldpayRules::licenceKeyInTheUpgradeAndInConnect_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("authorization");
    QTest::addColumn<QString>("wpAuthorization");

    QTest::newRow("with Bearer") << "Bearer abc.def" << "Bearer abc.def" << "abc.def";
    QTest::newRow("without it") << "abc.def" << "Bearer abc.def" << "abc.def";
    QTest::newRow("bearer in lower case") << "bearer abc.def" << "Bearer bearer abc.def" << "abc.def";
    QTest::newRow("Bearer without a blank after it") << "Bearerabc" << "Bearerabc" << "Bearerabc";
    QTest::newRow("blanks around the key") << " abc.def " << "Bearer  abc.def " << "abc.def";
    QTest::newRow("Bearer and a tab") << "Bearer\tabc" << "Bearer\tabc" << "abc";
}

void TestWorldpayRules::licenceKeyInTheUpgradeAndInConnect()
{
    QFETCH(QString, key);
    QFETCH(QString, authorization);
    QFETCH(QString, wpAuthorization);
    const QNetworkRequest request = WorldpayEndpoint::upgradeRequest(QUrl(QStringLiteral("wss://h/x")), key);
    QCOMPARE(QString::fromUtf8(request.rawHeader("Authorization")), authorization);
    QCOMPARE(WorldpayEndpoint::wpAuthorization(key), wpAuthorization);
    // With no key the header is left out altogether, not sent empty.
    QVERIFY(!WorldpayEndpoint::upgradeRequest(QUrl(QStringLiteral("wss://h/x")), std::nullopt).hasRawHeader("Authorization"));
}

// A line break inside a header value would begin a header of its own, so such a key must be
// stopped before the request is built. The NUL character is refused the same way.
void TestWorldpayRules::licenceKeyWithALineBreakIsRefused()
{
    for (const QString& key : {QStringLiteral("abc\r\nX-Other: 1"), QStringLiteral("abc\n"), QStringLiteral("a") + QChar(0)}) {
        try {
            WorldpayEndpoint::upgradeRequest(QUrl(QStringLiteral("wss://h/x")), key);
            QFAIL("the key went into the upgrade");
        } catch (const WorldpayError& error) {
            QVERIFY(error.kind() == WorldpayError::Kind::invalidInput);
            // The error text may end up in a log or on a screen, so it must not repeat the key it
            // complains about.
            QVERIFY(!error.message().contains(QLatin1String("abc")));
        }
    }
}

// Three answers are expected for each key: whether its payload can be read, whether it counts as
// expired, and its expiry date if it has one. A key that cannot be read counts as expired, whereas
// a readable one without an expiry never expires.
void TestWorldpayRules::licenceKeyExpiry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<qint64>("expiry");  // seconds since the epoch; -1: none

    const qint64 now = kNow.toSecsSinceEpoch();
    QTest::newRow("a second ahead") << token(QByteArray(R"({"exp":)") + QByteArray::number(now + 1) + '}') << true << false << now + 1;
    QTest::newRow("a second past") << token(QByteArray(R"({"exp":)") + QByteArray::number(now - 1) + '}') << true << true << now - 1;
    // The comparison is strict: a key is still good at the second named in exp and expires only
    // after it.
    QTest::newRow("at the very instant") << token(QByteArray(R"({"exp":)") + QByteArray::number(now) + '}') << true << false << now;
    // The fraction is cut off in the date: an exp of 1700000000.5 gives the second 1700000000.
    QTest::newRow("fractional seconds") << token(QByteArray(R"({"exp":)") + QByteArray::number(now) + ".5}") << true << false << now;
    QTest::newRow("no exp never expires") << token(R"({"sub":"pos"})") << true << false << qint64(-1);
    QTest::newRow("a null exp never expires") << token(R"({"exp":null})") << true << false << qint64(-1);
    // An exp that is there but is no number is not treated like an absent one: the key counts as
    // expired, though no date can be given.
    QTest::newRow("an exp that is text") << token(R"({"exp":"soon"})") << true << true << qint64(-1);
    QTest::newRow("two parts, no signature") << base64Url("{}") + u'.' + base64Url(R"({"exp":1})") << true << true << qint64(1);
    QTest::newRow("one part") << base64Url(R"({"exp":1})") << false << true << qint64(-1);
    // Four base64 characters carry three bytes. The five of "abcde" leave one over, which holds 6
    // bits and cannot make a byte, so the payload is refused.
    QTest::newRow("a payload of length 1 modulo 4") << QStringLiteral("e30.abcde.sig") << false << true << qint64(-1);
    QTest::newRow("a payload that is not JSON") << base64Url("{}") + u'.' + base64Url("not json") << false << true << qint64(-1);
    // Valid JSON is not enough; the payload has to be an object.
    QTest::newRow("a payload that is a JSON list") << token("[1,2]") << false << true << qint64(-1);
    QTest::newRow("Bearer in front") << QStringLiteral("Bearer ") + token(R"({"exp":1})") << true << true << qint64(1);
}

void TestWorldpayRules::licenceKeyExpiry()
{
    QFETCH(QString, key);
    QFETCH(bool, readable);
    QFETCH(bool, expired);
    QFETCH(qint64, expiry);
    // At this scale a real second moves the clock by a millionth of a second, so it practically
    // stands still at kNow. Otherwise the row at the very instant could expire while it is being
    // checked.
    Clock::setTimeScale(1e-6);
    Clock::setNow(kNow);
    QCOMPARE(WorldpayService::decodeJwtPayload(key).has_value(), readable);
    QCOMPARE(WorldpayService::isJwtExpired(key), expired);
    const std::optional<QDateTime> date = WorldpayService::jwtExpiryDate(key);
    QCOMPARE(date.has_value(), expiry >= 0);
    if (date) {
        QCOMPARE(date->toSecsSinceEpoch(), expiry);
        // The date comes in local time, ready for display; the seconds compared above are the same
        // in any time zone.
        QCOMPARE(date->timeSpec(), Qt::LocalTime);
    }
}

// The kind of the error decides, never its text or status number. Only a WorldpayError of kind
// accessDenied counts here, even where another error mentions 401 or carries status 403.
void TestWorldpayRules::accessDeniedByKind_data()
{
    QTest::addColumn<std::shared_ptr<std::exception>>("error");
    QTest::addColumn<bool>("denied");

    using Kind = WorldpayError::Kind;
    // The cast to the base pointer is needed because QTest compares the type of each cell with
    // that of its column and does not convert between pointer types.
    QTest::newRow("Worldpay refused the key") << std::shared_ptr<std::exception>(
        std::make_shared<WorldpayError>(Kind::accessDenied, QStringLiteral("Access is denied"))) << true;
    QTest::newRow("a refusal naming 401 and 403 in a reference")
        << std::shared_ptr<std::exception>(std::make_shared<WorldpayError>(Kind::refused, QStringLiteral("Terminal 4013 busy, ref 1401")))
        << false;
    QTest::newRow("a plain error saying 401 Unauthorized")
        << std::shared_ptr<std::exception>(std::make_shared<std::runtime_error>("HTTP 401 Unauthorized")) << false;
    QTest::newRow("a transport failure with status 403")
        << std::shared_ptr<std::exception>(std::make_shared<TransportError>(TransportError::Kind::HttpStatus, QStringLiteral("HTTP 403"), 403))
        << false;
}

void TestWorldpayRules::accessDeniedByKind()
{
    QFETCH(std::shared_ptr<std::exception>, error);
    QFETCH(bool, denied);
    QCOMPARE(WorldpayService::isAccessDeniedError(*error), denied);
}

// Here the kind is read from the text of a refusal. The phrases count anywhere and in any case,
// but 401 and 403 only as a whole number at the start, after any blanks.
void TestWorldpayRules::refusalKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("denied");

    QTest::newRow("Access is denied") << "Access is denied" << true;
    QTest::newRow("ACCESS DENIED in a sentence") << "Session rejected: ACCESS DENIED for paypoint" << true;
    QTest::newRow("Unauthorized") << "unauthorized" << true;
    QTest::newRow("a status 401") << "401" << true;
    QTest::newRow("a status 403 with its reason") << " 403 Forbidden" << true;
    // The digits 401 stand inside 14013, so a plain search for them would wrongly report a denied
    // access.
    QTest::newRow("a reference holding 401") << "Payment ref 14013 failed" << false;
    QTest::newRow("a number starting with 4030") << "40301 terminal offline" << false;
    QTest::newRow("another refusal") << "Terminal busy" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestWorldpayRules::refusalKinds()
{
    QFETCH(QString, text);
    QFETCH(bool, denied);
    QCOMPARE(WorldpayError::kindOfRefusal(text) == WorldpayError::Kind::accessDenied, denied);
}

// Only the value of a secret field is replaced, by a note of its length; the blanks, the order and
// the other fields stay as they were, so a logged frame can still be followed.
void TestWorldpayRules::credentialsAreLeftOutOfLogs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    // The raw strings carry the delimiter j because the expected text holds a closing bracket
    // followed by a quote, which would end a plain raw string early.
    QTest::newRow("the registration request")
        << R"j({"pointOfSaleId":"POS-1","pointOfSaleReference":"Kiosk","pointOfSaleActivationCode":"ACT-9"})j"
        << R"j({"pointOfSaleId":"POS-1","pointOfSaleReference":"Kiosk","pointOfSaleActivationCode":"(left out, 5 characters)"})j";
    // The escaped quote must not end the value early, or the rest of the key would be logged. The
    // length counts the text as written: a, b, the backslash, the quote and c make 5.
    QTest::newRow("a key reply with blanks and an escaped quote")
        << R"j({ "pointOfSaleLicenseKey" : "ab\"c" , "x":1})j"
        << R"j({ "pointOfSaleLicenseKey" : "(left out, 5 characters)" , "x":1})j";
    QTest::newRow("a raw frame") << "MESSAGE\nsubscription:sub-refresh\n\n{\"pointOfSaleLicenseKey\":\"k.e.y\"}"
                                 << "MESSAGE\nsubscription:sub-refresh\n\n{\"pointOfSaleLicenseKey\":\"(left out, 5 characters)\"}";
    // In a CONNECT frame the key stands in a header line, so its value runs to the end of the line
    // instead of to a quote.
    QTest::newRow("a CONNECT frame") << "CONNECT\nx-wp-authorization:abc.def\nhost:h\n"
                                     << "CONNECT\nx-wp-authorization:(left out, 7 characters)\nhost:h\n";
    QTest::newRow("nothing secret") << "RECEIPT\nreceipt-id:sub-done\n" << "RECEIPT\nreceipt-id:sub-done\n";
}

void TestWorldpayRules::credentialsAreLeftOutOfLogs()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(WorldpayLog::withoutCredentials(text), logged);
}

QTEST_GUILESS_MAIN(TestWorldpayRules)
#include "tst_worldpay_rules.moc"

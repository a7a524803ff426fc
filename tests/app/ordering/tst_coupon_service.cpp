/*
 * Checks the coupon rules as table rows: a coupon record is written as JSON text, parsed in the
 * test slot and handed to static functions of CouponService, so no backend or cart is involved.
 * The rows follow a coupon from its worth and its flags, through the order types and cart lines it
 * covers, to the code offered in the field and the texts shown. Functions that may return nothing
 * are read with an empty string as the fallback, so an empty expected text stands for no answer.
 */
#include "cart_fixture.h"
#include "ordering/coupon_service.h"
#include "core/backend/kiosk_api.h"
#include "core/base/transport_error.h"

#include <QTest>

#include <memory>

// Both types are used as data columns. The error travels as a shared pointer to its base class, so
// the object keeps its real type on the way from the row to the test.
Q_DECLARE_METATYPE(QList<CartItem>)
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

using namespace cart_fixture;

namespace {

Json json(const char* text)
{
    return Json::parse(text);
}

using Error = std::shared_ptr<std::exception>;

}  // namespace

// The coupon rules: what a coupon is worth, for which order types and lines, what the field
// offers, and every text the customer can read.
class TestCouponService : public QObject
{
    Q_OBJECT

private slots:
    void discount_data()
    {
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<double>("eligibleSum");
        QTest::addColumn<double>("discount");

        // 10 percent of 19.99 is 1.999, which becomes 2.00 when rounded to whole pence.
        QTest::newRow("10 percent of 19.99 is rounded to 2.00") << R"({"coupon_type":"percent","coupon_price":"10"})" << 19.99 << 2.0;
        // 10 percent of 1.25 is 0.125, exactly halfway. Rounding the tie to the even digit would
        // give 0.12, so the row tells the two rules apart.
        QTest::newRow("a percentage tie rounds away from zero") << R"({"coupon_type":"percent","coupon_price":"10"})" << 1.25 << 0.13;
        QTest::newRow("12.5 percent") << R"({"coupon_type":"percent","coupon_price":12.5})" << 10.0 << 1.25;
        QTest::newRow("fixed amount below the sum") << R"({"coupon_type":"fixed","coupon_price":"5.00"})" << 20.0 << 5.0;
        // The discount is held at the eligible sum, so an order can't fall below zero.
        QTest::newRow("fixed 30 on 20 gives 20") << R"({"coupon_type":"fixed","coupon_price":"30"})" << 20.0 << 20.0;
        // Only percentages are rounded. A fixed 0.125 comes back with all its decimals.
        QTest::newRow("fixed amount is not rounded") << R"({"coupon_price":"0.125"})" << 20.0 << 0.125;
        QTest::newRow("negative price gives 0") << R"({"coupon_type":"fixed","coupon_price":"-3"})" << 20.0 << 0.0;
        // The type is matched with its case: as a percentage this would be 5 on a sum of 50, but
        // the expected 10 is the fixed amount.
        QTest::newRow("Percent with a capital P is a fixed amount") << R"({"coupon_type":"Percent","coupon_price":"10"})" << 50.0 << 10.0;
        QTest::newRow("no type is a fixed amount") << R"({"coupon_price":"4"})" << 50.0 << 4.0;
        QTest::newRow("price that is not a number counts as 0") << R"({"coupon_type":"fixed","coupon_price":"ten"})" << 50.0 << 0.0;
        QTest::newRow("no price counts as 0") << R"({"coupon_type":"percent"})" << 50.0 << 0.0;
        // 150 percent of 8 is 12, which the same limit as for fixed amounts brings down to 8.
        QTest::newRow("percentage over 100 is held at the sum") << R"({"coupon_type":"percent","coupon_price":"150"})" << 8.0 << 8.0;
    }

    void discount()
    {
        QFETCH(QString, coupon);
        QFETCH(double, eligibleSum);
        QFETCH(double, discount);
        QCOMPARE(CouponService::discount(json(coupon.toUtf8()), eligibleSum), discount);
    }

    void parseBool_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("result");

        // The empty text is this table's sign for a missing field. The test turns it into a null
        // pointer, and a missing flag means allowed.
        QTest::newRow("absent") << "" << true;
        QTest::newRow("null") << "null" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("text 0") << R"("0")" << false;
        QTest::newRow("text FALSE in capitals") << R"("FALSE")" << false;
        QTest::newRow("text No") << R"("No")" << false;
        // An empty text in the record is false, although a missing field and a null are both true.
        QTest::newRow("empty text") << R"("")" << false;
        QTest::newRow("text yes") << R"("yes")" << true;
        // The leading blank keeps the text from matching "0", and a text that matches none of the
        // false words counts as true.
        QTest::newRow("text with blanks is not trimmed") << R"(" 0")" << true;
    }

    void parseBool()
    {
        QFETCH(QString, value);
        QFETCH(bool, result);
        const Json parsed = value.isEmpty() ? Json() : json(value.toUtf8());
        // The function takes a pointer so that a missing field can be told from a null value. The
        // parsed value is a local that outlives the call.
        QCOMPARE(CouponService::parseBool(value.isEmpty() ? nullptr : &parsed), result);
    }

    void orderTypeRefusal_data()
    {
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<int>("orderType");
        QTest::addColumn<QString>("refusal");

        // The flags come as numbers and as text in one record, since every order type goes through
        // the same reading of flags.
        const char* dineInOnly = R"({"allow_takeaway":0,"allow_dine_in":1,"allow_delivery":"no"})";
        QTest::newRow("takeaway refused") << dineInOnly << 1 << "This coupon is not valid for takeaway orders.";
        QTest::newRow("dine in allowed") << dineInOnly << 2 << "";
        QTest::newRow("delivery refused") << dineInOnly << 3 << "This coupon is not valid for delivery orders.";
        QTest::newRow("dine in refused") << R"({"allow_dine_in":false})" << 2 << "This coupon is not valid for dine-in orders.";
        QTest::newRow("flags absent allow everything") << "{}" << 3 << "";
        // Each flag belongs to one of the order types 1 to 3, so type 4 has no flag that could
        // refuse it.
        QTest::newRow("another order type is always allowed") << R"({"allow_takeaway":0,"allow_dine_in":0,"allow_delivery":0})" << 4 << "";
    }

    void orderTypeRefusal()
    {
        QFETCH(QString, coupon);
        QFETCH(int, orderType);
        QFETCH(QString, refusal);
        const Json record = json(coupon.toUtf8());
        QCOMPARE(CouponService::orderTypeRefusal(record, orderType).value_or(QString()), refusal);
        // The yes-or-no form must agree with the text form in every row: allowed exactly when
        // there is no refusal.
        QCOMPARE(CouponService::isAllowedForOrderType(record, orderType), refusal.isEmpty());
    }

    void eligibility_data()
    {
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<QList<CartItem>>("lines");
        QTest::addColumn<double>("eligibleSum");
        QTest::addColumn<QStringList>("eligibleNames");
        QTest::addColumn<QStringList>("excludedNames");

        // Margherita appears on two lines at different prices. Both lines add to the sum, but the
        // name must be listed once, at the place where it first appears.
        const QList<CartItem> mixed = {plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59), plain(kPizza, 1, 11.5),
                                       plain(kPepperoni, 1, 9.49)};
        QTest::newRow("no lists cover every line")
            << "{}" << mixed << 2 * 7.99 + 1.59 + 11.5 + 9.49
            << QStringList{"Margherita", "Cola", "Pepperoni"} << QStringList{};
        // The sum takes price times quantity: 15.98 and 11.50 for the two Margherita lines and
        // 9.49 for Pepperoni make 36.97, with Cola's 1.59 left out.
        QTest::newRow("ids compare as text: the number 11 covers category \"11\"")
            << R"({"category_ids":[11]})" << mixed << 2 * 7.99 + 11.5 + 9.49
            << QStringList{"Margherita", "Pepperoni"} << QStringList{"Cola"};
        QTest::newRow("excluded category")
            << R"({"exclude_category_ids":["18"]})" << mixed << 2 * 7.99 + 11.5 + 9.49
            << QStringList{"Margherita", "Pepperoni"} << QStringList{"Cola"};
        // Exclusion wins over inclusion, so category 11 drops out and only Cola's 1.59 remains.
        QTest::newRow("a category both included and excluded is not covered")
            << R"({"category_ids":[11,18],"exclude_category_ids":[11]})" << mixed << 1.59
            << QStringList{"Cola"} << QStringList{"Margherita", "Pepperoni"};
        // A text or an object in place of an array is treated as if the list were absent. Neither
        // restricts, so Cola stays covered although its category is named.
        QTest::newRow("lists that are not lists restrict nothing")
            << R"({"category_ids":"11","exclude_category_ids":{"a":18}})" << QList<CartItem>{plain(kCola, 1, 1.59)} << 1.59
            << QStringList{"Cola"} << QStringList{};
        // With an include list in force, a line must match something on it, and a product without
        // a category has nothing to match with.
        QTest::newRow("a product without a category is left out by any include list")
            << R"({"category_ids":[11]})" << QList<CartItem>{plain(product({.id = 9, .name = "Tea"}), 1, 1.0), plain(kPizza, 1, 7.99)}
            << 7.99 << QStringList{"Margherita"} << QStringList{"Tea"};
        QTest::newRow("nothing covered")
            << R"({"category_ids":[12]})" << QList<CartItem>{plain(product({.id = 9, .name = "Tea"}), 1, 1.0)}
            << 0.0 << QStringList{} << QStringList{"Tea"};
    }

    void eligibility()
    {
        QFETCH(QString, coupon);
        QFETCH(QList<CartItem>, lines);
        QFETCH(double, eligibleSum);
        QFETCH(QStringList, eligibleNames);
        QFETCH(QStringList, excludedNames);
        const CouponEligibility result = CouponService::eligibility(json(coupon.toUtf8()), lines);
        QCOMPARE(result.eligibleSum, eligibleSum);
        QCOMPARE(result.eligibleNames, eligibleNames);
        QCOMPARE(result.excludedNames, excludedNames);
        QCOMPARE(result.someExcluded, !excludedNames.isEmpty());
        // A coupon can be applied only when the lines it covers come to more than zero, so a
        // coupon that covers nothing isn't applicable.
        QCOMPARE(result.applicable(), eligibleSum > 0);
    }

    void prefillCode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("orderType");
        QTest::addColumn<QString>("code");

        const char* three = R"([{"coupon_type":"percent","coupon_price":"10"},
                                {"coupon_code":"NOTAKEAWAY","allow_takeaway":"0"},
                                {"coupon_code":"ANYTIME"}])";
        // The first entry has no code and the second refuses takeaway with the text "0", so the
        // third is offered. For dine-in the second already qualifies and the search ends there.
        QTest::newRow("takeaway skips the coupon without code and the one not for takeaway") << three << 1 << "ANYTIME";
        QTest::newRow("dine in takes the first one with a code") << three << 2 << "NOTAKEAWAY";
        QTest::newRow("entries that are not objects are skipped") << R"([5,"x",null,{"coupon_code":"OK"}])" << 1 << "OK";
        QTest::newRow("an empty code does not count") << R"([{"coupon_code":""},{"coupon_code":"NEXT"}])" << 1 << "NEXT";
        QTest::newRow("a code that is a number is taken as text") << R"([{"coupon_code":2024}])" << 1 << "2024";
        QTest::newRow("no suitable coupon") << R"([{"coupon_code":"X","allow_delivery":false}])" << 3 << "";
        // A single coupon object is not accepted in place of the list, even with a usable code in
        // it.
        QTest::newRow("a stored value that is not a list") << R"({"coupon_code":"X"})" << 1 << "";
    }

    void prefillCode()
    {
        QFETCH(QString, stored);
        QFETCH(int, orderType);
        QFETCH(QString, code);
        QCOMPARE(CouponService::prefillCode(json(stored.toUtf8()), orderType).value_or(QString()), code);
    }

    void infoText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("orderType");
        QTest::addColumn<QString>("text");

        // The code EATIN is stored twice, with different prices and flags, so the rows can show
        // that the first match alone decides.
        const char* stored = R"([{"coupon_code":"TEN","coupon_type":"percent","coupon_price":"10"},
                                 {"coupon_code":"HALF","coupon_type":"percent","coupon_price":"12.50"},
                                 {"coupon_code":"FIVE","coupon_type":"fixed","coupon_price":5},
                                 {"coupon_code":"EATIN","coupon_price":"3","allow_takeaway":0},
                                 {"coupon_code":"EATIN","coupon_price":"9"},
                                 {"coupon_code":"ODD","coupon_price":"lots"}])";
        QTest::newRow("whole percentage without decimals") << stored << "TEN" << 1 << "10% off your order";
        // The field's "half" finds "HALF", and the stored "12.50" loses its trailing zero in the
        // text.
        QTest::newRow("other percentage in its shortest form") << stored << "half" << 1 << "12.5% off your order";
        // Blanks around the typed code are ignored, and an amount is written with two decimals
        // after the currency sign.
        QTest::newRow("fixed amount with the currency") << stored << "  five " << 1 << "£5.00 off your order";
        // The first EATIN refuses takeaway. The second would allow it with 9 off, but the search
        // doesn't go on, so no text is shown.
        QTest::newRow("first match not for the order type, a later one is not considered") << stored << "EATIN" << 1 << "";
        QTest::newRow("first match for the order type") << stored << "eatin" << 2 << "£3.00 off your order";
        QTest::newRow("price that is not a number") << stored << "ODD" << 1 << "£0.00 off your order";
        QTest::newRow("no stored coupon with the code") << stored << "OTHER" << 1 << "";
        // Only blanks are left in the field, which counts as no code.
        QTest::newRow("empty field") << stored << "   " << 1 << "";
    }

    void infoText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(int, orderType);
        QFETCH(QString, text);
        QCOMPARE(CouponService::infoText(json(stored.toUtf8()), field, orderType, QStringLiteral("£")).value_or(QString()), text);
    }

    void failureMessage_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("message");

        QTest::newRow("backend text") << Error(std::make_shared<KioskApiError>("This coupon has expired."))
                                      << "This coupon has expired.";
        // The marker is removed at both places, and the blank at the end goes too.
        QTest::newRow("every Exception: is taken out")
            << Error(std::make_shared<std::runtime_error>("Exception: Coupon Exception: used up ")) << "Coupon used up";
        // The same error class as the first row, but here the text is the client's own wrapping.
        // It is recognised by its wording and replaced, so the customer never reads about JSON.
        QTest::newRow("client's network wrapping") << Error(std::make_shared<KioskApiError>("Network error: invalid JSON"))
                                                   << "Invalid coupon code or network error.";
        // Nothing remains once the marker is taken out, so the general text steps in and the
        // customer doesn't get an empty message.
        QTest::newRow("nothing left") << Error(std::make_shared<std::runtime_error>(" Exception: ")) << "Invalid coupon code or network error.";
        QTest::newRow("refused connection")
            << Error(std::make_shared<TransportError>(TransportError::Kind::Network, "SocketException: Connection refused"))
            << "Invalid coupon code or network error.";
        QTest::newRow("time-out")
            << Error(std::make_shared<TransportError>(TransportError::Kind::Timeout, "TimeoutException: the request timed out"))
            << "Invalid coupon code or network error.";
    }

    void failureMessage()
    {
        QFETCH(Error, error);
        QFETCH(QString, message);
        // The error is handed over as a plain std::exception, so the rows cover different error
        // classes through one call.
        QCOMPARE(CouponService::failureMessage(*error), message);
    }
};

QTEST_GUILESS_MAIN(TestCouponService)
#include "tst_coupon_service.moc"

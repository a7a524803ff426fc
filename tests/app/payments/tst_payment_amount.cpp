/*
 * Checks the conversion of a decimal amount to a currency's minor units and the lookup of a
 * currency code by its symbol, each from a table of rows. The amounts are chosen where binary
 * fractions and rounding could shift the result by one unit.
 */
#include "payments/payment_amount.h"

#include <QTest>

class TestPaymentAmount : public QObject
{
    Q_OBJECT

private slots:
    void minorUnits_data();
    void minorUnits();
    void currencyCodes_data();
    void currencyCodes();
};

void TestPaymentAmount::minorUnits_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("minor");

    QTest::newRow("a lower-case code is read as upper case") << "gbp" << 12.5 << qint64(1250);
    QTest::newRow("yen has no minor unit; a half goes up") << "JPY" << 1200.5 << qint64(1201);
    // 0.005 × 100 is 0.5, and the half goes up to 1.
    QTest::newRow("half a cent goes away from zero") << "USD" << 0.005 << qint64(1);
    // The product falls just short of 1001, so cutting the fraction off would lose a cent.
    QTest::newRow("a product just below the cent") << "EUR" << 10.01 << qint64(1001);
    // The nearest double to 1.005 is slightly smaller, so the product stays under 100.5 and gives
    // 100.
    QTest::newRow("1.005 is stored below the half") << "GBP" << 1.005 << qint64(100);
    QTest::newRow("0.29 is rounded, not cut") << "EUR" << 0.29 << qint64(29);
    QTest::newRow("won without a minor unit") << "KRW" << 15000.4 << qint64(15000);
    QTest::newRow("dong without a minor unit") << "VND" << 25000.0 << qint64(25000);
    QTest::newRow("rupiah without a minor unit") << "IDR" << 9999.5 << qint64(10000);
    QTest::newRow("a lower-case code without a minor unit") << "jpy" << 500.0 << qint64(500);
    QTest::newRow("rupees have paise") << "INR" << 99.99 << qint64(9999);
}

void TestPaymentAmount::minorUnits()
{
    QFETCH(QString, code);
    QFETCH(double, amount);
    QFETCH(qint64, minor);

    QCOMPARE(payment_amount::toMinorUnits(code, amount), minor);
}

void TestPaymentAmount::currencyCodes_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("code");

    QTest::newRow("pound") << QString::fromUtf8("£") << "GBP";
    QTest::newRow("euro") << QString::fromUtf8("€") << "EUR";
    QTest::newRow("dollar") << "$" << "USD";
    QTest::newRow("yen") << QString::fromUtf8("¥") << "JPY";
    QTest::newRow("rupee") << QString::fromUtf8("₹") << "INR";
    QTest::newRow("won") << QString::fromUtf8("₩") << "KRW";
    QTest::newRow("no symbol is no currency") << "" << QString();
    // The symbol has to match as a whole; finding "$" inside "US$" would wrongly give USD.
    QTest::newRow("a symbol that merely holds a known one") << "US$" << QString();
    QTest::newRow("a code in place of a symbol") << "CHF" << QString();
    QTest::newRow("spaces around a known symbol") << QString::fromUtf8(" £ ") << "GBP";
}

void TestPaymentAmount::currencyCodes()
{
    QFETCH(QString, symbol);
    QFETCH(QString, code);

    // An empty code in a row stands for "no currency", which the lookup reports as nullopt and not
    // as an empty string.
    const std::optional<QString> expected = code.isEmpty() ? std::nullopt : std::optional(code);
    QCOMPARE(payment_amount::currencyCodeFromSymbol(symbol), expected);
}

QTEST_GUILESS_MAIN(TestPaymentAmount)
#include "tst_payment_amount.moc"

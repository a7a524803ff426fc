/*
 * Checks how money amounts become text, whole minor units and rounded doubles. Halves round away
 * from zero, judged on the value the double really holds and not on its decimal spelling.
 */
#include "core/base/money.h"

#include <QTest>

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // 0.125 is an exact binary fraction, so it is a true half and goes up to 0.13.
        QTest::newRow("exact half rounds away from zero") << 0.125 << "0.13";
        QTest::newRow("stored just below a half rounds down") << 1.005 << "1.00";
        // Multiplying first would spoil this: 2.675 * 100 comes out as exactly 267.5 and would
        // round to 2.68.
        QTest::newRow("2.675 is stored below the half") << 2.675 << "2.67";
        QTest::newRow("negative exact half") << -0.125 << "-0.13";
        QTest::newRow("negative amount") << -3.5 << "-3.50";
        // Rounding leaves a negative zero here, whose sign must not be shown.
        QTest::newRow("tiny negative rounds to plain zero") << -0.001 << "0.00";
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("whole pounds") << 12.0 << "12.00";
        // 9.995 is stored just under the half, so nothing carries and 10.00 is not reached.
        QTest::newRow("carry into pounds") << 9.995 << "9.99";
        QTest::newRow("carry at an exact half") << 0.375 << "0.38";
        QTest::newRow("large amount") << 123456.785 << "123456.79";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.30";
    }

    void format()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(money::format(amount), expected);
    }

    void textPutsTheSignAfterTheSymbol()
    {
        QCOMPARE(money::text(QStringLiteral("£"), 12.5), QStringLiteral("£12.50"));
        QCOMPARE(money::text(QStringLiteral("£"), -1.0), QStringLiteral("£-1.00"));
    }

    void minorUnitsAndRounding_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<double>("rounded");
        QTest::newRow("exact half") << 0.125 << qint64(13) << 0.13;
        // 19.99 * 100 gives 1998.9999999999998, which plain truncation would turn into 1998.
        QTest::newRow("float noise") << 19.99 << qint64(1999) << 19.99;
        QTest::newRow("negative") << -2.675 << qint64(-267) << -2.67;
    }

    void minorUnitsAndRounding()
    {
        QFETCH(double, amount);
        QFETCH(qint64, minor);
        QFETCH(double, rounded);
        QCOMPARE(money::minorUnits(amount), minor);
        QCOMPARE(money::round2(amount), rounded);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"

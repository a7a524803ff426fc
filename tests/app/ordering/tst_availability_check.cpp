/*
 * Checks the three steps that turn an availability answer into cart removals. notedLines() records
 * index and product id of the lines to ask about, changes() matches the answer against those notes
 * and the cart as it is by then, and removalOrder() sorts the result for removal. The cart may
 * change between the first two steps, so changes() takes both the notes and the current lines. The
 * tests share one list of five lines, whose indexes appear in the expected values.
 */
#include "cart_fixture.h"
#include "ordering/availability_check.h"

#include <QTest>

using namespace cart_fixture;

// How the availability answer is read: which lines leave the cart, and in which order.
class TestAvailabilityCheck : public QObject
{
    Q_OBJECT

    const QList<CartItem> lines = {plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59), plain(kPizzaNightDeal, 1, 19.99),
                                   plain(kPizza, 2, 11.5), plain(product({.name = QStringLiteral("No id")}), 1, 1)};

private slots:
    // Of the five lines, index 2 (the deal) and index 4 (no id) are left out. The notes keep the
    // cart's own indexes, 0, 1 and 3, not positions in the shortened list, and the pizza is noted
    // twice because it fills two lines.
    void notesPlainLinesWithAnId()
    {
        const QList<AvailabilityCheck::NotedLine> noted = AvailabilityCheck::notedLines(lines);
        QCOMPARE(noted.size(), 3);
        QCOMPARE((std::pair{noted[0].index, noted[0].productId}), (std::pair{0, 101}));
        QCOMPARE((std::pair{noted[1].index, noted[1].productId}), (std::pair{1, 801}));
        QCOMPARE((std::pair{noted[2].index, noted[2].productId}), (std::pair{3, 101}));
    }

    void changes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("removed");  // "index:name" joined with ","; "none" when unreadable

        QTest::newRow("false removes both lines of the product")
            << R"([{"id":101,"is_available":false},{"id":801,"is_available":true}])" << "0:Margherita,3:Margherita";
        // Just the boolean false removes a line. Id 6 has no is_available at all and also counts
        // as available.
        QTest::newRow("0, \"0\", \"false\" and null count as available")
            << R"([{"id":101,"is_available":0},{"id":801,"is_available":"false"},{"id":5,"is_available":"0"},{"id":6}])" << "";
        QTest::newRow("a product the answer does not name stays") << R"([{"id":801,"is_available":false}])" << "1:Cola";
        QTest::newRow("a later element for the same id replaces the earlier one")
            << R"([{"id":801,"is_available":false},{"id":801,"is_available":true}])" << "";
        // 801.9 becomes 801, the cola's id. Rounding would give 802 and match nothing.
        QTest::newRow("an id with a fraction is cut") << R"([{"id":801.9,"is_available":false}])" << "1:Cola";
        QTest::newRow("elements without an id or not objects are left out")
            << R"([5,{"is_available":false},{"id":null,"is_available":false},{"id":801,"is_available":false}])" << "1:Cola";
        // The text "101" discards the whole answer, even the valid element for 801 before it. A
        // missing or null id, as in the row above, costs just its own element.
        QTest::newRow("an id that is not a number makes the answer unusable")
            << R"([{"id":801,"is_available":false},{"id":"101","is_available":false}])" << "none";
    }

    void changes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, removed);
        const auto changes = AvailabilityCheck::changes(AvailabilityCheck::notedLines(lines), Json::parse(answer.toStdString()), lines);
        QStringList found;
        if (changes) {
            for (const AvailabilityChange& change : *changes)
                found.append(QStringLiteral("%1:%2").arg(change.index).arg(change.productName));
        }
        // An unusable answer (no value) must stay distinct from a usable one that removes nothing
        // (an empty list), hence "none" against an empty text.
        QCOMPARE(changes ? found.join(QLatin1Char(',')) : QStringLiteral("none"), removed);
    }

    void changesOnlyTouchLinesThatStillHoldTheirProduct()
    {
        const QList<AvailabilityCheck::NotedLine> noted = AvailabilityCheck::notedLines(lines);
        const Json answer = Json::parse(R"([{"id":101,"is_available":false},{"id":801,"is_available":false}])");
        // The first line was removed meanwhile: index 0 now holds the cola, index 3 is past the end.
        const QList<CartItem> now = lines.mid(1, 3);
        // Both products are unavailable, yet nothing may go: note 0 expects the pizza but finds
        // the cola, note 1 expects the cola but finds the deal, and note 3 lies beyond the three
        // lines left. Going by index alone would remove the wrong lines.
        const auto changes = AvailabilityCheck::changes(noted, answer, now);
        QVERIFY(changes);
        QCOMPARE(changes->size(), 0);
    }

    // Removing a line shifts those after it. Starting with index 4 leaves 2, 1 and 0 valid, while
    // starting with 0 would make each remaining index point one line too far.
    void removesTheHighestIndexFirst()
    {
        const QList<AvailabilityChange> order =
            AvailabilityCheck::removalOrder({{1, "a"}, {4, "b"}, {0, "c"}, {2, "d"}});
        QStringList names;
        for (const AvailabilityChange& change : order)
            names.append(change.productName);
        QCOMPARE(names, (QStringList{"b", "d", "a", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestAvailabilityCheck)
#include "tst_availability_check.moc"

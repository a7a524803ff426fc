/*
 * Checks that the JSON reader keeps key order and number kinds, lets the last of two equal keys
 * win, and refuses broken or too deeply nested text with a precise message. The helpers build the
 * texts; failureOf() folds a failure into one string, so a table row can state both the message
 * and whether the depth bound was the cause. The background route must give the same value and the
 * same kind of failure as the direct one.
 */
#include "core/base/json_reader.h"

#include "await_task.h"
#include "json_compare.h"

#include <QTest>

#include <string>

namespace {

// The depth counts the arrays alone: nested(2) gives "[[0]]".
std::string nested(int depth, const std::string& inside = "0")
{
    return std::string(size_t(depth), '[') + inside + std::string(size_t(depth), ']');
}

// The reader's failure for a text, or "" when it reads.
QString failureOf(const std::string& text)
{
    try {
        json_reader::parse(text);
        return {};
    } catch (const JsonReadError& e) {
        // The suffix carries overBound() into the compared string, so a depth failure can't pass
        // for a syntax failure.
        return QString::fromUtf8(e.what()) + (e.overBound() ? QStringLiteral(" (bound)") : QString());
    }
}

// An object of that many keys, "k0" to "k<count - 1>", each with its number.
std::string manyKeys(int count, const std::string& last = {})
{
    // What is passed as last goes in just before the closing brace, so it must bring its own
    // leading comma.
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + last + "}";
}

}  // namespace

class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheKioskReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("object keeps its key order") << R"({"b":1,"a":[true,null,"x"],"c":{"d":2.5}})"
                                                    << R"({"b":1,"a":[true,null,"x"],"c":{"d":2.5}})";
        QTest::newRow("integers and floats stay apart") << "[1,1.0,-7,18446744073709551615]" << "[1,1.0,-7,18446744073709551615]";
        // The second "a" overwrites the value in the first one's slot: 1 becomes 3, and "a" still
        // stands before "b".
        QTest::newRow("a key given twice keeps its place and its last value") << R"({"a":1,"b":2,"a":3})" << R"({"a":3,"b":2})";
        QTest::newRow("a scalar alone") << R"( "text" )" << R"("text")";
        QTest::newRow("nesting at the bound") << QString::fromStdString(nested(json_reader::maxDepth))
                                              << QString::fromStdString(nested(json_reader::maxDepth));
    }

    void readsWhatTheKioskReads()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        COMPARE_JSON(json_reader::parse(text.toStdString()), Json::parse(read.toStdString()));
    }

    // A fault mended here: an object's keys were looked up one by one, so 300 000 keys took minutes.
    void aLargeObjectKeepsItsOrderAndItsLastValues()
    {
        const Json read = json_reader::parse(manyKeys(300000, R"(,"k7":"again","k299999":null)"));
        const Json::object_t& members = read.get_ref<const Json::object_t&>();
        // The two extra keys repeat k7 and k299999, so the count stays at 300000 and both ends
        // keep their places.
        QCOMPARE(members.size(), size_t(300000));
        QCOMPARE(members.front().first, std::string("k0"));
        QCOMPARE(members.back().first, std::string("k299999"));
        COMPARE_JSON(read["k7"], Json("again"));
        COMPARE_JSON(read["k299999"], Json(nullptr));
        COMPARE_JSON(read["k123456"], Json(123456));
    }

    void aLongTextIsReadOnTheThreadPoolAlike()
    {
        const std::string text = manyKeys(50000);
        QVERIFY(qsizetype(text.size()) > json_reader::inlineBytes);
        COMPARE_JSON(awaitTask(json_reader::parseInBackground(QByteArray::fromStdString(text))), json_reader::parse(text));

        // The padding alone is inlineBytes long, so the whole text passes that size whatever the
        // constant is. The error must then reach the awaiting caller as a JsonReadError.
        const std::string padding(size_t(json_reader::inlineBytes), ' ');
        const std::string deep = "{\"pad\":\"" + padding + "\",\"deep\":" + nested(1000) + "}";
        try {
            awaitTask(json_reader::parseInBackground(QByteArray::fromStdString(deep)));
            QFAIL("a text past the bound was read");
        } catch (const JsonReadError& e) {
            QVERIFY(e.overBound());
        }
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        QTest::newRow("HTML") << "<html>" << "invalid JSON at byte 1";
        QTest::newRow("empty") << "" << "invalid JSON at byte 1";
        // The text has nine bytes; the failure is placed at byte 10, one past its end.
        QTest::newRow("cut short") << R"({"a":[1,2)" << "invalid JSON at byte 10";
        QTest::newRow("trailing text") << "{} x" << "invalid JSON at byte 4";
        QTest::newRow("one level past the bound")
            << QString::fromStdString(nested(json_reader::maxDepth + 1)) << "JSON nested deeper than 64 levels (bound)";
        QTest::newRow("50 000 levels of arrays") << QString::fromStdString(nested(50000))
                                                 << "JSON nested deeper than 64 levels (bound)";
        std::string objects;
        for (int i = 0; i < 50000; ++i)
            objects += R"({"a":)";
        // The text is also cut short, yet the bound is what must be reported: the reader has to
        // stop at the 65th level, long before the missing braces matter.
        QTest::newRow("50 000 levels of objects, never closed") << QString::fromStdString(objects)
                                                                << "JSON nested deeper than 64 levels (bound)";
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(text.toStdString()), failure);
        // The same text through the variant that gives a discarded value instead of throwing.
        QVERIFY(json_reader::parseOrDiscarded(text.toStdString()).is_discarded());
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"

/*
 * Checks how timing slots are read from a product's JSON and how they decide whether the product
 * is available at a given moment. The parsing tests call the slot functions directly, while the
 * availability tests wrap the slots in a whole product and ask it about a fixed date and time. The
 * rule behind the expected values is that a product is unavailable when a usable slot applies to
 * that day and no slot covers the time. Slots that cannot be read or used set no limit, so they
 * leave the product available.
 */
#include "ordering/menu_product.h"

#include <QTest>

namespace {

// 2024-01-01 was a Monday; day 1 to 7 of that week are Monday to Sunday.
QDateTime at(int weekday, const char* time)
{
    // The weekday number doubles as the day of January, so at(6, "01:30") is Saturday the 6th at
    // half past one.
    return QDateTime(QDate(2024, 1, weekday), QTime::fromString(QString::fromLatin1(time), "HH:mm"));
}

// The given JSON as the text of a JSON string, the form some back offices store slots in.
QByteArray asJsonText(const char* json)
{
    // Wrapping the text in std::string makes a JSON string value of it instead of parsing it, and
    // dump() adds the quotes and escapes. The text [1] therefore becomes "[1]" with its quotes.
    return QByteArray::fromStdString(Json(std::string(json)).dump());
}

// The timing text is pasted into the object as it is, so it has to be a complete JSON value: an
// array, a quoted string or a number all work, but broken JSON makes the parse throw.
MenuProductPtr timedProduct(const QByteArray& timingJson)
{
    return MenuProduct::fromApiJson(
        Json::parse(R"({"available_time_enabled": 1, "timing_slots": )" + timingJson.toStdString() + "}"));
}

}  // namespace

class TestTimingSlot : public QObject
{
    Q_OBJECT

private slots:
    void slotForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("expected");  // "days|start|end|active" per slot
        // The 5 in the array is not an object and is skipped, without spoiling the slot beside it.
        QTest::newRow("array") << QByteArray(R"([{"day": "mon", "start_time": "09:00", "end_time": "17:00"}, 5])")
                               << QStringList{"mon|09:00|17:00|1"};
        // The keys of the object are ignored and its values are taken in the order they are
        // written, so "b" comes before "a". The value "x" is no slot and is skipped.
        QTest::newRow("object of slots") << QByteArray(R"({"b": {"day": "tue"}, "a": {"day": "wed"}, "c": "x"})")
                                         << QStringList{"tue|||1", "wed|||1"};
        QTest::newRow("text holding an array") << asJsonText(R"( [{"available_day": "fri", "available_from": "22:00", "available_to": "02:00"}] )")
                                               << QStringList{"fri|22:00|02:00|1"};
        // A list of day numbers is joined with commas, so [1, 2] ends up in the same form as a
        // days text of "1,2".
        QTest::newRow("text holding an object") << asJsonText(R"({"x": {"available_days": [1, 2]}})")
                                                << QStringList{"1,2|||1"};
        QTest::newRow("undecodable text") << QByteArray(R"("none")") << QStringList{};
        QTest::newRow("blank text") << QByteArray(R"("   ")") << QStringList{};
        QTest::newRow("text holding a number") << QByteArray(R"("5")") << QStringList{};
        QTest::newRow("number") << QByteArray("3") << QStringList{};
        // A null day counts as absent, so the next key, available_day, is used, and it in turn
        // wins over available_days.
        QTest::newRow("day wins over later keys") << QByteArray(R"([{"day": null, "available_day": "sat", "available_days": "sun"}])")
                                                  << QStringList{"sat|||1"};
        QTest::newRow("start time wins") << QByteArray(R"([{"start_time": "10:00", "available_from": "11:00"}])")
                                         << QStringList{"|10:00||1"};
    }

    void slotForms()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, expected);
        QStringList found;
        // Each slot is flattened to one text so that missing fields show up as empty parts: a slot
        // with just a day gives "tue|||1", active because it has no status.
        for (const TimingSlot& s : parseTimingSlots(Json::parse(value.toStdString())))
            found.append(QStringList{s.days, s.startTime, s.endTime, s.active ? "1" : "0"}.join('|'));
        QCOMPARE(found, expected);
    }

    void slotStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("text one") << QByteArray(R"("1")") << true;
        QTest::newRow("ON") << QByteArray(R"("ON")") << true;
        QTest::newRow("on") << QByteArray(R"("on")") << true;
        // Only the spellings "ON" and "on" appear as active; the comparison is not a general
        // caseless one, so "On" is off.
        QTest::newRow("On") << QByteArray(R"("On")") << false;
        QTest::newRow("off") << QByteArray(R"("off")") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }

    void slotStatus()
    {
        QFETCH(QByteArray, status);
        const Json slot = Json::parse(R"({"status": )" + status.toStdString() + "}");
        QTEST(TimingSlot::fromJson(slot).active, "active");
    }

    void availableNow_data()
    {
        QTest::addColumn<QByteArray>("timing");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("available");

        // The slot limits Monday alone. Its end minute still belongs to it, so 17:00 is available
        // and 17:01 is not, and Tuesday, which has no slot, is available all day.
        const QByteArray weekday = R"([{"day": "1", "start_time": "09:00", "end_time": "17:00"}])";
        QTest::newRow("monday slot, at start") << weekday << at(1, "09:00") << true;
        QTest::newRow("monday slot, last minute included") << weekday << at(1, "17:00") << true;
        QTest::newRow("monday slot, before") << weekday << at(1, "08:59") << false;
        QTest::newRow("monday slot, after") << weekday << at(1, "17:01") << false;
        QTest::newRow("monday slot, tuesday all day") << weekday << at(2, "03:00") << true;

        // An end before the start means that the slot runs past midnight into the next day. There
        // the end minute is excluded: Saturday 01:30 is available and 02:00 is not. Saturday needs
        // a slot of its own here, because a day without one is available anyway and would hide the
        // end of the tail.
        const QByteArray overnight = R"([{"day": "fri", "start_time": "22:00", "end_time": "02:00"},
                                         {"day": "sat", "start_time": "12:00", "end_time": "14:00"}])";
        QTest::newRow("friday night, saturday midnight") << overnight << at(6, "00:00") << true;
        QTest::newRow("friday night, saturday 01:30") << overnight << at(6, "01:30") << true;
        QTest::newRow("friday night, saturday 02:00 excluded") << overnight << at(6, "02:00") << false;
        QTest::newRow("saturday slot 13:00") << overnight << at(6, "13:00") << true;
        QTest::newRow("friday 23:59") << overnight << at(5, "23:59") << true;
        QTest::newRow("friday 21:59") << overnight << at(5, "21:59") << false;
        // The tail of Friday's slot does not turn Saturday into a limited day, so 05:00 is
        // available although the tail ended at 02:00.
        const QByteArray fridayOnly = R"([{"day": "fri", "start_time": "22:00", "end_time": "02:00"}])";
        QTest::newRow("saturday without own slot, all day") << fridayOnly << at(6, "05:00") << true;

        // Equal times give a full day's run, from Monday 10:00 to Tuesday 09:59, not a single
        // minute. Tuesday's own slot is there to make the end at 10:00 visible.
        const QByteArray equal = R"([{"day": "mon", "start_time": "10:00", "end_time": "10:00"},
                                     {"day": "tue", "start_time": "12:00", "end_time": "13:00"}])";
        QTest::newRow("equal times run overnight, monday 10:00") << equal << at(1, "10:00") << true;
        QTest::newRow("equal times, monday 23:59") << equal << at(1, "23:59") << true;
        QTest::newRow("equal times, monday 09:59") << equal << at(1, "09:59") << false;
        QTest::newRow("equal times, tuesday tail") << equal << at(2, "09:59") << true;
        QTest::newRow("equal times, tuesday after tail") << equal << at(2, "10:00") << false;

        // The day before Monday is Sunday, so the look back at yesterday's slot has to wrap from
        // day 1 to day 7.
        const QByteArray sundayNight = R"([{"day": "sun", "start_time": "20:00", "end_time": "01:00"},
                                           {"day": "mon", "start_time": "18:00", "end_time": "19:00"}])";
        QTest::newRow("sunday night reaches monday") << sundayNight << at(1, "00:30") << true;
        QTest::newRow("monday after the tail") << sundayNight << at(1, "01:00") << false;

        // Only hours and minutes count: a start of 09:00:59 already holds at 09:00.
        QTest::newRow("seconds ignored") << QByteArray(R"([{"day": "mon", "start_time": "09:00:59", "end_time": "09:30:00"}])") << at(1, "09:00") << true;
        // This and the next ignored slots are asked about at noon, outside their hours. Had the
        // slot counted, the answer would be false, so true shows that it was dropped.
        QTest::newRow("off slot ignored") << QByteArray(R"([{"day": "mon", "status": "off", "start_time": "09:00", "end_time": "10:00"}])") << at(1, "12:00") << true;
        QTest::newRow("dashes ignored") << QByteArray(R"([{"day": "mon", "start_time": "--:--", "end_time": "10:00"}])") << at(1, "12:00") << true;
        QTest::newRow("end without colon ignored") << QByteArray(R"([{"day": "mon", "start_time": "09:00", "end_time": "1000"}])") << at(1, "12:00") << true;
        QTest::newRow("non-number time ignored") << QByteArray(R"([{"day": "mon", "start_time": "9am:00", "end_time": "10:00"}])") << at(1, "12:00") << true;
        QTest::newRow("empty time ignored") << QByteArray(R"([{"day": "mon", "start_time": "", "end_time": "10:00"}])") << at(1, "12:00") << true;
        // Dropping the unusable slot leaves the other one in force, so noon is outside its hours
        // and the product is unavailable.
        QTest::newRow("ignored slot beside a usable one") << QByteArray(R"([{"day": "mon", "start_time": "--:--", "end_time": "--:--"},
            {"day": "mon", "start_time": "09:00", "end_time": "10:00"}])") << at(1, "12:00") << false;
        QTest::newRow("slots as text") << asJsonText(R"([{"day": "mon", "start_time": "09:00", "end_time": "10:00"}])") << at(1, "12:00") << false;
        QTest::newRow("undecodable text") << QByteArray(R"("none")") << at(1, "12:00") << true;
    }

    void availableNow()
    {
        QFETCH(QByteArray, timing);
        QFETCH(QDateTime, now);
        QTEST(timedProduct(timing)->isAvailableNow(now), "available");
    }

    // A slot 10:00-11:00 tested at noon: the product is unavailable exactly when the slot's days
    // match the day.
    void dayMatch_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<bool>("matches");
        QTest::newRow("7 is sunday") << "7" << 7 << true;
        QTest::newRow("0 is sunday") << "0" << 7 << true;
        QTest::newRow("0 is not monday") << "0" << 1 << false;
        QTest::newRow("sun") << "sun" << 7 << true;
        QTest::newRow("capitals between blanks") << "  SUNDAY " << 7 << true;
        QTest::newRow("list") << "mon, Wed ,fri" << 3 << true;
        QTest::newRow("list misses") << "mon,wed,fri" << 4 << false;
        QTest::newRow("empty days match every day") << "" << 4 << true;
        // The blank parts between the commas are dropped, which leaves no day at all, and that is
        // treated like an empty text.
        QTest::newRow("only commas match every day") << " , ," << 2 << true;
        // A text that names an unknown day is not the same as an empty one: it matches no day
        // instead of every day.
        QTest::newRow("8 matches no day") << "8" << 1 << false;
        QTest::newRow("no day name") << "weekday" << 1 << false;
        // Day numbers are matched as text, so "01" is not taken for 1.
        QTest::newRow("padded number") << "01" << 1 << false;
        QTest::newRow("two letters") << "mo" << 1 << false;
    }

    void dayMatch()
    {
        QFETCH(QString, days);
        QFETCH(int, weekday);
        QFETCH(bool, matches);
        Json slot = {{"day", days.toStdString()}, {"start_time", "10:00"}, {"end_time", "11:00"}};
        // Json::array makes it explicit that a list with one slot is meant; plain braces around a
        // single Json value can be read as a copy of that value.
        const MenuProductPtr p = timedProduct(QByteArray::fromStdString(Json::array({slot}).dump()));
        QCOMPARE(p->isAvailableNow(at(weekday, "12:00")), !matches);
    }

    void unmatchedDaysLeaveTheProductAvailable()
    {
        const MenuProductPtr p = timedProduct(R"([{"day": "8", "start_time": "10:00", "end_time": "11:00"}])");
        for (int day = 1; day <= 7; ++day)
            QVERIFY(p->isAvailableNow(at(day, "12:00")));
    }

    void invalidClockLeavesTheProductAvailable()
    {
        // The empty day matches every day, so a valid time at noon would be refused. Only the
        // invalid clock explains the available result.
        const MenuProductPtr p = timedProduct(R"([{"day": "", "start_time": "10:00", "end_time": "11:00"}])");
        QVERIFY(p->isAvailableNow(QDateTime()));
    }

    void timesOffWhenNotEnabled()
    {
        const MenuProductPtr p = MenuProduct::fromApiJson(Json::parse(
            R"({"available_time_enabled": "0", "timing_slots": [{"day": "mon", "start_time": "09:00", "end_time": "10:00"}]})"));
        // The slot is still parsed and kept when times are switched off with the text "0". It is
        // merely not consulted, since Monday noon lies outside it.
        QCOMPARE(p->timingSlots.size(), 1);
        QVERIFY(p->isAvailableNow(at(1, "12:00")));
    }
};

QTEST_GUILESS_MAIN(TestTimingSlot)
#include "tst_timing_slot.moc"

/*
 * Holds the state of a one-month calendar and derives titles, arrows and day cells from four
 * dates: both bounds, the chosen day and the shown month. Texts from QML are parsed on entry and
 * formatted again on the way out. No month is shown until a valid day has been selected, so until
 * then the title and the grid are empty. Changes of range, selection or month also announce new
 * day cells.
 */
#include "features/backoffice/date_picker.h"

#include "core/base/clock.h"

#include <QVariantMap>

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QDate monthStart(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

}  // namespace

DatePickerState::DatePickerState(QObject* parent) : QObject(parent)
{
    // The day cells depend on the bounds, the selection and the month, so each of these signals is
    // passed on to refresh the grid.
    connect(this, &DatePickerState::rangeChanged, this, &DatePickerState::daysChanged);
    connect(this, &DatePickerState::selectedDayChanged, this, &DatePickerState::daysChanged);
    connect(this, &DatePickerState::monthChanged, this, &DatePickerState::daysChanged);
}

QDate DatePickerState::readDay(const QString& day)
{
    // Text in another form, or an impossible day such as 2025-02-30, gives an invalid date; as a
    // bound that means no limit, as a selection no chosen day.
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

QString DatePickerState::dayText(const QDate& day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString DatePickerState::firstDay() const { return dayText(m_first); }
QString DatePickerState::lastDay() const { return dayText(m_last); }
QString DatePickerState::selectedDay() const { return dayText(m_selected); }

void DatePickerState::setFirstDay(const QString& day)
{
    m_first = readDay(day);
    emit rangeChanged();
    // The month itself stays, but the arrows depend on the bounds and notify through this signal;
    // without it they would keep their old state.
    emit monthChanged();
}

void DatePickerState::setLastDay(const QString& day)
{
    m_last = readDay(day);
    emit rangeChanged();
    emit monthChanged();
}

void DatePickerState::setSelectedDay(const QString& day)
{
    const QDate selected = readDay(day);
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectedDayChanged();
    // An invalid text clears the selection and leaves the shown month where it is.
    if (selected.isValid())
        showMonthOf(selected);
}

QString DatePickerState::monthTitle() const
{
    if (!m_month.isValid())
        return {};
    return QLatin1String(kMonthNames[m_month.month() - 1]) + QLatin1Char(' ') + QString::number(m_month.year());
}

QString DatePickerState::selectedTitle() const
{
    if (!m_selected.isValid())
        return {};
    return QLatin1String(kWeekdays[m_selected.dayOfWeek() - 1]) + QStringLiteral(", ")
           + QString::number(m_selected.day()) + QLatin1Char(' ')
           + QLatin1String(kMonthNames[m_selected.month() - 1]).left(3) + QLatin1Char(' ')
           + QString::number(m_selected.year());
}

bool DatePickerState::canShowPrevious() const
{
    // The shown month is its first day: with a first day of 15 March, 1 April lies after it and
    // allows going back, 1 March does not.
    return m_month.isValid() && (!m_first.isValid() || m_month > m_first);
}

bool DatePickerState::canShowNext() const
{
    // With a last day of 10 May, April may move on because 1 May is within the range; from May, 1
    // June is not.
    return m_month.isValid() && (!m_last.isValid() || m_month.addMonths(1) <= m_last);
}

QVariantList DatePickerState::days() const
{
    QVariantList result;
    if (!m_month.isValid())
        return result;
    const QDate today = Clock::now().date();
    // Steps back to the Monday on or before the first of the month: 1 May 2025 is a Thursday, day
    // 4, so the grid starts three days earlier, on 28 April.
    QDate day = m_month.addDays(1 - m_month.dayOfWeek());
    // Six weeks hold the longest case, six leading days and 31 days of the month, and keep the
    // grid the same size for all months.
    for (int index = 0; index < 42; ++index, day = day.addDays(1)) {
        result.append(QVariantMap{{QStringLiteral("day"), day.day()},
                                  {QStringLiteral("date"), dayText(day)},
                                  {QStringLiteral("inMonth"), day.month() == m_month.month()},
                                  {QStringLiteral("choosable"), choosable(day)},
                                  {QStringLiteral("selected"), day == m_selected},
                                  {QStringLiteral("today"), day == today}});
    }
    return result;
}

void DatePickerState::showPrevious()
{
    if (canShowPrevious())
        showMonthOf(m_month.addMonths(-1));
}

void DatePickerState::showNext()
{
    if (canShowNext())
        showMonthOf(m_month.addMonths(1));
}

void DatePickerState::choose(const QString& day)
{
    const QDate chosen = readDay(day);
    // The range is checked here because setting the selected day directly accepts days outside it.
    if (!chosen.isValid() || !choosable(chosen))
        return;
    setSelectedDay(day);
}

void DatePickerState::showMonthOf(const QDate& day)
{
    const QDate month = monthStart(day);
    if (month == m_month)
        return;
    m_month = month;
    emit monthChanged();
}

bool DatePickerState::choosable(const QDate& day) const
{
    return (!m_first.isValid() || day >= m_first) && (!m_last.isValid() || day <= m_last);
}

/*
 * Derives the bounds and starting day of the From and To pickers from the dates already picked.
 */
#include "features/backoffice/date_range.h"

DateRange DateRange::lastDay(const QDate& today)
{
    return {today.addDays(-1), today};
}

DateRange::Picker DateRange::fromPicker(const QDate& today) const
{
    return {earliest, today, from.value_or(today)};
}

DateRange::Picker DateRange::toPicker(const QDate& today) const
{
    const QDate first = from.value_or(today);
    const QDate initial = to && *to >= first ? *to : first;
    // A From date after today would put the last day before the first, so the later one is taken.
    return {first, std::max(first, today), initial};
}

void DateRange::pickFrom(const QDate& day)
{
    from = day;
    if (to && *to < day)
        to.reset();
}

void DateRange::pickTo(const QDate& day)
{
    to = day;
}

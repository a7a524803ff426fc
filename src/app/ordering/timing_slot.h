#pragma once

#include "core/base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One availability window of a product: the days it applies to and the time of day it opens and
// closes, as the back office entered them.
struct TimingSlot
{
    QString days;
    QString startTime;
    QString endTime;
    bool active = true;

    static TimingSlot fromJson(const Json& slot);
};

// The slots of an item's "timing_slots", whatever form the back office stored them in (array,
// object of slots, or either as JSON text). Never fails: anything else gives no slots.
QList<TimingSlot> parseTimingSlots(const Json& value);

// Whether the slots let a product be sold at the given local branch time. A product none of whose
// usable slots covers today's weekday is available all day.
bool slotsAllow(const QList<TimingSlot>& timingSlots, const QDateTime& localNow);

#pragma once

#include <QDate>

#include <optional>

// The From and To dates of a back-office filter and what each date picker offers. Dates are
// calendar days, so a step of one day stays one day across a clock change, and a one-day range
// has the same From and To.
struct DateRange {
    // The first day any picker offers.
    static inline const QDate earliest{2020, 1, 1};

    struct Picker {
        QDate first;
        QDate last;
        QDate initial;
    };

    std::optional<QDate> from;
    std::optional<QDate> to;

    // The range from the day before today to today.
    static DateRange lastDay(const QDate& today);

    bool isSet() const { return from || to; }
    // The To date can be picked only once a From date is set.
    bool canPickTo() const { return from.has_value(); }

    Picker fromPicker(const QDate& today) const;
    // From the From date (a one-day range) to today.
    Picker toPicker(const QDate& today) const;

    // A To date earlier than the new From date is dropped.
    void pickFrom(const QDate& day);
    void pickTo(const QDate& day);
};

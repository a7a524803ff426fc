#pragma once

#include "core/base/json.h"

#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// One day's report card as the reports screen hands it to the print.
struct DailyReportJob
{
    Json record;                   // the day's report record
    std::optional<qint64> kioskId;  // the kiosk chosen on the screen; none for all kiosks
    Json kiosks;                   // the screen's kiosk list: entries with "id" and "name"
    QString dateDisplay;           // the record's date as the screen shows it
};

namespace daily_report {

inline const QString noOrdersText = QStringLiteral("No orders found to print for this date.");

// Prints the day's report on the receipt printer from the backend's daily summary; with all kiosks
// shown and no summary, from the day's order logs. Ends without printing once the screen has gone.
// Throws PrinterError with the text for staff, "nothing to print" included.
QCoro::Task<> print(DailyReportJob job, QPointer<QObject> screen);

}  // namespace daily_report

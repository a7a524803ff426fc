#pragma once

#include "shell/navigator.h"
#include "ui/printer_sheet_auto_close.h"

#include <QColor>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

// A printer warning as a modal bottom sheet (widgets/PrinterWarningSheet.qml): a crossed-out
// printer, the title and the message. It closes itself after a while when nothing covers it.
struct PrinterWarningSheet
{
    QString message;
    bool flag = false;
    QString title;

    static constexpr std::chrono::seconds autoCloseAfter = printer_sheet::autoCloseAfter;

    // A failure shows in red, anything else in orange.
    bool isFailure() const;
    QColor color() const;
    // The message without the failure banner the print errors start with.
    QString shownMessage() const;
    Navigator::Route route() const;
};

namespace printer_warning_sheet {

// Shows the sheet over the current route; completes when it closes, by itself or by the customer.
QCoro::Task<> show(QString title, QString message, bool flag = false);

}  // namespace printer_warning_sheet

#pragma once

#include "shell/navigator.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The sheet that ends a failed staff print: a crossed-out printer, "Print Error" in red for a
// failure or "Printer Warning" in orange for anything else (a printer that is not found), and the
// message. It closes itself after a while when nothing covers it.
struct PrinterErrorSheet
{
    QString message;

    bool isError() const;
    QString title() const;
    Navigator::Route route() const;
};

class PrinterErrorDialog
{
public:
    // Shows the sheet over the current route for the calling screen (context); completes when it
    // has closed, at once when the screen is already gone.
    static QCoro::Task<> show(QObject* context, QString message);
};

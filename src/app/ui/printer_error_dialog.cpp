/*
 * Turns a failure message into a sheet and shows it. The message decides the title and the error
 * flag, and loses its banners for display; the sheet is then pushed, set to close itself and
 * awaited.
 */
#include "ui/printer_error_dialog.h"

#include "shell/view_url.h"
#include "ui/printer_sheet_auto_close.h"

namespace {

void dropFirst(QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

// The title already says the print failed.
QString withoutFailureBanners(QString message)
{
    dropFirst(message, QStringLiteral("❌ PRINT FAILED\n\n"));
    dropFirst(message, QStringLiteral("❌ Receipt printing failed\n\n"));
    return message;
}

// Built outside the coroutine: GCC 12 cannot compile braced initialisers inside one.
Navigator::Route sheetRoute(const QString& message)
{
    return PrinterErrorSheet{message}.route();
}

}  // namespace

bool PrinterErrorSheet::isError() const
{
    // The message is judged with its banners still in place, so a failure banner counts even when
    // the rest names no error.
    if (message.contains(QStringLiteral("❌")))
        return true;
    const QString lower = message.toLower();
    // "No Printer" matches in lower case and is an error; "Printer not found" matches none of
    // these and is a warning.
    for (const char* word : {"failed", "error", "no printer", "unavailable"})
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

QString PrinterErrorSheet::title() const
{
    return isError() ? QStringLiteral("Print Error") : QStringLiteral("Printer Warning");
}

Navigator::Route PrinterErrorSheet::route() const
{
    return {.source = viewUrl(QStringLiteral("ui/PrinterErrorSheet.qml")),
            .properties = {{QStringLiteral("title"), title()},
                           {QStringLiteral("message"), withoutFailureBanners(message)},
                           {QStringLiteral("isError"), isError()}},
            .kind = Navigator::Kind::Sheet};
}

QCoro::Task<> PrinterErrorDialog::show(QObject* context, QString message)
{
    if (!context)
        co_return;
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> closed = navigator->push(sheetRoute(message));
    // The timer has to be set before the await, while the new sheet is on top; after it the sheet
    // is already closed.
    printer_sheet::closeLaterIfOnTop(navigator->topRouteId());
    co_await closed;
}

/*
 * Builds a printer warning as a bottom sheet and shows it. show() pushes the route, arms the
 * automatic close for exactly that route and then waits until the sheet is gone.
 */
#include "shell/view_url.h"
#include "features/checkout/printer_warning_sheet.h"

#include "shell/theme.h"
#include "ui/printer_sheet_auto_close.h"

#include <QUrl>

namespace {

const QString kFailedBanner = QStringLiteral("❌ PRINT FAILED\n\n");
const QString kReceiptFailedBanner = QStringLiteral("❌ Receipt printing failed\n\n");

// Built outside the coroutine: GCC 12 cannot compile braced initialisers inside one.
Navigator::Route warningRoute(const QString& title, const QString& message, bool flag)
{
    return PrinterWarningSheet{message, flag, title}.route();
}

}  // namespace

// The title is matched case-sensitively, the message in any case, so the capitals of the "PRINT
// FAILED" banner count as a failure.
bool PrinterWarningSheet::isFailure() const
{
    return title.contains(QStringLiteral("could not be printed")) || message.toLower().contains(QStringLiteral("failed"));
}

QColor PrinterWarningSheet::color() const
{
    return isFailure() ? Theme::instance()->red600() : Theme::instance()->orange500();
}

QString PrinterWarningSheet::shownMessage() const
{
    if (message.startsWith(kFailedBanner))
        return message.mid(kFailedBanner.size());
    if (message.startsWith(kReceiptFailedBanner))
        return message.mid(kReceiptFailedBanner.size());
    return message;
}

Navigator::Route PrinterWarningSheet::route() const
{
    // color() judges the full message while the sheet gets the shortened one; judging the
    // shortened text could turn a red failure orange.
    return {.source = viewUrl(QStringLiteral("features/checkout/PrinterWarningSheet.qml")),
            .properties = {{QStringLiteral("title"), title},
                           {QStringLiteral("message"), shownMessage()},
                           {QStringLiteral("color"), color()}},
            .kind = Navigator::Kind::Sheet};
}

namespace printer_warning_sheet {

QCoro::Task<> show(QString title, QString message, bool flag)
{
    QCoro::Task<QVariant> closed = Navigator::instance()->push(warningRoute(title, message, flag));
    // Has to run between the push and the await: the sheet must be on top for its id to be read,
    // and the await ends only when it has closed.
    printer_sheet::closeLaterIfOnTop(Navigator::instance()->topRouteId());
    co_await closed;
}

}  // namespace printer_warning_sheet

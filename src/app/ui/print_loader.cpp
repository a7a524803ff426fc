/*
 * Runs a print job under a progress dialog and ends it with a notice or an error sheet. The job's
 * exception is held until the dialog has had its minimum time and is closed; printFailureText()
 * then turns it into words.
 */
#include "ui/print_loader.h"

#include "core/backend/host_channel.h"
#include "printing/printer_error.h"
#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/view_url.h"
#include "ui/print_notice.h"
#include "ui/printer_error_dialog.h"

#include <QPointer>

namespace {

const QString kPrinted = QStringLiteral("Receipt printed successfully.");

// Pushed, not awaited: the runner closes it by its own id.
int showProgressDialog()
{
    Navigator* navigator = Navigator::instance();
    pushRoute({.source = viewUrl(QStringLiteral("ui/PrintProgressDialog.qml")),
               .kind = Navigator::Kind::Dialog,
               .dismissible = false});
    // Read straight after the push, while the new dialog is still the top route.
    return navigator->topRouteId();
}

}  // namespace

QString printFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PrinterError& error) {
        return error.message();
    } catch (const HostChannelError& error) {
        return error.message().isEmpty() ? error.code() : error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QCoro::Task<> runWithPrintLoader(QObject* context, std::function<QCoro::Task<>()> job)
{
    const QPointer<QObject> screen(context);
    if (!screen)
        co_return;
    const int dialogId = showProgressDialog();
    const qint64 startedMs = Clock::monotonicMs();

    std::exception_ptr failure;
    try {
        // job is a by-value parameter and so lives in the coroutine frame; the captures of its
        // lambda last until the awaited task ends.
        QCoro::Task<> running = job();
        co_await running;
    } catch (...) {
        // A catch handler cannot co_await, so the failure is only stored here and shown further
        // down.
        failure = std::current_exception();
    }

    // A job of 1500 ms waits 500 ms more; one of 2600 ms does not wait.
    const Clock::Duration elapsed{Clock::monotonicMs() - startedMs};
    if (elapsed < printLoaderMinimum)
        co_await Clock::sleep(printLoaderMinimum - elapsed);
    Navigator::instance()->popRoute(dialogId);
    if (!screen)
        co_return;
    co_await Clock::sleep(printLoaderGap);
    // The screen can go during any suspension, so it is checked again after this one.
    if (!screen)
        co_return;
    if (!failure) {
        PrintNotice::instance()->show(kPrinted);
        co_return;
    }
    const QString text = printFailureText(failure);
    co_await PrinterErrorDialog::show(screen, text);
}

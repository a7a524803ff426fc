#pragma once

#include "core/base/clock.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

// Staff prints (a reprint, a daily report) run under a "Processing..." dialog that blocks the
// screen, so a second print cannot start before the first has ended. The dialog stays up at least
// printLoaderMinimum; a short gap after it closes, the print ends in the notice
// "Receipt printed successfully." or in the printer error sheet.
inline constexpr Clock::Duration printLoaderMinimum{2000};
inline constexpr Clock::Duration printLoaderGap{80};

// The text the error sheet shows for a failed job: a PrinterError's message; a refusal of the host's
// printer channel by its message, else its code; anything else by its full text, unchanged.
QString printFailureText(std::exception_ptr failure);

// Runs the job for the calling screen (context). The job succeeds by returning and fails by
// throwing; this never throws. The runner owns its dialog and always closes it, also when the
// screen has gone meanwhile; then nothing more is shown. Nothing at all happens when the screen is
// already gone. As with every await here, callers name the job and the task first:
//   std::function<QCoro::Task<>()> job = [..]() -> QCoro::Task<> { .. };
//   QCoro::Task<> printing = runWithPrintLoader(this, job);
//   co_await printing;
QCoro::Task<> runWithPrintLoader(QObject* context, std::function<QCoro::Task<>()> job);

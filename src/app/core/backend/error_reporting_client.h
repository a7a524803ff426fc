#pragma once

#include <QString>

// The third-party error-reporting client. The kiosk starts it with an empty destination, which
// keeps it disabled: captures are dropped and nothing leaves the machine. The kiosk's own crash
// reports go to its backend instead (CrashReportService).
class ErrorReportingClient
{
public:
    // An empty destination disables the client; this build carries no sender for any other, so one
    // throws std::runtime_error.
    static void init(const QString& destination);
    // Hands an error to the client; the disabled client drops it.
    static void capture(const QString& error, const QString& stackTrace);
};

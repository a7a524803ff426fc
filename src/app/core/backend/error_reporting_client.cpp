/*
 * Accepts only an empty destination and ignores each captured error, so it holds no state.
 */
#include "core/backend/error_reporting_client.h"

#include <stdexcept>

void ErrorReportingClient::init(const QString& destination)
{
    if (!destination.isEmpty())
        throw std::runtime_error("no error-reporting sender is built into this kiosk");
}

void ErrorReportingClient::capture(const QString&, const QString&)
{
}

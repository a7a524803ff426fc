/*
 * Closes a route with a one-shot timer that checks the top route when it fires, not when it is
 * set.
 */
#include "ui/printer_sheet_auto_close.h"

#include "core/base/clock.h"
#include "shell/navigator.h"

#include <QTimer>

namespace printer_sheet {

void closeLaterIfOnTop(int routeId)
{
    Navigator* navigator = Navigator::instance();
    QTimer::singleShot(Clock::realMs(autoCloseAfter), navigator, [navigator, routeId] {
        if (navigator->topRouteId() == routeId)
            navigator->popRoute(routeId);
    });
}

}  // namespace printer_sheet

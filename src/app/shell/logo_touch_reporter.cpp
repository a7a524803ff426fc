/*
 * Publishes the scene rectangle and long-press action of its first child to ErrorHandler. Two
 * paths lead to report(): a timer that runs for a short while after the component completes, and
 * reportAfterNextFrame(), which waits for a drawn frame after a change of geometry, action,
 * visibility, window or route depth. report() publishes nothing without a window, without a first
 * child that has a size, or when its route is not the top one.
 */
#include "shell/logo_touch_reporter.h"

#include "shell/navigator.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"

#include <QQuickWindow>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kReportInterval = 100ms;
constexpr qint64 kReportingTimeMs = 1500;

}  // namespace

LogoTouchReporter::LogoTouchReporter(QQuickItem* parent)
    : QQuickItem(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The tick that finds 1500 ms gone stops the timer and still reports, so with even 100 ms
        // ticks the fifteenth report is the last.
        if (Clock::monotonicMs() - m_startedAt >= kReportingTimeMs)
            m_timer.stop();
        report();
    });
    // A route pushed or closed above (or below) may make this logo the one showing, or hide it.
    connect(Navigator::instance(), &Navigator::depthChanged, this, &LogoTouchReporter::reportAfterNextFrame);
}

LogoTouchReporter::~LogoTouchReporter()
{
    // Whichever reporter published last, the logo it described is going.
    ErrorHandler::publishLogo({}, {});
}

void LogoTouchReporter::setLongPressAction(const QJSValue& action)
{
    if (m_longPressAction.strictlyEquals(action))
        return;
    m_longPressAction = action;
    emit longPressActionChanged();
    reportAfterNextFrame();
}

void LogoTouchReporter::componentComplete()
{
    QQuickItem::componentComplete();
    reportAfterNextFrame();
    m_startedAt = Clock::monotonicMs();
    m_timer.start(Clock::realMs(kReportInterval));
}

void LogoTouchReporter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Sizes still being set up before completion are skipped, as componentComplete() asks for a
    // report itself.
    if (isComponentComplete())
        reportAfterNextFrame();
}

void LogoTouchReporter::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        // The reporter takes its logo's size, so layouts place it like the logo itself.
        QQuickItem* child = value.item;
        // Where no explicit size is set, the implicit size becomes the real one, and
        // geometryChange() then asks for a new report. The connections end with the child, so the
        // captured pointer is not used after it.
        const auto follow = [this, child] {
            setImplicitSize(child->width(), child->height());
        };
        connect(child, &QQuickItem::widthChanged, this, follow);
        connect(child, &QQuickItem::heightChanged, this, follow);
        follow();
    } else if ((change == ItemSceneChange && value.window) || (change == ItemVisibleHasChanged && value.boolValue)) {
        reportAfterNextFrame();
    }
}

void LogoTouchReporter::reportAfterNextFrame()
{
    QQuickWindow* shownIn = window();
    // The pending flag folds several changes before one frame into a single report.
    if (!shownIn || m_frameReportPending)
        return;
    m_frameReportPending = true;
    // The signal may come from the render thread; with this object as context the lambda runs in
    // the reporter's own thread.
    connect(shownIn, &QQuickWindow::frameSwapped, this, [this] {
        m_frameReportPending = false;
        report();
    }, Qt::SingleShotConnection);
    // An unchanged scene may draw no frame, and the report would then wait without end, so one is
    // requested.
    shownIn->update();
}

void LogoTouchReporter::report()
{
    const QList<QQuickItem*> children = childItems();
    if (!window() || children.isEmpty() || !onTopRoute())
        return;
    QQuickItem* logo = children.first();
    if (logo->width() <= 0 || logo->height() <= 0)
        return;
    ErrorHandler::Action action;
    if (m_longPressAction.isCallable()) {
        action = [callable = m_longPressAction]() mutable { callable.call(); };
    }
    ErrorHandler::publishLogo(QRectF(logo->mapToScene(QPointF(0, 0)), logo->size()), std::move(action));
}

// A screen under the top route must not place the target: its logo is hidden by the screen above.
bool LogoTouchReporter::onTopRoute() const
{
    // The nearest ancestor with a routeId decides. With routes 4 and 7 and 7 on top, a logo inside
    // route 4 gives false; a logo with no such ancestor counts as showing.
    for (const QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        const QVariant routeId = item->property("routeId");
        if (routeId.isValid())
            return routeId.toInt() == Navigator::instance()->topRouteId();
    }
    return true;
}

/*
 * Holds the route stack as a list model, with the first route in row 0 and the top one in the last
 * row. A change tells the view about the rows first, then about covered screens and depth, and
 * only then lets the callers of closed routes know. push() is a coroutine that suspends on a
 * RouteCloser stored with its entry, and close() wakes it by emitting the result. The current
 * screen name is kept beside the list and updated by the methods that change the top route.
 */
#include "shell/navigator.h"

#include "core/base/current_screen.h"

#include "core/base/clock.h"

#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace {

// One per pushed route: it fires once, so the awaiting caller can never miss its own route's end.
class RouteCloser : public QObject
{
    Q_OBJECT

signals:
    void closed(const QVariant& result);
};

constexpr int kMaxRetries = 5;
constexpr auto kRouteRetryDelay = std::chrono::milliseconds(200);

QString nameOrUnknown(const QString& name)
{
    return name.isEmpty() ? Navigator::unknownRouteName : name;
}

}  // namespace

Navigator::Navigator(QObject* parent)
    : QAbstractListModel(parent)
{
    // The lambda holds a bare pointer to this navigator, which relies on the one instance living
    // until the process ends.
    setCurrentScreenNameSource([this] { return m_currentScreenName; });
}

Navigator* Navigator::instance()
{
    static auto* navigator = new Navigator;
    return navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Navigator::attach()
{
    if (m_attached)
        return;
    m_attached = true;
    emit attachedChanged();
}

void Navigator::detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    emit attachedChanged();
}

void Navigator::replaceAll(Route route, int retryCount)
{
    if (!m_attached) {
        // Counts 0 to 4 each schedule another try and the call with count 5 gives up, so a route
        // is dropped after five waits of 200 ms.
        if (retryCount < kMaxRetries) {
            QTimer::singleShot(Clock::realMs(kRouteRetryDelay), this, [this, route, retryCount] {
                replaceAll(route, retryCount + 1);
            });
        }
        return;
    }
    const QString routeName = route.name;
    // The callers of the removed routes resume through a queued signal, so they run once the new
    // route is in place. The screen name is set only after the append, so its listeners never see
    // a name for the empty stack in between.
    if (!m_routes.isEmpty())
        removeFrom(0, {});
    append(std::move(route));
    setCurrentScreenName(nameOrUnknown(routeName));
}

QCoro::Task<QVariant> Navigator::push(Route route)
{
    // Read before the move, which may leave the name in route empty.
    const QString routeName = route.name;
    append(std::move(route));
    // The coroutine owns the closer: it has no parent, and the entry keeps only a QPointer to it.
    auto* closer = new RouteCloser;
    m_routes.last().closer = closer;
    setCurrentScreenName(nameOrUnknown(routeName));
    QVariant result = co_await qCoro(closer, &RouteCloser::closed);
    // Only now: the close reaches this coroutine queued, and a deferred delete flushed before it
    // (QTest::qWait does that) would drop it, leaving the caller waiting for ever.
    closer->deleteLater();
    co_return result;
}

QCoro::Task<QVariant> Navigator::pushAboveFirst(Route route)
{
    // The push is already waiting for its own close before the routes beneath it go, so a removed
    // route's caller may close it at once without the result being lost.
    QCoro::Task<QVariant> pushed = push(std::move(route));
    // With routes 1, 2, 3 and the new 4, the size is 4 and rows 1 to 2 go, leaving 1 and 4. With
    // two rows or fewer nothing lies between the first and the new one. The top does not change,
    // so the name set by push() stays right.
    if (m_routes.size() > 2)
        removeRange(1, int(m_routes.size()) - 2, {});
    co_return co_await pushed;
}

bool Navigator::pop(const QVariant& result)
{
    if (m_routes.size() <= 1)
        return false;
    removeFrom(int(m_routes.size()) - 1, result);
    setCurrentScreenName(topRouteName());
    return true;
}

bool Navigator::popRoute(int routeId, const QVariant& result)
{
    // Unlike pop(), this has no depth check and removes even the only route, so a caller that must
    // keep the first one, such as dismissDialog(), checks the depth itself.
    for (int row = int(m_routes.size()) - 1; row >= 0; --row) {
        if (m_routes[row].id != routeId)
            continue;
        const bool wasTop = row == int(m_routes.size()) - 1;
        // Copied because the closer is needed after the row is gone: the caller is told last, when
        // the stack and the screen name are already settled.
        const Entry entry = m_routes[row];
        beginRemoveRows({}, row, row);
        m_routes.removeAt(row);
        endRemoveRows();
        refreshCovered();
        emit depthChanged();
        if (wasTop)
            setCurrentScreenName(topRouteName());
        close(entry, result);
        return true;
    }
    return false;
}

void Navigator::popToFirst()
{
    if (m_routes.size() <= 1)
        return;
    removeFrom(1, {});
    setCurrentScreenName(topRouteName());
}

bool Navigator::hasRoute(int routeId) const
{
    return std::any_of(m_routes.cbegin(), m_routes.cend(), [routeId](const Entry& entry) { return entry.id == routeId; });
}

QString Navigator::topRouteName() const
{
    return m_routes.isEmpty() ? unknownRouteName : nameOrUnknown(m_routes.last().route.name);
}

int Navigator::append(Route route)
{
    const int row = int(m_routes.size());
    beginInsertRows({}, row, row);
    // Ids start at 1 and are not handed out again after a removal, so an outdated id finds no
    // route instead of a wrong one, and -1 can stand for none.
    m_routes.append({m_nextId++, std::move(route)});
    endInsertRows();
    refreshCovered();
    emit depthChanged();
    return m_routes.last().id;
}

void Navigator::removeFrom(int row, const QVariant& topResult)
{
    removeRange(row, int(m_routes.size()) - 1, topResult);
}

void Navigator::removeRange(int first, int last, const QVariant& lastResult)
{
    // Both ends are included: first 1 and last 2 take two entries. The copies keep the closers
    // reachable after the erase, which has to happen between beginRemoveRows() and endRemoveRows()
    // for the view to stay in step.
    const QList<Entry> removed = m_routes.mid(first, last - first + 1);
    beginRemoveRows({}, first, last);
    m_routes.erase(m_routes.begin() + first, m_routes.begin() + last + 1);
    endRemoveRows();
    refreshCovered();
    emit depthChanged();
    // Awaiting callers learn of the close top first, as the routes left the screen.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it)
        close(*it, it == removed.crbegin() ? lastResult : QVariant());
}

void Navigator::close(const Entry& entry, const QVariant& result)
{
    // A route placed by replaceAll() has no closer, and a finished push() has deleted its own; in
    // both cases the cast gives null and nothing is sent.
    if (auto* closer = qobject_cast<RouteCloser*>(entry.closer.data()))
        emit closer->closed(result);
}

void Navigator::setCurrentScreenName(const QString& routeName)
{
    if (m_currentScreenName == routeName)
        return;
    m_currentScreenName = routeName;
    emit currentScreenNameChanged();
}

void Navigator::refreshCovered()
{
    // Adding or removing one route can cover or uncover any row below it, so the role is announced
    // for the whole list. An empty list has no valid index to announce.
    if (!m_routes.isEmpty())
        emit dataChanged(index(0), index(int(m_routes.size()) - 1), {CoveredRole});
}

int Navigator::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_routes.size());
}

QVariant Navigator::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_routes.size())
        return {};
    const Entry& entry = m_routes[index.row()];
    switch (role) {
    case IdRole: return entry.id;
    case NameRole: return entry.route.name;
    case SourceRole: return entry.route.source;
    case PropertiesRole: return entry.route.properties;
    case KindRole: return int(entry.route.kind);
    case FadeRole: return entry.route.fadeMs;
    case DismissibleRole: return entry.route.dismissible;
    case SlideInRole: return entry.route.slideInMs;
    case CoveredRole: {
        // A screen under another opaque full screen need not be drawn.
        for (int row = index.row() + 1; row < m_routes.size(); ++row) {
            // Sheets, dialogs and see-through screens do not cover. With a screen, a dialog and an
            // opaque screen from bottom to top, the lower two are covered; if the last were a
            // sheet, none would be.
            if (m_routes[row].route.kind == Kind::Screen && m_routes[row].route.opaque)
                return true;
        }
        return false;
    }
    default: return {};
    }
}

QHash<int, QByteArray> Navigator::roleNames() const
{
    // QML reaches the roles by these strings, so a renamed one has to be changed in the views as
    // well, and the C++ compiler will not notice a mismatch.
    return {{IdRole, "routeId"}, {NameRole, "routeName"}, {SourceRole, "source"},
            {PropertiesRole, "routeProperties"}, {KindRole, "kind"}, {FadeRole, "fadeMs"},
            {DismissibleRole, "dismissible"}, {CoveredRole, "covered"}, {SlideInRole, "slideInMs"}};
}

#include "navigator.moc"

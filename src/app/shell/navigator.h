#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QJSEngine;

// The app's one navigator. It holds the route stack (screens, sheets and dialogs alike) and the
// root view obeys it, so tests drive and observe navigation without pixels. A replacement of the
// stack removes sheets and dialogs with the screens.
class Navigator : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentScreenName READ currentScreenName NOTIFY currentScreenNameChanged)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)

public:
    enum class Kind { Screen, Sheet, Dialog };
    Q_ENUM(Kind)

    struct Route {
        QString name;  // the route name; empty counts as "Unknown"
        QUrl source;   // the QML view of the route
        QVariantMap properties;
        Kind kind = Kind::Screen;
        int fadeMs = 0;
        bool dismissible = true;  // a tap outside a sheet or dialog closes it without a result
        int slideInMs = 0;        // enters sliding in from the right (ease-out) when non-zero
        bool opaque = true;       // a see-through screen leaves the routes below it drawn
    };

    enum Role { IdRole = Qt::UserRole + 1, NameRole, SourceRole, PropertiesRole, KindRole, FadeRole,
                DismissibleRole, CoveredRole, SlideInRole };

    static Navigator* instance();
    static Navigator* create(QQmlEngine*, QJSEngine*);

    // The name of the first route at start, as the toolkit calls an initial route.
    static inline const QString initialRouteName = QStringLiteral("/");
    static inline const QString unknownRouteName = QStringLiteral("Unknown");

    QString currentScreenName() const { return m_currentScreenName; }
    int depth() const { return int(m_routes.size()); }
    bool isAttached() const { return m_attached; }
    // The root view calls this once it can show routes; until then replacements retry.
    Q_INVOKABLE void attach();
    void detach();

    // Replaces the whole stack with one route. Without an attached view it retries every 200 ms,
    // five times, then drops the change.
    void replaceAll(Route route, int retryCount = 0);
    // Pushes a route and completes with the result it is closed with (null when removed or
    // closed without one).
    QCoro::Task<QVariant> push(Route route);
    // Pushes a route and removes every route between it and the first one in the same change; the
    // removed routes' pushes complete with null.
    QCoro::Task<QVariant> pushAboveFirst(Route route);
    // Closes the top route with a result; false when only the first route is left.
    Q_INVOKABLE bool pop(const QVariant& result = {});
    // Closes one route (e.g. a sheet closing itself), wherever it stands.
    Q_INVOKABLE bool popRoute(int routeId, const QVariant& result = {});
    // Closes every route above the first one.
    Q_INVOKABLE void popToFirst();

    const Route* top() const { return m_routes.isEmpty() ? nullptr : &m_routes.last().route; }
    QString topRouteName() const;
    int topRouteId() const { return m_routes.isEmpty() ? -1 : m_routes.last().id; }
    bool hasRoute(int routeId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void currentScreenNameChanged();
    void depthChanged();
    void attachedChanged();

private:
    explicit Navigator(QObject* parent = nullptr);

    struct Entry {
        int id;
        Route route;
        QPointer<QObject> closer;  // tells the awaiting push() of the route's end
    };

    void close(const Entry& entry, const QVariant& result);

    int append(Route route);
    void removeFrom(int row, const QVariant& topResult);
    // Removes rows first..last; the last one's push completes with lastResult, the others' with null.
    void removeRange(int first, int last, const QVariant& lastResult);
    void setCurrentScreenName(const QString& routeName);
    void refreshCovered();

    QList<Entry> m_routes;
    int m_nextId = 1;
    bool m_attached = false;
    QString m_currentScreenName = unknownRouteName;
};

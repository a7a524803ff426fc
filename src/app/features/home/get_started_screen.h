#pragma once

#include "shell/navigator.h"
#include "core/base/json.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The order-type choice: a card per enabled type in the fixed order EAT IN, TAKEAWAY, DELIVERY; a
// card opens the menu for its type, or the out-of-order screen while the branch or the vendor is
// not active. With exactly one type enabled and the store active there is nothing to choose: the
// customer goes on to that type's menu without it.
class GetStartedScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    // The enabled cards in order: {"key", "title", "subtitle", "orderType", "image"}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)
    Q_PROPERTY(QString logo READ logo NOTIFY logoChanged)
    Q_PROPERTY(QString guestLoginText READ guestLoginText NOTIFY guestLoginTextChanged)

public:
    struct OrderTypeData {
        QString key;
        QString title;
        QString subtitle;
        int orderType;
    };
    static const QList<OrderTypeData> orderTypeCards;

    static inline const QString routeName = QStringLiteral("Get Started Screen");
    static Navigator::Route route();
    static Navigator::Route menuRoute(int orderType);
    // Where the customer goes on from home: this screen, or the menu when it has nothing to choose.
    static Navigator::Route orderRoute();

    explicit GetStartedScreenState(QObject* parent = nullptr);

    // The cards of the types whose configuration entry is a map with "enabled" true.
    static QList<OrderTypeData> enabledOrderTypes(const Json& orderTypes);

    QVariantList cards() const;
    QColor brandColor() const;
    QString logo() const;
    QString guestLoginText() const;

    // The single way on from the screen, used by every card; only while the screen is on top.
    Q_INVOKABLE void goToMenu(int orderType);
    Q_INVOKABLE void back();
    Q_INVOKABLE void openStaffEntry();

signals:
    void routeIdChanged();
    void cardsChanged();
    void brandColorChanged();
    void logoChanged();
    void guestLoginTextChanged();

private:
    static bool storeIsActive();

    int m_routeId = -1;
};

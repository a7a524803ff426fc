#pragma once

#include "core/base/json.h"
#include "features/screensaver/screensaver.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

#include <qcoro/qcorotask.h>

// The attract screen: background, logo and welcome lines from the configuration and "Order Now",
// which waits for the menu pre-cache when needed and leads to the loyalty question, the
// order-type choice, or the menu when there is no type to choose. Staff reach the PIN entry by a long press on the logo and reload pictures,
// menu and configuration by pulling the screen down.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The configuration the screen was opened with (the start-up configuration, the activation
    // reply, or the control panel's); read only until KioskConfig has a configuration of its own.
    Q_PROPERTY(QVariantMap config READ configForQml WRITE setConfigFromQml NOTIFY configChanged)
    Q_PROPERTY(bool landscape MEMBER m_landscape NOTIFY landscapeChanged)
    Q_PROPERTY(QString background READ background NOTIFY backgroundChanged)
    Q_PROPERTY(QString logo READ logo NOTIFY logoChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)
    Q_PROPERTY(QStringList welcomeLines READ welcomeLines NOTIFY welcomeLinesChanged)
    Q_PROPERTY(bool isRegistering READ isRegistering NOTIFY isRegisteringChanged)
    Q_PROPERTY(bool isWaitingForMenu READ isWaitingForMenu NOTIFY isWaitingForMenuChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(Screensaver* screensaver READ screensaver CONSTANT)

public:
    // "Order Now" waits for the menu at most this long; the menu then loads by itself.
    static constexpr std::chrono::seconds menuWaitCap{15};

    explicit HomeScreenState(QObject* parent = nullptr);
    ~HomeScreenState() override;

    void setConfig(const Json& config);
    QVariantMap configForQml() const;
    void setConfigFromQml(const QVariantMap& config);

    QString background() const;
    QString logo() const;
    QColor brandColor() const;
    // The non-blank lines of "home_page_content"; the second one is drawn in the brand colour.
    QStringList welcomeLines() const;
    bool isRegistering() const { return m_isRegistering; }
    bool isWaitingForMenu() const { return m_isWaitingForMenu; }
    bool isRefreshing() const { return m_isRefreshing; }
    Screensaver* screensaver() const { return m_screensaver; }

    Q_INVOKABLE void orderNow();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openStaffEntry();

    QCoro::Task<> _orderNow();
    QCoro::Task<> _onRefresh();
    // The kiosk object of the configuration: "data"."kiosk", "data", "kiosk" or the map itself.
    Json _kiosk() const;
    QString _field(std::initializer_list<const char*> keys) const;

signals:
    void configChanged();
    void landscapeChanged();
    void backgroundChanged();
    void logoChanged();
    void brandColorChanged();
    void welcomeLinesChanged();
    void isRegisteringChanged();
    void isWaitingForMenuChanged();
    void isRefreshingChanged();

private:
    void setRegistering(bool registering);
    void setWaitingForMenu(bool waiting);
    void setRefreshing(bool refreshing);

    Json m_config = Json::object();
    bool m_landscape = false;
    bool m_isRegistering = false;
    bool m_isWaitingForMenu = false;
    bool m_isRefreshing = false;
    Screensaver* m_screensaver;
};

#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

class QQmlEngine;
class QJSEngine;

// The kiosk's shared error policy and its offline presentation. A screen hands its failures to
// handleError: a lost network switches the kiosk offline and lays the offline overlay over every
// screen, a lost session shows nothing, anything else shows the red error bar. The views live in
// the root view's overlay layer and follow ErrorHandlerState.
//
// A "context" is the calling screen (or sheet) object; null means it is gone, and then nothing
// happens.
class ErrorHandler
{
public:
    using Action = std::function<void()>;
    // The staff entry behind the overlay's logo target when the logo publishes no action of its own.
    using StaffEntry = std::function<void(QObject* context)>;

    // A lost network, as opposed to any other failure: a typed transport failure of a
    // connectivity kind, never a guess from the error's message.
    static bool isNetworkError(const std::exception& error);

    // The text a customer sees: the offline notice for a network failure, otherwise the error's
    // text without its first "Exception: ", trimmed.
    static QString getFriendlyError(const std::exception& error);
    static QString getFriendlyError(const QString& errorText);

    static void handleError(QObject* context, const std::exception& error);
    // A failure known only by its text is never a lost network.
    static void handleError(QObject* context, const QString& errorText);

    static void showOfflinePopup(QObject* context);
    static void hideOfflinePopup();
    static bool offlinePopupShowing();
    // While set (the staff PIN entry and the control panel), the offline overlay stays away.
    static void setBypassingOffline(bool bypassing);
    static bool bypassingOffline();
    // "Internet Connection Restored" for 4 s.
    static void showOnlinePopup(QObject* context);

    // The home screen's idle restart, run by a tap on the offline barrier; empty clears it.
    static void setHomeResetIdle(Action action);
    // The logo that is showing, published by LogoTouchReporter: its screen rectangle (empty for
    // none) and its long-press action (empty for none).
    static void publishLogo(const QRectF& rect, Action longPressAction);
    static QRectF logoRect();
    // Set by the owner of the staff PIN sheet; until then a long press only logs.
    static void setStaffEntry(StaffEntry entry);

private:
    static void handle(QObject* context, const QString& text, bool networkError);
};

// The observable side of ErrorHandler, for the overlay views: what shows, and the touches they
// hand back.
class ErrorHandlerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool offlineOverlayVisible READ offlineOverlayVisible NOTIFY offlineOverlayVisibleChanged)
    Q_PROPERTY(bool onlineNoticeVisible READ onlineNoticeVisible NOTIFY onlineNoticeVisibleChanged)
    Q_PROPERTY(bool errorBarVisible READ errorBarVisible NOTIFY errorBarChanged)
    Q_PROPERTY(QString errorBarText READ errorBarText NOTIFY errorBarChanged)
    Q_PROPERTY(QRectF logoRect READ logoRect NOTIFY logoRectChanged)
    // How long the logo target must be held, in real ms (kiosk time follows the time scale).
    Q_PROPERTY(int longPressMs READ longPressMs CONSTANT)

public:
    static ErrorHandlerState* instance();
    static ErrorHandlerState* create(QQmlEngine*, QJSEngine*);

    bool offlineOverlayVisible() const { return m_offlineOverlayVisible; }
    bool onlineNoticeVisible() const { return m_onlineNoticeVisible; }
    bool errorBarVisible() const { return m_errorBarVisible; }
    QString errorBarText() const { return m_errorBarText; }
    QRectF logoRect() const { return m_logoRect; }
    int longPressMs() const;

    // A tap on the offline barrier.
    Q_INVOKABLE void barrierTapped();
    // A long press on the logo target.
    Q_INVOKABLE void logoLongPressed();

signals:
    void offlineOverlayVisibleChanged();
    void onlineNoticeVisibleChanged();
    void errorBarChanged();
    void logoRectChanged();

private:
    friend class ErrorHandler;
    explicit ErrorHandlerState(QObject* parent = nullptr);

    void setOfflineOverlayVisible(bool visible);
    void setOnlineNoticeVisible(bool visible);
    void showErrorBar(const QString& text);
    void setLogoRect(const QRectF& rect);

    bool m_offlineOverlayVisible = false;
    bool m_onlineNoticeVisible = false;
    bool m_errorBarVisible = false;
    QString m_errorBarText;
    QRectF m_logoRect;
    QTimer m_onlineTimer;
    QTimer m_errorBarTimer;
};

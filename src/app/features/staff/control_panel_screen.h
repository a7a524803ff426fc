#pragma once

#include "core/base/json.h"
#include "features/staff/update/app_update.h"
#include "features/staff/payment_provider_rows.h"
#include "shell/navigator.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

// The staff control panel: action cards by the permissions of the member of staff who unlocked
// it, the kitchen printer switch, the payment integrations section (one card provider at a time)
// and the rule for leaving it: while online card payment is on, a provider must be set up first.
// While it lives the offline overlay stays away and the panel shows an offline form of its own.
class ControlPanelScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(bool setupMode MEMBER m_setupMode NOTIFY setupModeChanged)
    // The configuration to hand to the home screen when setup mode ends.
    Q_PROPERTY(QVariantMap homeConfig MEMBER m_homeConfig NOTIFY homeConfigChanged)
    Q_PROPERTY(qreal screenWidth MEMBER m_screenWidth NOTIFY changed)

    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY changed)
    Q_PROPERTY(QString kioskLabel READ kioskLabel NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString vendorText READ vendorText NOTIFY changed)
    Q_PROPERTY(QString branchText READ branchText NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    // {"id", "label"} per card, in the grid's order.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool printerEnabled READ printerEnabled NOTIFY changed)
    Q_PROPERTY(bool integrationsShown READ integrationsShown NOTIFY changed)
    Q_PROPERTY(bool deactivateShown READ deactivateShown NOTIFY changed)
    // The update card's check, with its dialogs; the panel shows its snacks.
    Q_PROPERTY(AppUpdate* appUpdate READ appUpdate CONSTANT)
    // The update section: shown with the update card when the last update was not installed.
    Q_PROPERTY(bool updateNoticeShown READ updateNoticeShown NOTIFY changed)
    Q_PROPERTY(bool testMode READ testMode NOTIFY changed)
    Q_PROPERTY(QVariantList providerRows READ providerRows NOTIFY changed)
    // The panel's red notice; empty when none shows.
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackTextChanged)

public:
    static inline const QString paymentRequiredTitle = QStringLiteral("Payment Method Required");

    explicit ControlPanelScreenState(QObject* parent = nullptr);
    ~ControlPanelScreenState() override;

    void classBegin() override {}
    // Starts the loaders of the saved printer and provider state and a configuration refresh.
    void componentComplete() override;

    QColor brandColor() const;
    QString kioskLabel() const;
    QString versionText() const;
    QString vendorText() const;
    QString branchText() const;
    bool offline() const;
    int columns() const;
    QVariantList cards() const;
    bool printerEnabled() const { return m_printerEnabled; }
    bool integrationsShown() const;
    bool deactivateShown() const;
    AppUpdate* appUpdate() { return &m_appUpdate; }
    bool updateNoticeShown() const;
    bool testMode() const;
    QVariantList providerRows() const;
    QString snackText() const { return m_snackText; }

    // The header's back control and the system back: the back rule.
    Q_INVOKABLE void back();
    Q_INVOKABLE void tapCard(const QString& id);
    Q_INVOKABLE void togglePrinter();
    Q_INVOKABLE void openPrinterSetup();
    Q_INVOKABLE void tapProvider(const QString& provider);
    Q_INVOKABLE void refreshWorldpayToken();
    Q_INVOKABLE void disconnectWorldpay();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openWifiSettings();
    Q_INVOKABLE void exitKiosk();

    // The back rule; completes when the panel has gone or the payment-required sheet has closed.
    QCoro::Task<> _handleBack();
    // A provider is set up with both its terminal and its credentials: the back rule's test in
    // and out of setup mode.
    bool _hasAnyPaymentConfigured() const;

    QCoro::Task<> _loadPrinterEnabled();
    QCoro::Task<> _loadSavedDojoTerminal();
    QCoro::Task<> _loadSavedTeyaActive();
    // The stored Teya terminal, and whether its sign-in still gives a payment a token.
    QCoro::Task<> _loadSavedTeyaTerminal();
    QCoro::Task<> _loadSavedWorldpayState();
    QCoro::Task<> _refreshConfig();
    void _checkWorldpaySession(const QString& licenseKey);

    QCoro::Task<> _openPrinterSetup();
    QCoro::Task<> _onTogglePrinter();

    // The provider flows: confirm a switch, hand the set-up to the provider's page, and apply the
    // switch rule with what it hands back.
    QCoro::Task<> _openDojoTerminalModal();
    QCoro::Task<> _openTeyaSetup();
    QCoro::Task<> _onDojoSelected(Json terminal);
    QCoro::Task<> _onTeyaConnected(Json terminal);
    QCoro::Task<> _openWorldpaySetup();
    QCoro::Task<> _refreshWorldpayToken();
    QCoro::Task<> _disconnectWorldpay();

    const payment_provider_rows::ProviderState& providerState() const { return m_providers; }

signals:
    void routeIdChanged();
    void setupModeChanged();
    void homeConfigChanged();
    void changed();
    void snackTextChanged();
    // The update card; the update check answers it.

private:
    bool isShown() const;
    void rebuild();
    void showSnack(const QString& text, int seconds);
    void pushPage(const QString& view, QVariantMap properties);
    QCoro::Task<bool> confirmSwitch(QString title, QString message);
    int showLoadingDialog(const QString& text);
    void showResultSheet(const QString& message, bool success, const QString& title);
    QCoro::Task<> pushPaymentRequiredSheet();

    int m_routeId = -1;
    bool m_setupMode = false;
    QVariantMap m_homeConfig;
    qreal m_screenWidth = 1080;
    bool m_printerEnabled = false;
    payment_provider_rows::ProviderState m_providers;
    QString m_snackText;
    AppUpdate m_appUpdate;
    int m_snackGeneration = 0;
};

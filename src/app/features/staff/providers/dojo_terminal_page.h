#pragma once

#include "features/staff/providers/provider_list_state.h"

#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

// What the control panel does with the terminal staff tap (its map exactly as Dojo listed it):
// stores it and makes Dojo the kiosk's card provider. The page waits until it is done.
using DojoTerminalSelected = std::function<QCoro::Task<>(Json terminal)>;
Q_DECLARE_METATYPE(DojoTerminalSelected)

// The Dojo terminals of the account; the terminal staff tap is the one the kiosk's card payments
// go to.
//
// Pushed by the control panel with: "apiKey", "resellerId", "softwareHouseId" (texts, the ids
// possibly empty), "currentTerminal" (the stored Dojo terminal map, or null), "accentColor" and
// "selectAction" (a DojoTerminalSelected). A tapped terminal goes to the select action; once it is
// stored the page marks it as the active one, says "Terminal selected successfully" for 2 s and
// stays open until staff leave it by BACK, which closes the route with null.
class DojoTerminalPageState : public ProviderListState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString apiKey MEMBER m_apiKey NOTIFY accountChanged)
    Q_PROPERTY(QString resellerId MEMBER m_resellerId NOTIFY accountChanged)
    Q_PROPERTY(QString softwareHouseId MEMBER m_softwareHouseId NOTIFY accountChanged)
    Q_PROPERTY(QVariant currentTerminal READ currentTerminal WRITE setCurrentTerminal NOTIFY currentTerminalChanged)
    // Empty without a terminal set up now.
    Q_PROPERTY(QString activeBanner READ activeBanner NOTIFY currentTerminalChanged)
    Q_PROPERTY(QVariant selectAction READ selectAction WRITE setSelectAction NOTIFY selectActionChanged)
    // A choice is being stored: no card takes a tap meanwhile.
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectingChanged)
    // The choice has just been stored.
    Q_PROPERTY(bool confirmationShown READ confirmationShown NOTIFY confirmationShownChanged)

public:
    static constexpr std::chrono::seconds confirmationTime{2};

    explicit DojoTerminalPageState(QObject* parent = nullptr);

    QVariant currentTerminal() const;
    void setCurrentTerminal(const QVariant& terminal);
    QString activeBanner() const;
    QVariant selectAction() const { return QVariant::fromValue(m_selectAction); }
    void setSelectAction(const QVariant& action);
    bool selecting() const { return m_selecting; }
    bool confirmationShown() const { return m_confirmationTimer.isActive(); }

    // Hands the terminal on that card to the select action, unless a choice is being stored.
    Q_INVOKABLE void chooseTerminal(int index);
    QCoro::Task<> _selectTerminal(Json terminal);

    // The id a card shows: "terminalId", else "id".
    static QString displayId(const Json& terminal);
    // The id a terminal is matched by: "id", else "terminalId".
    static QString matchingId(const Json& terminal);
    // "properties"."tid", else "tid".
    static QString tidOf(const Json& terminal);
    static bool _isSelectedTerminal(const std::optional<Json>& selected, const Json& terminal);

signals:
    void accountChanged();
    void currentTerminalChanged();
    void selectActionChanged();
    void selectingChanged();
    void confirmationShownChanged();

protected:
    QCoro::Task<QList<Json>> _fetch() override;
    QVariantMap _row(const Json& terminal) const override;
    QString _noun() const override { return QStringLiteral("terminal"); }

private:
    QString m_apiKey;
    QString m_resellerId;
    QString m_softwareHouseId;
    std::optional<Json> m_selectedTerminal;
    DojoTerminalSelected m_selectAction;
    bool m_selecting = false;
    QTimer m_confirmationTimer;
};

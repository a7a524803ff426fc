#pragma once

#include "features/staff/providers/provider_list_state.h"

#include <QVariant>

#include <optional>

// The Dojo terminals of the account; the terminal staff tap is the one the kiosk's card payments
// go to.
//
// Pushed by the control panel with: "apiKey", "resellerId", "softwareHouseId" (texts, the ids
// possibly empty), "currentTerminal" (the stored Dojo terminal map, or null) and "accentColor".
// The route closes with the chosen terminal's map exactly as Dojo listed it when staff tap a
// terminal, and with null when they leave by BACK. The control panel stores the choice and confirms
// it, so no choice is shown as made before it is stored.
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

public:
    explicit DojoTerminalPageState(QObject* parent = nullptr);

    QVariant currentTerminal() const;
    void setCurrentTerminal(const QVariant& terminal);
    QString activeBanner() const;

    // Closes the page with the terminal on that card.
    Q_INVOKABLE void chooseTerminal(int index);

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

protected:
    QCoro::Task<QList<Json>> _fetch() override;
    QVariantMap _row(const Json& terminal) const override;
    QString _noun() const override { return QStringLiteral("terminal"); }

private:
    QString m_apiKey;
    QString m_resellerId;
    QString m_softwareHouseId;
    std::optional<Json> m_selectedTerminal;
};

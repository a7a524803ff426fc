#pragma once

#include "core/base/json.h"
#include "features/backoffice/item_management_screen.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// The "Edit Kiosk Price" sheet of one item: seven price fields filled from the sheet's own keypad,
// the changed ones saved together to the backend and then shown in the item's row.
class KioskPriceEditorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(ItemManagementScreenState* screen READ screen WRITE setScreen NOTIFY itemChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemChanged)
    Q_PROPERTY(QString itemName READ itemName NOTIFY itemChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY itemChanged)
    Q_PROPERTY(QStringList texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(int focusedField READ focusedField WRITE focus NOTIFY focusedFieldChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    static constexpr int fieldCount = 7;
    static constexpr int requiredFields = 2;
    static constexpr int maxDecimals = 2;
    static const char* const keys[fieldCount];

    explicit KioskPriceEditorState(QObject* parent = nullptr);

    ItemManagementScreenState* screen() const { return m_screen; }
    void setScreen(ItemManagementScreenState* screen);
    QString itemId() const { return m_itemId; }
    void setItemId(const QString& id);
    QString itemName() const;
    QStringList labels() const;
    QStringList texts() const { return m_texts; }
    int focusedField() const { return m_focusedField; }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }

    // Starts editing the item: each price above 0 (a number, or a number sent as text) with two
    // decimals, the others empty.
    void open(const Json& item);
    Q_INVOKABLE void focus(int field);
    // A digit "0" to "9", "." or "backspace", applied at the end of the focused field.
    Q_INVOKABLE void key(const QString& key);
    Q_INVOKABLE void save();
    Q_INVOKABLE void close();

    // The request body with the prices staff entered or changed, or none (with the reason in
    // errorText) when a required price is missing.
    std::optional<Json> body();
    void setSaving(bool saving);

signals:
    void routeIdChanged();
    void itemChanged();
    void textsChanged();
    void focusedFieldChanged();
    void savingChanged();
    void errorTextChanged();

private:
    void setErrorText(const QString& text);

    int m_routeId = -1;
    QPointer<ItemManagementScreenState> m_screen;
    QString m_itemId;
    Json m_item;
    QStringList m_texts = QStringList(fieldCount);
    QStringList m_openedTexts = QStringList(fieldCount);
    int m_focusedField = 0;
    bool m_saving = false;
    QString m_errorText;
};

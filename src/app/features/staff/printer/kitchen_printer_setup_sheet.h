#pragma once

// The "Kitchen Printer Setup" sheet, for the control panel. The panel pushes it as a Navigator
// sheet route with viewUrl("features/staff/printer/KitchenPrinterSetupSheet.qml") and awaits the
// push. Its optional route property "printerEnabled" is the panel's printer switch, which the
// sheet's own switch starts from when no choice is stored. The sheet closes, however staff close
// it, with true when staff stored a printer switched on ("Connect"), false when the last store
// switched it off, and null when nothing was stored; the panel's switch follows true and false.

#include "core/base/clock.h"
#include "ui/text_editing_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>

#include <qcoro/qcorotask.h>

class KitchenPrinterSetupSheetState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(TextEditingController* ipController READ ipController CONSTANT)
    Q_PROPERTY(TextEditingController* portController READ portController CONSTANT)
    Q_PROPERTY(bool panelPrinterEnabled READ panelPrinterEnabled WRITE setPanelPrinterEnabled NOTIFY
                   panelPrinterEnabledChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool connectBusy READ connectBusy NOTIFY busyChanged)
    Q_PROPERTY(bool checkBusy READ checkBusy NOTIFY busyChanged)
    Q_PROPERTY(bool testBusy READ testBusy NOTIFY busyChanged)
    // "ip", "port" or empty: the field the on-screen keyboard types into, shown only while set.
    Q_PROPERTY(QString keyboardTarget READ keyboardTarget NOTIFY keyboardTargetChanged)
    Q_PROPERTY(TextEditingController* keyboardController READ keyboardController NOTIFY keyboardTargetChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY messageChanged)
    // What the sheet closes with (see above).
    Q_PROPERTY(QVariant result READ result NOTIFY resultChanged)

public:
    enum class Action { Connect, Check, TestPage };
    Q_ENUM(Action)

    // Every try to reach the printer gives up after this much kiosk time.
    static constexpr Clock::Duration connectLimit = std::chrono::seconds(6);

    explicit KitchenPrinterSetupSheetState(QObject* parent = nullptr);

    void classBegin() override {}
    // Loads the stored settings once the view has set the route's properties.
    void componentComplete() override;

    TextEditingController* ipController() const { return m_ip; }
    TextEditingController* portController() const { return m_port; }
    bool panelPrinterEnabled() const { return m_panelPrinterEnabled; }
    void setPanelPrinterEnabled(bool enabled);
    bool loaded() const { return m_loaded; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool connectBusy() const { return m_busy[int(Action::Connect)]; }
    bool checkBusy() const { return m_busy[int(Action::Check)]; }
    bool testBusy() const { return m_busy[int(Action::TestPage)]; }
    QString keyboardTarget() const { return m_keyboardTarget; }
    TextEditingController* keyboardController() const;
    QString message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    QVariant result() const { return m_result; }

    // A tap on a field: it becomes the keyboard's target and the message goes.
    Q_INVOKABLE void focusField(const QString& field);
    Q_INVOKABLE void dismissKeyboard();
    // A button; its work runs on without the caller.
    Q_INVOKABLE void press(Action action);

    // The stored settings into the form.
    QCoro::Task<> load();
    // A button's whole work: check the typed address, connect, then the button's own step.
    QCoro::Task<> run(Action action);

signals:
    void panelPrinterEnabledChanged();
    void loadedChanged();
    void enabledChanged();
    void busyChanged();
    void keyboardTargetChanged();
    void messageChanged();
    void resultChanged();

private:
    void showMsg(const QString& text, bool isError = false);
    void clearMsg();
    void setBusy(Action action, bool busy);
    void setKeyboardTarget(const QString& target);

    TextEditingController* m_ip;
    TextEditingController* m_port;
    bool m_panelPrinterEnabled = false;
    bool m_loaded = false;
    bool m_enabled = false;
    bool m_busy[3] = {false, false, false};
    QString m_keyboardTarget;
    QString m_message;
    bool m_messageIsError = false;
    QVariant m_result;
};

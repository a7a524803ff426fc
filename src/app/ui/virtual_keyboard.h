#pragma once

#include "core/base/clock.h"
#include "ui/text_editing_controller.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The key model behind the kiosk's own keyboard panel: a letter layout with a symbols page, or a
// numeric pad. It edits its controller's text in place (always at the end) and keeps no text of
// its own; the screen decides when the keyboard is on screen.
class VirtualKeyboardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TextEditingController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool isNumeric READ isNumeric WRITE setNumeric NOTIFY isNumericChanged)
    Q_PROPERTY(bool showSymbols READ showSymbols NOTIFY showSymbolsChanged)
    Q_PROPERTY(bool shiftOn READ shiftOn NOTIFY shiftOnChanged)
    // Character keys show upper case while shift is on and the letter page is shown.
    Q_PROPERTY(bool showUpperCase READ showUpperCase NOTIFY showUpperCaseChanged)
    // The character rows of the page on show: three rows of the letter or symbols page, or the
    // four rows of the numeric pad.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The app window's logical height; the key sizes follow it, not the keyboard's own space.
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged)
    Q_PROPERTY(qreal keyHeight READ keyHeight NOTIFY screenHeightChanged)
    Q_PROPERTY(qreal fontSize READ fontSize NOTIFY screenHeightChanged)

public:
    static inline const QString backspaceKey = QStringLiteral("BACKSPACE");
    static inline const QString spaceKey = QStringLiteral("SPACE");
    static inline const QString returnKey = QStringLiteral("RETURN");

    // A held backspace deletes one character at the press, then, after this pause, one at every
    // repeat until it is let go, as touch keyboards do.
    static constexpr Clock::Duration backspaceRepeatDelay{500};
    static constexpr Clock::Duration backspaceRepeatInterval{80};

    static const QList<QStringList> letterRows;
    static const QList<QStringList> symbolRows;
    static const QList<QStringList> numericRows;

    explicit VirtualKeyboardState(QObject* parent = nullptr);

    TextEditingController* controller() const { return m_controller; }
    void setController(TextEditingController* controller);
    bool isNumeric() const { return m_isNumeric; }
    void setNumeric(bool numeric);
    bool showSymbols() const { return m_showSymbols; }
    bool shiftOn() const { return m_shiftOn; }
    bool showUpperCase() const { return m_shiftOn && !m_showSymbols && !m_isNumeric; }
    QVariantList rows() const;
    qreal screenHeight() const { return m_screenHeight; }
    void setScreenHeight(qreal height);
    qreal keyHeight() const { return keyHeightFor(m_screenHeight); }
    qreal fontSize() const { return fontSizeFor(m_screenHeight); }

    static qreal keyHeightFor(qreal screenHeight);
    static qreal fontSizeFor(qreal screenHeight);

    // The one entry point of every key: a key string of the rows, or BACKSPACE, SPACE, RETURN.
    Q_INVOKABLE void onKeyPress(const QString& key);
    // The panel's backspace key goes down and comes up (or the finger slides off it); it presses
    // BACKSPACE at once and again at every repeat in between.
    Q_INVOKABLE void pressBackspace();
    Q_INVOKABLE void releaseBackspace();
    Q_INVOKABLE void toggleShift();
    Q_INVOKABLE void toggleSymbols();

signals:
    void controllerChanged();
    void isNumericChanged();
    void showSymbolsChanged();
    void shiftOnChanged();
    void showUpperCaseChanged();
    void rowsChanged();
    void screenHeightChanged();
    // The return key; the letter layout's only action that edits nothing.
    void returnPressed();

private:
    void insertText(const QString& text);
    void repeatBackspace();

    QPointer<TextEditingController> m_controller;
    bool m_isNumeric = false;
    bool m_showSymbols = false;
    bool m_shiftOn = false;
    qreal m_screenHeight = 1920;
    QTimer m_backspaceRepeat;
};

/*
 * Turns key presses into edits of the controller's text and gives the panel its rows and key
 * sizes. Typed keys and backspace repeats both pass through onKeyPress(), which appends, cuts the
 * last character or signals return. The controller is held by a weak pointer, so without one the
 * keys edit nothing.
 */
#include "ui/virtual_keyboard.h"

#include "ui/text_editing_controller.h"

#include <algorithm>

const QList<QStringList> VirtualKeyboardState::letterRows = {
    {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
    {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
    {"z", "x", "c", "v", "b", "n", "m"},
};

const QList<QStringList> VirtualKeyboardState::symbolRows = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"-", "/", ":", ";", "(", ")", QStringLiteral("£"), "&", "@", "\""},
    {".", ",", "?", "!", "'"},
};

const QList<QStringList> VirtualKeyboardState::numericRows = {
    {"7", "8", "9"},
    {"4", "5", "6"},
    {"1", "2", "3"},
    {".", "0", VirtualKeyboardState::backspaceKey},
};

VirtualKeyboardState::VirtualKeyboardState(QObject* parent)
    : QObject(parent)
{
    connect(&m_backspaceRepeat, &QTimer::timeout, this, &VirtualKeyboardState::repeatBackspace);
}

void VirtualKeyboardState::setController(TextEditingController* controller)
{
    if (m_controller == controller)
        return;
    // A backspace held on one field deletes nothing in the next.
    m_backspaceRepeat.stop();
    m_controller = controller;
    emit controllerChanged();
}

void VirtualKeyboardState::setNumeric(bool numeric)
{
    if (m_isNumeric == numeric)
        return;
    m_isNumeric = numeric;
    emit isNumericChanged();
    emit showUpperCaseChanged();
    emit rowsChanged();
}

QVariantList VirtualKeyboardState::rows() const
{
    // The numeric pad wins over the symbols page; m_showSymbols is kept meanwhile, so leaving
    // numeric mode brings back the earlier page.
    const QList<QStringList>& page = m_isNumeric ? numericRows : m_showSymbols ? symbolRows : letterRows;
    QVariantList result;
    for (const QStringList& row : page)
        result.append(QVariant(row));
    return result;
}

void VirtualKeyboardState::setScreenHeight(qreal height)
{
    if (qFuzzyCompare(m_screenHeight, height))
        return;
    m_screenHeight = height;
    emit screenHeightChanged();
}

qreal VirtualKeyboardState::keyHeightFor(qreal screenHeight)
{
    // A height of 800 gives keys of 44; 1920 would give 105.6 and is held at 56.
    return std::clamp(0.055 * screenHeight, 32.0, 56.0);
}

qreal VirtualKeyboardState::fontSizeFor(qreal screenHeight)
{
    // Follows the limited key height: keys of 44 give 19.8, and keys of 56 give 25.2, held at 24.
    return std::clamp(0.45 * keyHeightFor(screenHeight), 14.0, 24.0);
}

void VirtualKeyboardState::onKeyPress(const QString& key)
{
    if (key == backspaceKey) {
        if (m_controller && !m_controller->text().isEmpty())
            m_controller->setText(m_controller->text().chopped(1));
    } else if (key == spaceKey) {
        insertText(QStringLiteral(" "));
    } else if (key == returnKey) {
        emit returnPressed();
    } else {
        // Shift stays on after a key until it is toggled. toUpper() leaves digits and punctuation
        // as they are, so shift does not alter the symbols page.
        insertText(m_shiftOn ? key.toUpper() : key);
    }
}

void VirtualKeyboardState::pressBackspace()
{
    onKeyPress(backspaceKey);
    // Starts with the long pause; repeatBackspace() then restarts the same timer with the short
    // interval. A key held for 700 ms deletes at 0, 500, 580 and 660 ms, four characters in all.
    m_backspaceRepeat.start(Clock::realMs(backspaceRepeatDelay));
}

void VirtualKeyboardState::releaseBackspace()
{
    m_backspaceRepeat.stop();
}

void VirtualKeyboardState::repeatBackspace()
{
    // An emptied field or a destroyed controller ends the repeat even while the key is still held.
    if (!m_controller || m_controller->text().isEmpty()) {
        m_backspaceRepeat.stop();
        return;
    }
    onKeyPress(backspaceKey);
    m_backspaceRepeat.start(Clock::realMs(backspaceRepeatInterval));
}

void VirtualKeyboardState::toggleShift()
{
    m_shiftOn = !m_shiftOn;
    emit shiftOnChanged();
    emit showUpperCaseChanged();
}

void VirtualKeyboardState::toggleSymbols()
{
    m_showSymbols = !m_showSymbols;
    emit showSymbolsChanged();
    emit showUpperCaseChanged();
    emit rowsChanged();
}

void VirtualKeyboardState::insertText(const QString& text)
{
    if (m_controller)
        m_controller->setText(m_controller->text() + text);
}

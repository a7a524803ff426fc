/*
 * Setting an equal text emits nothing, so a two-way binding settles.
 */
#include "ui/text_editing_controller.h"

TextEditingController::TextEditingController(QObject* parent)
    : QObject(parent)
{
}

void TextEditingController::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

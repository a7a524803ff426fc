#pragma once

#include "shell/navigator.h"

#include <QString>

// The message sheet of widgets/SelectionRequiredSheet.qml: a title, a message and a full-width "OK"
// in the brand colour that closes only this sheet. It tells a customer which choice is missing.
namespace selection_required_sheet {

inline const QString defaultTitle = QStringLiteral("Selection Required");

Navigator::Route route(const QString& message, const QString& title = defaultTitle);
// Shows the sheet over the current route and returns at once.
void show(const QString& message, const QString& title = defaultTitle);

}  // namespace selection_required_sheet

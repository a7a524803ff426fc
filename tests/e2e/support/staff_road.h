#pragma once

#include "item_tree.h"
#include "support/kiosk_harness.h"

#include <QQuickItem>

// From the home screen into the control panel: a long press on the shop's logo and the PIN.
inline bool unlockControlPanel(KioskHarness& kiosk, const QString& pin = QStringLiteral("1234"))
{
    QQuickItem* logo = kiosk.waitFor(QStringLiteral("homeLogo"));
    if (!logo)
        return false;
    kiosk.longPress(logo, 800);
    if (!kiosk.waitFor(QStringLiteral("controlPanelPinSheet")))
        return false;
    for (const QChar key : pin) {
        if (!kiosk.tap(QStringLiteral("key:") + key))
            return false;
    }
    return kiosk.waitForScreen(QStringLiteral("Control Panel Screen"));
}

// The row of a list as it is drawn; null while the list does not hold it.
inline QQuickItem* listRow(KioskHarness& kiosk, const QString& list, int row)
{
    QQuickItem* listView = kiosk.find(list);
    QQuickItem* delegate = nullptr;
    if (listView)
        QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
    return delegate;
}

// The shown item of that name in one row of a list: every row has items of the same names.
inline QQuickItem* inListRow(KioskHarness& kiosk, const QString& list, int row, const QString& name)
{
    QQuickItem* delegate = listRow(kiosk, list, row);
    return delegate ? item_tree::visibleItem(delegate, name) : nullptr;
}

// A touch on the named item of one row, once the row shows it and the window has drawn it.
inline bool tapInListRow(KioskHarness& kiosk, const QString& list, int row, const QString& name)
{
    if (!kiosk.waitUntil([&] { return inListRow(kiosk, list, row, name) != nullptr; }) || !kiosk.waitForFrame())
        return false;
    QQuickItem* target = inListRow(kiosk, list, row, name);
    if (!target)
        return false;
    kiosk.tap(target);
    return true;
}

#pragma once

#include <QPointer>

#include <qcoro/qcorotask.h>

class QQuickView;

// The start-up body that the entry point runs in its guarded zone, after the HTTP client factory:
// QML types and fonts, image cache limits, the app version, the error-reporting client and the
// autostart entry, the UI error hook, the media player, portrait orientation, and the root app.
QCoro::Task<> startUp(QPointer<QQuickView> view);

// Registers the app's five Montserrat faces.
void loadFonts();

// Starts the error-reporting client disabled and, only when that worked, writes the autostart entry;
// failures are logged and the start-up goes on.
void startReportingAndAutostart();

#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a bench program runs the kiosk with unless the caller set it: offscreen drawing, the build's
// app library and the demo shop of this source tree, and no info lines in the figures.
inline void useBenchEnvironment(const QByteArray& binDir, const QByteArray& sourceDir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KIOSK_BIN_DIR"))
        qputenv("KIOSK_BIN_DIR", binDir);
    if (qEnvironmentVariableIsEmpty("KIOSK_SOURCE_DIR"))
        qputenv("KIOSK_SOURCE_DIR", sourceDir);
    qputenv("QT_LOGGING_RULES", "*.info=false;qt.qpa.*=false");
}

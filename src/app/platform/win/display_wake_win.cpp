#include "platform/display_wake.h"

#include <QDebug>

#include <windows.h>

// The execution state belongs to the calling thread: both calls come from the UI thread.
void DisplayWake::keepAwake()
{
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) == 0)
        qWarning().noquote() << "[Display] The system refused to keep the display awake";
}

void DisplayWake::allowSleep()
{
    SetThreadExecutionState(ES_CONTINUOUS);
}

#pragma once

// A display's refresh for Qt's offscreen software render loop, which has none.
//
// On the kiosk's screen Qt renders on its own thread and presents each frame with the display's
// vertical sync: the render thread waits for the next refresh, which comes on a fixed grid (every
// 16.667 ms at 60 Hz), and a frame that is not ready by then shows one refresh later. Offscreen,
// Qt 6.4's software loop stands in for that wait with a sleep of whole milliseconds counted from
// the last frame (16 less the whole milliseconds the frame took), so its frames come 16.0 to 17.1
// ms apart, around no grid: that spread is the stand-in's, not the kiosk's. While this pacing is
// on, the render thread's wait runs to the next tick of a 60 Hz grid instead; nothing else in Qt or
// the kiosk changes, and a frame that is late misses its tick, as on a display. A frame is shown at
// the first tick after it was rendered: the figures count whole refreshes from that.

#include <QtGlobal>

namespace display_refresh {

// The refresh's period; 60 Hz unless set.
void setPeriodMs(double ms);

// Whether the render thread waits for the next tick (true) or sleeps as Qt counts (false).
void setPaced(bool paced);
bool paced();

// The tick at which a frame rendered at this moment (CLOCK_MONOTONIC, ns) is shown.
qint64 tickAfter(qint64 renderedNs);
qint64 nowNs();
// The tick the render thread last waited for, once; -1 when it has not waited since.
qint64 takeWaitedTick();

}  // namespace display_refresh

#pragma once

#include <QtGlobal>

// The most a reply body of each kind may hold. A peer that sends more, or never stops sending,
// costs the kiosk no more memory than this.
namespace reply_limits {

// Every JSON reply of the backend; its largest, a menu page of 30 items, is about a tenth of it.
inline constexpr qint64 json = 2 * 1024 * 1024;
// A picture: a logo, a background at screen size, a product photo.
inline constexpr qint64 picture = 10 * 1024 * 1024;

}  // namespace reply_limits

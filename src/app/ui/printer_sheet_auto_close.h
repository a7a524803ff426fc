#pragma once

#include <chrono>

// The printer sheets, the staff's error sheet and the customer's warning sheet, close by themselves
// a while after they appear, unless another route covers them then; a covered sheet stays until
// closed by hand.
namespace printer_sheet {

inline constexpr std::chrono::seconds autoCloseAfter{3};

void closeLaterIfOnTop(int routeId);

}  // namespace printer_sheet

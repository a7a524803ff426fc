#pragma once

#include <QString>

// What a card order is called to the backend and on its receipt. Functions, not constants: GCC 12
// cannot compile QStringLiteral inside a coroutine.
namespace card_payment_labels {

inline QString method() { return QStringLiteral("Online"); }
inline QString label() { return QStringLiteral("Pay by Card"); }

}  // namespace card_payment_labels

#pragma once

#include <QString>

// What the payment screen makes of Teya's statuses: a payment request's "status" and the "status"
// of its latest status event.
namespace teya_status {

enum class Effect { None, Waiting, Presenting, Processing, Success, Declined, Cancelled, Failed };

// For a status already upper-cased; None for a status the screen does not react to.
Effect effectOf(const QString& status);
// The status line of a step the status moves the screen to; empty for outcomes and None.
QString stepText(Effect effect);
// The failure view's text of a failed outcome; empty for anything else.
QString failureText(Effect effect);
// A non-empty status other than the terminal's idle ones ("PENDING", "INITIATE_REQUESTED",
// "WAITING_FOR_CARD") means the customer is paying: the idle timer must hold.
bool meansPaying(const QString& status);
bool isOutcome(Effect effect);
// For a status already upper-cased: the terminal still works on the request (it waits, asks for the
// card or processes it), or on a cancel of it ("CANCELLING", which Teya shows until the terminal ends
// it): a card can still be taken there.
bool isLive(const QString& status);

// The status line for a status event, matched exactly; an unknown one is spelled out, a space put
// before each capital letter.
QString friendlyEventStatus(const QString& eventStatus);

}  // namespace teya_status

/*
 * Turns the type name of a terminal notification into the line shown to the customer, from a fixed
 * table first and by splitting the name otherwise.
 */
#include "payments/dojo/dojo_notifications.h"

namespace {

struct Known {
    QStringView type;
    QStringView text;
};

constexpr Known kKnown[] = {
    {u"PresentCard", u"Please present your card"},
    {u"PleaseWait", u"Please wait..."},
    {u"EnterPin", u"Enter your PIN on the terminal"},
    {u"RemoveCard", u"Please remove your card"},
    {u"Approved", u"Payment approved!"},
    {u"Declined", u"Payment declined"},
    {u"CardReadOk", u"Card read successfully"},
    {u"CardReadError", u"Could not read card — please try again"},
    {u"Processing", u"Processing..."},
    {u"SignatureRequired", u"Signature required"},
};

}  // namespace

// The table is matched exactly, including letter case. For other names a space goes before each
// capital from A to Z, and the trim removes the one at the front. Capitals in a row are split too:
// "PINEntered" becomes "P I N Entered". An empty type gives an empty text.
QString dojoNotificationText(const QString& notificationType)
{
    for (const Known& known : kKnown) {
        if (notificationType == known.type)
            return known.text.toString();
    }
    QString spaced;
    for (const QChar c : notificationType) {
        if (c >= u'A' && c <= u'Z')
            spaced += u' ';
        spaced += c;
    }
    return spaced.trimmed();
}

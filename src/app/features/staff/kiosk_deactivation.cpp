/*
 * Takes a kiosk out of service from the staff panel. confirmDeactivate starts a coroutine that
 * asks, settles open card payments, asks again if some remain, and then hands over to
 * _doDeactivate, which posts to the backend and either resets the kiosk or emits failed. The panel
 * may be destroyed while a coroutine is suspended, so members are touched afterwards only once a
 * QPointer shows that the object still exists. m_deactivating marks the working stretches and is
 * cleared while the second question waits.
 */
#include "features/staff/kiosk_deactivation.h"

#include "core/backend/kiosk_api.h"
#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "ordering/menu_cache_service.h"
#include "payments/payment_journal.h"
#include "payments/payment_settler.h"
#include "shell/navigator.h"
#include "shell/routes.h"
#include "shell/theme.h"
#include "shell/view_url.h"

#include <QDebug>
#include <QPointer>

namespace {

constexpr int kActivationFadeMs = 400;
const QString kDeactivatePath = QStringLiteral("kiosk/deactivate");

Navigator::Route confirmationRoute()
{
    return {.source = viewUrl(QStringLiteral("ui/YesNoSheet.qml")),
            .properties = {{QStringLiteral("title"), QStringLiteral("Deactivate Kiosk?")},
                           {QStringLiteral("message"),
                            QStringLiteral("This will deactivate the kiosk and return to the activation screen.")},
                           {QStringLiteral("accentColor"), Theme::instance()->property("red600")}},
            .kind = Navigator::Kind::Sheet};
}

// The deactivation would wipe the journal: staff decide knowing how many payments stay open.
Navigator::Route openPaymentsRoute(qsizetype open)
{
    // The count picks the grammar: 1 gives "1 card payment ... is", 3 gives "3 card payments ...
    // are".
    const QString count = open == 1 ? QStringLiteral("1 card payment on this kiosk is not yet placed as an order.")
                                     : QStringLiteral("%1 card payments on this kiosk are not yet placed as orders.").arg(open);
    return {.source = viewUrl(QStringLiteral("ui/YesNoSheet.qml")),
            .properties = {{QStringLiteral("title"), QStringLiteral("Card Payments Open")},
                           {QStringLiteral("message"),
                            count + QStringLiteral(" Each is reported to the order log for staff to check. Deactivate anyway?")},
                           {QStringLiteral("accentColor"), Theme::instance()->property("red600")}},
            .kind = Navigator::Kind::Sheet};
}

QString notReportedText()
{
    return QStringLiteral("Error deactivating: the open card payments could not be reported to the order log.");
}

// Only a real boolean true counts as consent. An empty QVariant is a no, and so is a string such
// as "true", which toBool() alone would accept.
bool isYes(const QVariant& answer)
{
    return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// Starts from the splash route and changes only its name and fade, so a change to the splash
// route's other fields also reaches activation.
Navigator::Route activationRoute()
{
    Navigator::Route route = Routes::splash();
    route.name = Routes::activationName;
    route.fadeMs = kActivationFadeMs;
    return route;
}

QString deactivationFailureText(const QString& cause)
{
    return QStringLiteral("Error deactivating: ") + error_text::withoutExceptionPrefixes(cause);
}

QString networkText(const std::exception& error)
{
    return QStringLiteral("Network error: ") + QString::fromUtf8(error.what());
}

// Takes the first non-empty string under "message", then "error": {"message": "", "error":
// "Locked"} gives "Locked". A reply without either, or one that is no object, gives the status
// text, such as "Server error (HTTP 500)."
QString refusalText(int status, const Json& reply)
{
    for (const char* key : {"message", "error"}) {
        // value() throws on anything but an object, so the type is checked first and a null stands
        // in.
        const Json value = reply.is_object() ? reply.value(key, Json()) : Json();
        if (value.is_string() && !value.get_ref<const std::string&>().empty())
            return QString::fromStdString(value.get<std::string>());
    }
    return QStringLiteral("Server error (HTTP %1).").arg(status);
}

// The answer of "kiosk/deactivate": its status and envelope; a failure to reach the backend throws
// with the text to show.
struct Answer {
    int status = 0;
    Json reply;
};

// Throws when there is no token or the transport fails, but hands an HTTP status back unjudged,
// because releasesKiosk counts 401 and 404 as a release. The body is taken by value so that it
// lives in the coroutine's frame across the suspensions.
QCoro::Task<Answer> sendDeactivation(Json body)
{
    const std::optional<QString> token = co_await KioskApi::_token();
    if (!token)
        throw KioskApiError("Kiosk is not authenticated. Please re-activate the device.");
    HttpResponse response;
    try {
        const QNetworkRequest request = KioskApi::jsonRequest(KioskApi::apiUrl(kDeactivatePath), token, true);
        response = co_await KioskApi::_executeWithRetry(request, "POST", QByteArray::fromStdString(body.dump()));
    } catch (const TransportError& error) {
        throw KioskApiError(networkText(error).toStdString());
    }
    // Read whatever the status is: refusalText looks for the backend's own wording in refused
    // replies too.
    const Json reply = co_await KioskApi::readReplyOrDiscarded(response, kDeactivatePath);
    co_return Answer{response.status, reply};
}

}  // namespace

KioskDeactivation::KioskDeactivation(QObject* parent)
    : QObject(parent)
{
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, &KioskDeactivation::refreshAvailable);
    connect(KioskConfig::instance(), &KioskConfig::configUpdatedChanged, this, &KioskDeactivation::refreshAvailable);
    // The signals report only later changes, so the first value is worked out here.
    refreshAvailable();
}

void KioskDeactivation::refreshAvailable()
{
    const Json permissions = KioskConfig::permissions();
    // A missing permission allows: permissions that are no object, or lack "deactivate_kiosk",
    // leave the action open, and only an entry that is there can refuse it. contains() must come
    // before the lookup, since operator[] on a const Json needs an existing key.
    const bool allowed = !permissions.is_object() || !permissions.contains("deactivate_kiosk")
                         || KioskStorage::grantsPermission(permissions["deactivate_kiosk"]);
    const bool available = allowed && !KioskConfig::internetOffline();
    if (available == m_available)
        return;
    m_available = available;
    emit availableChanged();
}

void KioskDeactivation::setDeactivating(bool deactivating)
{
    if (deactivating == m_deactivating)
        return;
    m_deactivating = deactivating;
    emit deactivatingChanged();
}

void KioskDeactivation::confirmDeactivate()
{
    if (m_deactivating)
        return;
    fireAndForget(_confirmDeactivate());
}

QCoro::Task<> KioskDeactivation::_confirmDeactivate()
{
    QPointer<KioskDeactivation> self(this);
    const Navigator::Route route = confirmationRoute();
    const QVariant answer = co_await Navigator::instance()->push(route);
    if (!self || !isYes(answer))
        co_return;
    // Card payments not settled yet go with the session: settled first, the rest told to staff.
    setDeactivating(true);
    co_await PaymentSettler::instance()->settleAll();
    // Read after settling, so that the count shown to staff covers only the payments that
    // settleAll left behind.
    const QList<PaymentJournalEntry> open = co_await PaymentJournal::entries();
    if (!self)
        co_return;
    if (!open.isEmpty()) {
        // Cleared before the second question, so a "No" or a closed sheet can simply return and
        // leave the panel usable.
        self->setDeactivating(false);
        const Navigator::Route openRoute = openPaymentsRoute(open.size());
        const QVariant stillYes = co_await Navigator::instance()->push(openRoute);
        if (!self || !isYes(stillYes))
            co_return;
        self->setDeactivating(true);
        // Reporting comes before the backend is asked for release. If it fails, the run ends here
        // with the kiosk still enrolled and its storage not cleared.
        const bool reported = co_await PaymentSettler::instance()->reportOpen();
        if (!self)
            co_return;
        if (!reported) {
            qWarning().noquote() << "[Deactivate] The open card payments could not be reported";
            self->setDeactivating(false);
            emit self->failed(notReportedText());
            co_return;
        }
    }
    co_await self->_doDeactivate();
}

QCoro::Task<> KioskDeactivation::_doDeactivate()
{
    QPointer<KioskDeactivation> self(this);
    // Changes nothing when _confirmDeactivate has already set the flag; it matters when this
    // method is called directly.
    setDeactivating(true);
    const std::optional<Json> session = co_await KioskStorage::load();
    const Json body = requestBody(session);
    QString failure;
    try {
        const Answer answer = co_await sendDeactivation(body);
        if (releasesKiosk(answer.status, answer.reply)) {
            // The backend has let the kiosk go: the local reset follows whatever became of the panel.
            qInfo().noquote() << "[Deactivate] Released by the backend (HTTP" << answer.status << ")";
            co_await resetKiosk();
            co_return;
        }
        // A refusal and an exception both end up as text in failure, so the code after the try
        // reports them in one way.
        failure = refusalText(answer.status, answer.reply);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    qWarning().noquote() << "[Deactivate] Failed: " + failure;
    if (!self)
        co_return;
    self->setDeactivating(false);
    emit self->failed(deactivationFailureText(failure));
}

// A 2xx status alone is not enough: 200 with {"success": true} releases, while 200 with
// {"success": false}, with the string "true" or with no object does not. For 401 and 404 the reply
// is not looked at.
bool KioskDeactivation::releasesKiosk(int status, const Json& reply)
{
    if (status == 401 || status == 404)
        return true;
    const Json success = reply.is_object() ? reply.value("success", Json()) : Json();
    return status >= 200 && status < 300 && success.is_boolean() && success.get<bool>();
}

Json KioskDeactivation::requestBody(const std::optional<Json>& session)
{
    Json body = Json::object();
    const Json code = session && session->is_object() ? session->value("activation_code", Json()) : Json();
    // A code stored as the number 1234 is sent as the string "1234". A missing, null or empty code
    // leaves the key out of the body.
    const std::string text = code.is_string() ? code.get<std::string>() : code.is_null() ? std::string() : code.dump();
    if (!text.empty())
        body["activation_code"] = text;
    return body;
}

// Static and free of members, so it can finish after the panel is gone. Polling stops before the
// caches and staff access are dropped, and the activation screen comes last, after the stored
// session has been cleared.
QCoro::Task<> KioskDeactivation::resetKiosk()
{
    KioskConfigPoller::stopBackgroundRefresh();
    MenuCacheService::instance()->clearAll();
    KioskConfig::resetStaffAccess();
    co_await KioskStorage::clear();
    Navigator::instance()->replaceAll(activationRoute());
}

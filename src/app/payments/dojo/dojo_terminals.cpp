/*
 * Fetches the account's terminals by trying the known addresses in order and returning the first
 * list that a 200 reply yields. A failure is remembered and the next address tried, except when
 * the error text points to the credentials, which ends the search at once. When no address
 * answers, the caller gets the last failure as an exception.
 */
#include "payments/dojo/dojo_service.h"

#include <QDebug>

#include <exception>

using namespace std::chrono_literals;

// The terminal list: Dojo has served it at two addresses; the second is tried when the first is
// missing or fails for a reason other than the credentials.
namespace {

// Applies to each address on its own, so two tries that both use it up take 30 seconds together.
constexpr Clock::Duration kAddressLimit = 15s;
constexpr qsizetype kShownBodyChars = 200;
const QString kAddresses[] = {QStringLiteral("/terminals"), QStringLiteral("/connect/terminals")};

// Judges by the error text alone, which is why fetchTerminals puts the HTTP status into its
// messages: "HTTP 403: ..." stops the search, "HTTP 500: ..." does not.
bool refusesTheCredentials(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what()).toLower();
    return text.contains(QLatin1String("401")) || text.contains(QLatin1String("403")) ||
           text.contains(QLatin1String("400"));
}

}  // namespace

QCoro::Task<QList<Json>> DojoService::fetchTerminals(DojoAccount account)
{
    std::exception_ptr remembered;
    for (const QString& address : kAddresses) {
        try {
            const HttpResponse response = co_await _send("GET", address, _headers(account, false), {}, kAddressLimit);
            qInfo().noquote() << "[Dojo] GET " + address + " →" << response.status;
            // Parsing without exceptions gives a discarded value for a body that is not JSON, so
            // an HTML error page still gets reported with its status and the start of its text.
            const Json reply = Json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
            if (response.status == 200) {
                if (reply.is_discarded())
                    throw DojoError(QStringLiteral("Invalid response from Dojo (%1)").arg(response.status).toStdString());
                QList<Json> terminals = _parseTerminalList(reply);
                qInfo().noquote() << "[Dojo] Terminals listed:" << terminals.size();
                co_return terminals;
            }
            const std::optional<QString> message = reply.is_object() ? _extractErrorMessage(&reply) : std::nullopt;
            const QString text = message ? QStringLiteral("%1 (HTTP %2)").arg(*message).arg(response.status)
                                         : QStringLiteral("HTTP %1: %2").arg(response.status).arg(
                                               QString::fromUtf8(response.body).left(kShownBodyChars));
            if (response.status != 404)
                throw DojoError(text.toStdString());
            // A 404 is remembered without throwing, so it skips the warning and the credentials
            // check and goes straight on to the next address.
            remembered = std::make_exception_ptr(DojoError(text.toStdString()));
        } catch (const std::exception& error) {
            qWarning().noquote() << "[Dojo] GET " + address + " failed: " + QString::fromUtf8(error.what());
            if (refusesTheCredentials(error))
                throw;
            remembered = std::current_exception();
        }
    }
    if (remembered)
        std::rethrow_exception(remembered);
    throw DojoError("Could not reach Dojo terminals API");
}

QList<Json> DojoService::_parseTerminalList(const Json& value)
{
    const Json* list = value.is_array() ? &value : nullptr;
    if (value.is_object()) {
        // The first of these keys that holds an array wins; a key with any other value is passed
        // over. Entries that are not objects are left out further down.
        for (const char* key : {"terminals", "items", "data", "results"}) {
            const auto it = value.find(key);
            if (it != value.end() && it->is_array()) {
                list = &*it;
                break;
            }
        }
    }
    QList<Json> terminals;
    if (!list)
        return terminals;
    for (const Json& item : *list) {
        if (item.is_object())
            terminals.append(item);
    }
    return terminals;
}

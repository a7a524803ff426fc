/*
 * Works out which ways of paying one checkout offers, purely from the inputs it is handed. Each
 * card provider's condition rules out the providers ranked before it, so the flags must be
 * computed in that order. The routes are then appended in the same order, with the counter last;
 * the list is empty when nothing qualifies.
 */
#include "features/checkout/payment_routes.h"

namespace {

// Only the configured name is upper-cased, so upperName must already be in capitals: an entry
// named "cod" matches "COD".
bool hasMethodNamed(const Json& methods, const char* upperName)
{
    if (!methods.is_array())
        return false;
    for (const Json& method : methods) {
        const auto name = method.is_object() ? method.find("name") : method.end();
        if (method.is_object() && name != method.end() && name->is_string()
            && QString::fromStdString(name->get<std::string>()).toUpper() == QLatin1String(upperName))
            return true;
    }
    return false;
}

}  // namespace

QList<PaymentRoute> availablePaymentRoutes(const PaymentRouteInputs& inputs)
{
    const bool online = !inputs.onlinePaymentMethods.isEmpty() || hasMethodNamed(inputs.paymentMethods, "ONLINE");
    const bool dojo = online && inputs.dojoTerminalStored && !inputs.dojoApiKey.isEmpty();
    // Tests the finished dojo flag, not just the stored terminal: a Dojo terminal without an API
    // key still leaves Teya its turn.
    const bool teya = online && !dojo && inputs.teyaActive;
    const bool worldpay = online && !dojo && !teya && inputs.worldpayActive
                          && inputs.onlinePaymentMethods.contains(QStringLiteral("worldpay"))
                          && inputs.worldpayLicenseKey && !inputs.worldpayLicenseKey->isEmpty();

    QList<PaymentRoute> routes;
    if (dojo)
        routes << PaymentRoute::Dojo;
    if (teya)
        routes << PaymentRoute::Teya;
    if (worldpay)
        routes << PaymentRoute::Worldpay;
    if (hasMethodNamed(inputs.paymentMethods, "COD"))
        routes << PaymentRoute::Counter;
    return routes;
}

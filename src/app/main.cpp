#include "shell/app_error_hooks.h"
#include "shell/app_startup.h"
#include "core/backend/host_channel.h"
#include "core/backend/http_client_factory.h"
#include "core/base/fire_and_forget.h"
#include "core/session/session_folder_lock.h"
#include "features/checkout/card_payment_orders.h"
#include "payments/dojo/dojo_settlement.h"
#include "payments/payment_settler.h"
#include "payments/teya/teya_settlement.h"
#include "payments/worldpay/worldpay_settlement.h"

#include <engine/app_entry.h>

#include <QDebug>
#include <QQmlEngine>
#include <QQuickView>

// The app library's entry point, called once by the engine with its view. The command-line
// arguments it hands over are not read.
extern "C" Q_DECL_EXPORT int kiosk_app_main(const KioskAppEntryArgs* args)
{
    auto* view = static_cast<QQuickView*>(args->quickWindow);
    if (!view) {
        qCritical().noquote() << "[App] The engine gave no view";
        return 1;
    }
    // A second kiosk on the same session folder would settle the same card payments: it stops
    // here, before anything of it runs.
    if (session_folder_lock::take() == session_folder_lock::Outcome::HeldElsewhere)
        return 1;
    HostChannel::setMessenger(static_cast<engine::BinaryMessenger*>(args->messenger));
    // Before anything else: every connection of the process, the QML engine's included, is made
    // through the one factory, and the first one waits for the trusted set read meanwhile.
    MyHttpOverrides::preloadAuthorities();
    static MyHttpOverrides networkFactory;
    view->engine()->setNetworkAccessManagerFactory(&networkFactory);
    // The guarded zone: whatever escapes the start-up, or anything it starts, reaches the root
    // error handler.
    setEscapedErrorSink(&AppErrorHooks::handleUncaught);
    fireAndForget(startUp(view));
    // Card payments a crash or a restart cut off are settled before a new one can be taken.
    PaymentSettler* settler = PaymentSettler::instance();
    settler->setOrderSide(card_payment_orders::orderSide());
    dojo_settlement::registerWith(*settler);
    teya_settlement::registerWith(*settler);
    worldpay_settlement::registerWith(*settler);
    settler->start();
    return 0;
}

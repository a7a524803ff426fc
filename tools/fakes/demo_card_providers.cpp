/*
 * Sets up the demo's Worldpay, Teya and Dojo fakes, starts them, and tells both the backend and
 * the kiosk how to reach them. The constructor scripts the payments and registers the demo's
 * accounts, listen() opens the servers, offerTo() writes matching credentials into the backend's
 * configuration, and environment() reports the servers' addresses, so it belongs after listen().
 * The credentials a fake accepts and those in the configuration must stay equal, or the kiosk's
 * calls are refused.
 */
#include "demo_card_providers.h"

#include "fake_backend.h"
#include "fake_tls.h"

#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

using namespace std::chrono_literals;

// This pair is both registered with the Teya identity fake and written into the backend's
// configuration; sharing the constants keeps the two sides equal.
const QString kTeyaClientId = QStringLiteral("demo-kiosk-client");
const QString kTeyaClientSecret = QStringLiteral("demo-kiosk-secret");
// Time enough to kill the kiosk while its terminal waits, and watch the restarted kiosk settle.
constexpr std::chrono::milliseconds kCustomerTakesTheCard = 10s;
// Searched for in the home page text as written, case included; its length also says how much text
// to replace.
constexpr std::string_view kPayAtTheCounter = "pay at the counter";

FakeTeyaPosLink::Timeline teyaTimeline()
{
    FakeTeyaPosLink::Timeline timeline;
    timeline.steps = {{"INITIATE_REQUESTED", "InitiateRequested", 1s},
                      {"WAITING_FOR_CARD", "WaitingForCard", 1s},
                      {"IN_PROGRESS", "CardPresented", kCustomerTakesTheCard},
                      {"AUTHORIZED", "Authorized", 1s},
                      {"SUCCESSFUL", "Captured", 1s}};
    return timeline;
}

// The approved sale, with the customer presenting the card a while after "PRESENT CARD", its
// first step: what follows it waits.
FakeWorldpayTimeline worldpaySale()
{
    // Index 1 is the step after the terminal's prompt, so the approved sale must have at least two
    // steps. The count is in milliseconds: 10s becomes 10000.
    FakeWorldpayTimeline timeline = FakeWorldpayTimelines::approvedSale();
    timeline[1] = timeline[1].after(int(kCustomerTakesTheCard.count()));
    return timeline;
}

}  // namespace

DemoCardProviders::DemoCardProviders()
    : m_worldpay(std::make_unique<FakeWorldpay>())
{
    m_worldpay->setTimeline(FakeWorldpay::Exchange::registration, {FakeWorldpayStep::newLicenseKey()});
    m_worldpay->setTimeline(FakeWorldpay::Exchange::refresh, {FakeWorldpayStep::newLicenseKey()});
    m_worldpay->setTimeline(FakeWorldpay::Exchange::sale, worldpaySale());
    m_teya.identity().addClient(kTeyaClientId, kTeyaClientSecret);
    m_teya.posLink().addStore({{"id", "store-demo"}, {"name", "Tavrello Demo Kitchen"}});
    m_teya.posLink().addTerminal(QStringLiteral("store-demo"), {{"terminal_id", "TEYA-T1"}, {"name", "Counter terminal"}});
    m_teya.posLink().setTimeline(teyaTimeline());
    // Delays count from the step before: the card prompt comes 1 s after the session starts,
    // authorization at 11 s and capture at 13 s. Because these steps have delays, they fall due by
    // the clock and not by how often the kiosk polls.
    m_dojo.setDefaultScript({{"InitiateRequested", {}},
                             {"Initiated", "PresentCard", 1s},
                             {"Authorized", "PleaseWait", kCustomerTakesTheCard},
                             {"Captured", "Approved", 2s}});
}

// Starts the fakes in turn and stops at the first that fails, leaving those after it unstarted.
bool DemoCardProviders::listen()
{
    const QSslConfiguration tls = FakeTls::signedByAuthority();
    return m_worldpay->listen() && m_teya.listen(tls) && m_dojo.listen(0, tls);
}

// The Dojo key is read from the fake itself, so an account set before this call is the one the
// backend hands out. Calling this twice would add the payment method twice.
void DemoCardProviders::offerTo(FakeBackend& backend) const
{
    const QString dojoKey = m_dojo.account().apiKey;
    backend.editConfig([&dojoKey](Json& config) {
        Json& kiosk = config["kiosk"];
        // Existing payment methods are copied, extended and written back; without any, the list
        // starts empty. value() throws unless "kiosk" is an object.
        Json methods = kiosk.value("payment_methods", Json::array());
        methods.push_back({{"id", 2}, {"name", "Online"}, {"methods", Json::array({"dojo", "teya", "worldpay"})}});
        kiosk["payment_methods"] = methods;
        // The welcome says how the shop takes payment: now a card at the kiosk or the counter.
        if (const auto welcome = kiosk.find("home_page_content"); welcome != kiosk.end() && welcome->is_string()) {
            std::string text = welcome->get<std::string>();
            // The first match is replaced; a welcome that lacks the phrase, or is not a string,
            // stays as it is.
            if (const size_t at = text.find(kPayAtTheCounter); at != std::string::npos)
                *welcome = text.replace(at, kPayAtTheCounter.size(), "pay by card or at the counter");
        }
        Json& integration = kiosk["integration"];
        integration["dojo_api_key"] = dojoKey.toStdString();
        integration["teya_client_id"] = kTeyaClientId.toStdString();
        integration["teya_client_secret"] = kTeyaClientSecret.toStdString();
        integration["worldpay_paypoint_ref"] = "DEMO-PP-01";
        integration["worldpay_pos_id"] = "DEMO-POS-01";
        integration["worldpay_pos_reference"] = "Demo kiosk";
        integration["worldpay_activation_code"] = "DEMO-ACTIVATE";
        integration["worldpay_environment"] = "test";
    });
}

QStringList DemoCardProviders::environment() const
{
    return {QStringLiteral("KIOSK_EXTRA_CA=") + FakeTls::authorityPath(),
            QStringLiteral("KIOSK_WORLDPAY_URL=") + m_worldpay->url().toString(),
            QStringLiteral("KIOSK_TEYA_AUTH_URL=") + m_teya.identityOrigin().toString(),
            QStringLiteral("KIOSK_TEYA_API_URL=") + m_teya.apiOrigin().toString(),
            QStringLiteral("KIOSK_DOJO_URL=") + m_dojo.origin().toString()};
}

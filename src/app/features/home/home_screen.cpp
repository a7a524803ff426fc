/*
 * Feeds the home screen: configuration values and their change signals pass through to QML, and
 * three tasks start from here, ordering, refreshing and staff entry. An order goes through the
 * menu wait, the clearing of the previous customer, then the loyalty sheet or a guest
 * registration, before the next route is pushed. The order and refresh coroutines can outlive the
 * screen, so they test a QPointer after a suspension before touching a member, and the order also
 * asks again whether home is still on top. The busy flags serve both as QML properties and as
 * guards against a second start.
 */
#include "features/home/home_screen.h"

#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/base/item_fields.h"
#include "features/home/get_started_screen.h"
#include "features/home/loyalty_sheet.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/routes.h"
#include "ordering/menu_cache_service.h"
#include "core/base/await_at_most.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "ui/network_image/network_image_loader.h"
#include "core/base/json_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

QCoro::Task<> settleFirstPages()
{
    MenuCacheService* cache = MenuCacheService::instance();
    co_await cache->waitUntilFirstCategoryReady(1);
    co_await cache->waitUntilFirstCategoryReady(2);
}

// Until the first pages of order types 1 and 2 are settled, but never longer than the cap: a
// backend that keeps the pre-cache busy must not hold the customer at "Please wait…".
QCoro::Task<> waitForFirstPages()
{
    // The cap covers both waits together, so it is 15 seconds in all and not per order type.
    return awaitAtMost(settleFirstPages(), HomeScreenState::menuWaitCap);
}

// Home takes the customer on only while it shows: nothing has been opened over it yet.
bool homeOnTop()
{
    return Navigator::instance()->topRouteName() == Routes::homeName;
}

QString firstNonEmpty(const QString& first, const QString& second)
{
    return first.isEmpty() ? second : first;
}

// Every picture the home screen and the order-type cards show, for the pull-to-refresh.
QStringList shownPictures()
{
    QStringList urls = {KioskConfig::logo(), KioskConfig::portraitScreensaver(), KioskConfig::landscapeScreensaver()};
    // items() only refers to the Json it is called on, so the order types are held in a local that
    // outlives the loop.
    const Json orderTypes = KioskConfig::orderTypes();
    for (const auto& [key, type] : orderTypes.items()) {
        // value() throws on anything but an object, hence the test before it. A non-object type
        // and a missing image both come out as null, which the string test then skips.
        const Json image = type.is_object() ? type.value("image", Json()) : Json();
        if (image.is_string())
            urls.append(toQString(image.get<std::string>()));
    }
    urls << KioskConfig::portraitBg() << KioskConfig::landscapeBg();
    return urls;
}

void evictFromDiskCache(const QString& url)
{
    // The cache forgets a picture whose file is gone the next time it is asked for it.
    if (const std::optional<QString> path = NetworkImageLoader::instance()->diskCache().filePath(url))
        QFile::remove(*path);
}

QCoro::Task<> refetchMenu()
{
    co_await MenuCacheService::instance()->clearAndRefetch(1);
}

}  // namespace

// The screensaver asks for the screen's state through callbacks, so it reads the current value at
// each call and no copy has to be kept in step.
HomeScreenState::HomeScreenState(QObject* parent)
    : QObject(parent)
    , m_screensaver(new Screensaver(
          {.isOnTop = [] {
               const Navigator::Route* top = Navigator::instance()->top();
               return top && top->name == Routes::homeName;
           },
           .isWaitingForMenu = [this] { return m_isWaitingForMenu; },
           .isLandscape = [this] { return m_landscape; },
           .monotonicMs = &Clock::monotonicMs},
          this))
{
    KioskConfig* config = KioskConfig::instance();
    connect(config, &KioskConfig::brandColorChanged, this, &HomeScreenState::brandColorChanged);
    connect(config, &KioskConfig::logoChanged, this, &HomeScreenState::logoChanged);
    connect(config, &KioskConfig::portraitBgChanged, this, &HomeScreenState::backgroundChanged);
    connect(config, &KioskConfig::landscapeBgChanged, this, &HomeScreenState::backgroundChanged);
    connect(config, &KioskConfig::configUpdatedChanged, this, &HomeScreenState::welcomeLinesChanged);
    // background() chooses by orientation as well as by picture, so a rotation has to announce it
    // too.
    connect(this, &HomeScreenState::landscapeChanged, this, &HomeScreenState::backgroundChanged);
    // The welcome lines are read from m_config while KioskConfig holds nothing, so a new config
    // can change them.
    connect(this, &HomeScreenState::configChanged, this, &HomeScreenState::welcomeLinesChanged);
    connect(InactivityService::instance(), &InactivityService::pointerActivity, m_screensaver,
            &Screensaver::notePointerActivity);
    // The handler keeps this callback after the constructor has returned. Through the QPointer it
    // does nothing once the screensaver is gone.
    ErrorHandler::setHomeResetIdle([screensaver = QPointer<Screensaver>(m_screensaver)] {
        if (screensaver)
            screensaver->_resetInactivityTimer();
    });
    // Every new home screen starts the pre-cache again: now and every 60 s.
    MenuCacheService::instance()->start();
    m_screensaver->_startPeriodicTimer();
}

HomeScreenState::~HomeScreenState()
{
    ErrorHandler::setHomeResetIdle({});
}

void HomeScreenState::setConfig(const Json& config)
{
    // Null, an array or a failed parse becomes an empty object, so _kiosk() can rely on m_config
    // being an object.
    m_config = config.is_object() ? config : Json::object();
    emit configChanged();
}

QVariantMap HomeScreenState::configForQml() const
{
    // The value crosses over to Qt's types as JSON text; setConfigFromQml() takes the same way
    // back.
    return QJsonDocument::fromJson(QByteArray::fromStdString(m_config.dump())).object().toVariantMap();
}

void HomeScreenState::setConfigFromQml(const QVariantMap& config)
{
    setConfig(json_reader::parseOrDiscarded(QJsonDocument(QJsonObject::fromVariantMap(config)).toJson().toStdString()));
}

QString HomeScreenState::background() const
{
    // Each orientation prefers its own picture and borrows the other's when its own is empty. With
    // only a portrait picture set, landscape shows that one; the result is empty only when both
    // are.
    return m_landscape ? firstNonEmpty(KioskConfig::landscapeBg(), KioskConfig::portraitBg())
                       : firstNonEmpty(KioskConfig::portraitBg(), KioskConfig::landscapeBg());
}

QString HomeScreenState::logo() const { return KioskConfig::logo(); }
QColor HomeScreenState::brandColor() const { return KioskConfig::brandColor(); }

// The object under "data" is tried before a top-level "kiosk": {"data": {"a": 1}, "kiosk": {"a":
// 2}} gives {"a": 1}. The result is a copy, because the pointers used on the way lead into the
// local raw.
Json HomeScreenState::_kiosk() const
{
    const Json raw = KioskConfig::rawConfig();
    // One key in the raw configuration is enough for it to win. The two are not merged, so a field
    // missing there is not looked up in m_config.
    const Json& map = raw.is_object() && !raw.empty() ? raw : m_config;
    const Json* data = item_fields::valueAt(map, "data");
    if (data && data->is_object()) {
        const Json* kiosk = item_fields::valueAt(*data, "kiosk");
        return kiosk && kiosk->is_object() ? *kiosk : *data;
    }
    const Json* kiosk = item_fields::valueAt(map, "kiosk");
    return kiosk && kiosk->is_object() ? *kiosk : map;
}

// Tries the keys in the given order and returns the first text that is not blank, trimmed. A
// missing or blank field falls through to the next key, and an empty string means that none had
// text.
QString HomeScreenState::_field(std::initializer_list<const char*> keys) const
{
    const Json kiosk = _kiosk();
    for (const char* key : keys) {
        const Json* value = item_fields::valueAt(kiosk, key);
        const QString text = value ? item_fields::textOf(*value).trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QStringList HomeScreenState::welcomeLines() const
{
    QStringList lines;
    // Splitting "Hello\n\n Order here" keeps "Hello" and " Order here": the blank line drops out,
    // while a kept line retains its own leading spaces.
    for (const QString& line : item_fields::shown(_field({"home_page_content"})).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

void HomeScreenState::orderNow()
{
    fireAndForget(_orderNow());
}

void HomeScreenState::refresh()
{
    fireAndForget(_onRefresh());
}

void HomeScreenState::openStaffEntry()
{
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}

QCoro::Task<> HomeScreenState::_orderNow()
{
    // One tap, one navigation: a second tap finds the order already under way, or home covered.
    if (m_isWaitingForMenu || m_isRegistering || !homeOnTop())
        co_return;
    m_screensaver->_resetInactivityTimer();
    const QPointer<HomeScreenState> self(this);
    if (!MenuCacheService::instance()->isReady()) {
        // The flag goes up before the first suspension, so a tap during the wait is turned away by
        // the test at the top.
        setWaitingForMenu(true);
        co_await waitForFirstPages();
        if (!self)
            co_return;
        // Lowered before the route check: if something was opened over home meanwhile, the order
        // ends here and must not leave the button locked.
        setWaitingForMenu(false);
        if (!homeOnTop())
            co_return;
    }
    // Each "Order Now" starts a fresh customer.
    co_await loyalty_modal::forgetPreviousCustomer();
    if (!self)
        co_return;
    // With guests and login both enabled the sheet asks, and the flow goes on from there. With
    // guests only, the customer is registered here without a question. With guests disabled,
    // whatever the login setting, the order route opens without a registration.
    const bool guests = KioskConfig::guestUserEnabled();
    if (guests && KioskConfig::loginUserEnabled()) {
        loyalty_modal::showLoyaltyModal(this);
        co_return;
    }
    if (guests) {
        setRegistering(true);
        const bool registered = co_await loyalty_modal::registerGuestFor(this);
        if (!self)
            co_return;
        // Cleared before the result is looked at, so a failed registration, already reported by
        // registerGuestFor(), leaves "Order Now" usable.
        setRegistering(false);
        if (!registered || !homeOnTop())
            co_return;
    }
    pushRoute(GetStartedScreenState::orderRoute());
}

QCoro::Task<> HomeScreenState::_onRefresh()
{
    if (m_isRefreshing)
        co_return;
    const QPointer<HomeScreenState> self(this);
    setRefreshing(true);
    NetworkImageLoader::instance()->memoryCache().clear();
    // The addresses come from the configuration held now, so this has to run before the reload
    // below can replace them.
    for (const QString& url : shownPictures()) {
        if (!url.isEmpty())
            evictFromDiskCache(url);
    }
    // The menu and the configuration reload side by side.
    QCoro::Task<> menu = refetchMenu();
    // A QCoro task runs as soon as it is created, so the menu is already being fetched while this
    // line waits. Awaiting refetchMenu() directly would put the two one after the other.
    co_await KioskConfigPoller::forceRefresh();
    co_await std::move(menu);
    // Only the flag needs the screen; both reloads run to their end even if home closes meanwhile.
    if (self)
        setRefreshing(false);
}

void HomeScreenState::setRegistering(bool registering)
{
    if (m_isRegistering == registering)
        return;
    m_isRegistering = registering;
    emit isRegisteringChanged();
}

void HomeScreenState::setWaitingForMenu(bool waiting)
{
    if (m_isWaitingForMenu == waiting)
        return;
    m_isWaitingForMenu = waiting;
    emit isWaitingForMenuChanged();
}

void HomeScreenState::setRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    emit isRefreshingChanged();
}


/*
 * Offers further products after one was added to the cart, as a sheet whose state object lives
 * exactly as long as its route. show() creates the state, pushes the route and leaves a background
 * task waiting to delete the state once the route closes. The banner runs as a handshake with the
 * view: the view triggers it, a timer withdraws it, and the view reports when it is out of sight.
 * A tapped card is passed to the opener's handler together with the route id, while skipping pops
 * the route directly.
 */
#include "features/product/suggestions/suggestions_sheet.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "shell/navigator.h"
#include "shell/view_url.h"

#include <QQmlEngine>

namespace {

// Deletion waits for the route to close and then goes through the event loop, so the state is not
// destroyed in the middle of a call that led to the closing.
QCoro::Task<> deleteWhenClosed(QCoro::Task<QVariant> closing, SuggestionsSheetState* state)
{
    co_await std::move(closing);
    state->deleteLater();
}

}  // namespace

SuggestionsSheetState::SuggestionsSheetState(QList<MenuProductPtr> suggestions, QString addedProductName,
                                             SelectHandler onSelect, QObject* parent)
    : QObject(parent)
    , m_suggestions(std::move(suggestions))
    , m_addedProductName(std::move(addedProductName))
    , m_onSelect(std::move(onSelect))
{
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &SuggestionsSheetState::brandColorChanged);
    m_bannerTimer.setSingleShot(true);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        // Starts the slide out but leaves m_showBanner set, so the banner stays in the sheet until
        // the view calls bannerSlidOut().
        m_bannerIn = false;
        emit bannerChanged();
    });
}

void SuggestionsSheetState::show(QList<MenuProductPtr> suggestions, QString addedProductName, SelectHandler onSelect)
{
    auto* state = new SuggestionsSheetState(std::move(suggestions), std::move(addedProductName), std::move(onSelect));
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> closing = navigator->push(
        {QString(), viewUrl(QStringLiteral("features/product/suggestions/SuggestionsSheet.qml")),
         {{QStringLiteral("sheetState"), QVariant::fromValue<QObject*>(state)}}, Navigator::Kind::Sheet});
    // The id must be taken before anything else can be pushed; select() and skip() both rely on it
    // to name this sheet.
    state->setRouteId(navigator->topRouteId());
    fireAndForget(deleteWhenClosed(std::move(closing), state));
}

QString SuggestionsSheetState::bannerText() const
{
    return m_addedProductName + QStringLiteral(" added to cart");
}

QVariantList SuggestionsSheetState::cards() const
{
    QVariantList cards;
    for (const MenuProductPtr& product : m_suggestions) {
        const double strike = product->strikePrice.value_or(0);
        cards.append(QVariantMap{
            {QStringLiteral("name"), product->name},
            {QStringLiteral("description"), product->description},
            {QStringLiteral("imageUrl"), KioskApi::resolveMediaUrl(product->image.value_or(QString()))},
            {QStringLiteral("priceText"), KioskConfig::priceText(product->price)},
            {QStringLiteral("strikePriceText"), strike > 0 ? KioskConfig::priceText(strike) : QString()}});
    }
    return cards;
}

QColor SuggestionsSheetState::brandColor() const
{
    return KioskConfig::brandColor();
}

void SuggestionsSheetState::triggerBanner()
{
    m_showBanner = true;
    m_bannerIn = true;
    m_bannerTimer.start(Clock::realMs(bannerHold));
    emit bannerChanged();
}

void SuggestionsSheetState::bannerSlidOut()
{
    // Ignored while the banner is meant to be in place, so a late report from an earlier slide out
    // cannot remove a banner that was triggered again.
    if (m_bannerIn || !m_showBanner)
        return;
    m_showBanner = false;
    emit bannerChanged();
}

void SuggestionsSheetState::select(int index)
{
    // An index outside the list or an empty handler makes the tap do nothing.
    if (index >= 0 && index < m_suggestions.size() && m_onSelect)
        m_onSelect(m_suggestions[index], m_routeId);
}

void SuggestionsSheetState::skip()
{
    Navigator::instance()->popRoute(m_routeId);
}

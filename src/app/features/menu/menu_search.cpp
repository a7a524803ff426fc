/*
 * Turns typed text into search results: a change marks the search as running and restarts a
 * single-shot timer, whose timeout answers the trimmed query from the cache or asks the backend.
 * Answers can arrive late or out of order, so one is shown only while its key still matches the
 * current query and order type. The QML properties share the signal changed, which setResults()
 * emits at the end of a search.
 */
#include "features/menu/menu_search.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "ordering/menu_cache_service.h"

#include <QPointer>

MenuSearch::MenuSearch(ItemParser parseItems, QObject* parent)
    : QObject(parent)
    , m_parseItems(std::move(parseItems))
{
    m_searchDebounce.setSingleShot(true);
    connect(&m_searchDebounce, &QTimer::timeout, this,
            [this] { fireAndForget(_fetchSearchResults(m_searchQuery.trimmed())); });
    connect(&m_searchController, &TextEditingController::textChanged, this, &MenuSearch::takeOverText);
    connect(MenuCacheService::instance(), &MenuCacheService::changedHere, this, &MenuSearch::forgetResults);
}

void MenuSearch::forgetResults()
{
    m_searchCache.clear();
    // Results on display are fetched again at once, without the pause. m_isSearching stays false,
    // so the old ones remain visible until the answer is there.
    if (active() && !m_isSearching)
        fireAndForget(_fetchSearchResults(m_searchQuery.trimmed()));
}

QString MenuSearch::title() const
{
    const QString quoted = QLatin1Char('"') + m_searchQuery.trimmed() + QLatin1Char('"');
    // Tested first, because the list may still hold the results of the previous query. Afterwards
    // one hit reads 1 result for "tea" and three read 3 results for "tea".
    if (m_isSearching)
        return QStringLiteral("Searching...");
    if (m_searchResults.isEmpty())
        return QStringLiteral("No results for ") + quoted;
    const int count = int(m_searchResults.size());
    return QStringLiteral("%1 result%2 for ").arg(count).arg(count == 1 ? "" : "s") + quoted;
}

void MenuSearch::openKeyboard()
{
    m_showKeyboard = true;
    emit changed();
}

void MenuSearch::closeKeyboard()
{
    if (!m_showKeyboard)
        return;
    m_showKeyboard = false;
    emit changed();
}

void MenuSearch::clearOrClose()
{
    // The raw text counts here, not the trimmed one: a query of spaces is still cleared.
    if (m_searchQuery.isEmpty()) {
        closeKeyboard();
        return;
    }
    // No signal is needed here, since reset() ends in setResults(), which emits changed for this
    // flag as well.
    m_showKeyboard = false;
    reset();
}

void MenuSearch::reset()
{
    m_searchDebounce.stop();
    m_searchQuery.clear();
    m_isSearching = false;
    // The query is cleared first, so the field's own change is no new text to take over.
    m_searchController.clear();
    setResults({});
}

void MenuSearch::takeOverText()
{
    const QString text = m_searchController.text();
    if (text == m_searchQuery)
        return;
    m_searchQuery = text;
    _onSearchChanged(text);
}

void MenuSearch::_onSearchChanged(const QString& text)
{
    m_searchDebounce.stop();
    if (!text.trimmed().isEmpty()) {
        m_isSearching = true;
        // Starting again drops the pause already under way: three letters typed in quick
        // succession lead to one request, timed from the last.
        m_searchDebounce.start(Clock::realDuration(debounce));
        emit changed();
        return;
    }
    m_isSearching = false;
    setResults({});
}

// The query is taken by value, because a reference could dangle once the coroutine has been
// suspended.
QCoro::Task<> MenuSearch::_fetchSearchResults(QString query)
{
    // Built before the wait, so the answer is filed under the order type it was asked for even if
    // that changes meanwhile.
    const QString key = cacheKey(query);
    if (const auto cached = m_searchCache.constFind(key); cached != m_searchCache.cend()) {
        m_isSearching = false;
        setResults(*cached);
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<Json>> request =
        KioskApi::get(QStringLiteral("menu/search"),
                      {{QStringLiteral("q"), query}, {QStringLiteral("order_type"), QString::number(m_orderType)}});
    const std::optional<Json> data = co_await std::move(request);
    if (!self)
        co_return;
    QList<MenuProductPtr> results;
    // Without data the customer sees no results, but nothing is cached, so the same query asks the
    // backend again next time.
    if (data) {
        results = m_parseItems(data->value("combos", Json::array()));
        results += m_parseItems(data->value("items", Json::array()));
        m_searchCache.insert(key, results);
    }
    // An answer to a query the customer has since changed is only kept for later.
    if (key != cacheKey(m_searchQuery.trimmed()))
        co_return;
    m_isSearching = false;
    setResults(std::move(results));
}

void MenuSearch::setResults(QList<MenuProductPtr> results)
{
    m_searchResults = std::move(results);
    emit changed();
}

QString MenuSearch::cacheKey(const QString& query) const
{
    // Order type 2 and the query "tea" give "2_tea", so the same words never mix the results of
    // two order types.
    return QString::number(m_orderType) + QLatin1Char('_') + query;
}

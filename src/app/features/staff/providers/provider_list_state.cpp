/*
 * Runs the loading of a provider's list and turns the result into rows for the view. A page
 * derived from it supplies _fetch, _row and _noun, and listChanged tells the view to read
 * everything again.
 */
#include "features/staff/providers/provider_list_state.h"

#include "core/base/fire_and_forget.h"
#include "features/staff/providers/provider_formats.h"
#include "shell/navigator.h"

#include <QPointer>

ProviderListState::ProviderListState(QObject* parent) : QObject(parent) {}

QVariantList ProviderListState::rows() const
{
    // Built anew at each read, so a row reflects the state that _row uses at that moment.
    QVariantList rows;
    for (const Json& item : m_items)
        rows.append(_row(item));
    return rows;
}

QString ProviderListState::countLine() const
{
    return provider_formats::countLine(m_items.size(), _noun());
}

void ProviderListState::load()
{
    fireAndForget(_load());
}

void ProviderListState::back()
{
    Navigator::instance()->popRoute(m_routeId);
}

QCoro::Task<> ProviderListState::_load()
{
    QPointer<ProviderListState> self(this);
    // Each load takes a new number. After the wait a load whose number is no longer current ends
    // without touching the page, so a slow older answer cannot overwrite a newer one.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_failed = false;
    m_errorText.clear();
    emit listChanged();

    // The outcome waits in locals until the check below has passed. A failure leaves m_items as it
    // was.
    QList<Json> items;
    QString failure;
    bool failed = false;
    try {
        items = co_await _fetch();
    } catch (const std::exception& error) {
        failed = true;
        failure = provider_formats::failureText(error);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failed) {
        m_failed = true;
        m_errorText = failure;
    } else {
        m_items = std::move(items);
    }
    m_loading = false;
    emit listChanged();
}

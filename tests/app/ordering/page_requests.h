#pragma once

#include "fake_backend.h"
#include "fake_menu.h"

#include <QStringList>

// The menu page requests of a run as readable lines ("ot=1 cat=12 page=2 per=30"; "cat=-" for the
// first category), so a wrong order shows up in a diff.
inline QString pageLine(int orderType, const QString& categoryId, int page, int perPage = 30)
{
    return QStringLiteral("ot=%1 cat=%2 page=%3 per=%4")
        .arg(orderType)
        .arg(categoryId.isEmpty() ? QStringLiteral("-") : categoryId)
        .arg(page)
        .arg(perPage);
}

inline QString pageLine(const FakeHttpRequest& request)
{
    return pageLine(request.queryValue(u"order_type").value_or(QString()).toInt(),
                    request.queryValue(u"category_id").value_or(QString()),
                    request.queryValue(u"page").value_or(QString()).toInt(),
                    request.queryValue(u"per_page").value_or(QString()).toInt());
}

inline QStringList pageLines(const QList<FakeHttpRequest>& requests)
{
    QStringList lines;
    for (const FakeHttpRequest& request : requests)
        lines.append(pageLine(request));
    return lines;
}

// What the shop holds for one category of an order type (the first one without an id).
inline nlohmann::ordered_json shopPage(const DemoStore& store, int orderType, const QString& categoryId = {})
{
    FakeMenu::PageQuery query;
    query.orderType = orderType;
    if (!categoryId.isEmpty())
        query.categoryId = categoryId;
    return FakeMenu::categoryPage(store, query).value();
}

inline int resultPages(const DemoStore& store, int orderType, const QString& categoryId = {})
{
    return shopPage(store, orderType, categoryId)["pagination"]["last_page"].get<int>();
}

// One whole pre-cache run over the shop: the first pages in the given order, then the other
// categories of order types 1 and 2, each through all its result pages of 30.
struct ExpectedRun
{
    QStringList requests;
    QStringList keys;
    int stores = 0;  // version raises
};

inline ExpectedRun expectedRun(const DemoStore& store, const QList<int>& order)
{
    ExpectedRun run;
    for (const int orderType : order) {
        const QString first = FakeMenu::idText(shopPage(store, orderType)["id"]);
        for (int page = 1; page <= resultPages(store, orderType); ++page)
            run.requests.append(pageLine(orderType, {}, page));
        run.keys << QStringLiteral("init_%1").arg(orderType) << QStringLiteral("cat_%1_%2").arg(orderType).arg(first);
        ++run.stores;
    }
    for (const int orderType : order) {
        if (orderType != 1 && orderType != 2)
            continue;
        const auto firstPage = shopPage(store, orderType);
        for (const auto& category : firstPage["available_categories"]) {
            const QString id = FakeMenu::idText(category["id"]);
            if (id == FakeMenu::idText(firstPage["id"]))
                continue;
            for (int page = 1; page <= resultPages(store, orderType, id); ++page)
                run.requests.append(pageLine(orderType, id, page));
            run.keys << QStringLiteral("cat_%1_%2").arg(orderType).arg(id);
            ++run.stores;
        }
    }
    run.keys.sort();
    return run;
}

/*
 * Pushes the meal question as a sheet route and turns what the route closes with into yes, no or
 * no answer.
 */
#include "shell/view_url.h"
#include "features/product/meal_question.h"

#include <QUrl>

namespace meal_question {

Navigator::Route route()
{
    return {.source = viewUrl(QStringLiteral("features/product/MealQuestionSheet.qml")), .kind = Navigator::Kind::Sheet};
}

QCoro::Task<std::optional<bool>> ask()
{
    QCoro::Task<QVariant> sheet = Navigator::instance()->push(route());
    const QVariant answer = co_await std::move(sheet);
    // Checked by type because toBool() would turn an empty result into false, a real "no".
    if (answer.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer.toBool();
}

}  // namespace meal_question

// The meal step as a route: opening it, "Add to Cart" with its check, and the ways it closes.
#include "features/product/meal/meal_step.h"

#include "features/product/selection_required_sheet.h"
#include "shell/navigator.h"
#include "shell/view_url.h"

#include <QQmlEngine>

namespace {

// Runs the sheet as a coroutine: open() pushes the route, waits for it to close and turns the
// result into an outcome. The closing taps all go through close(), which pops that route by its id
// with a CartItem, the customize string or an empty value.
const QString kCustomize = QStringLiteral("customize");

}  // namespace

QCoro::Task<MealStepOutcome> MealStepState::open(MealStepInputs inputs)
{
    auto* state = new MealStepState(std::move(inputs));
    // The state has no parent, so C++ keeps ownership and deletes it only after the route has
    // closed.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> closing = navigator->push(
        {QString(), viewUrl(QStringLiteral("features/product/meal/MealStepSheet.qml")),
         {{QStringLiteral("sheetState"), QVariant::fromValue<QObject*>(state)}}, Navigator::Kind::Sheet});
    // Has to be set before the wait, because close() and isOpen() use this id while the sheet is
    // up.
    state->setRouteId(navigator->topRouteId());
    const QVariant result = co_await std::move(closing);
    state->deleteLater();
    MealStepOutcome outcome;
    // The result's type tells a finished line from the other ways of closing.
    if (result.metaType() == QMetaType::fromType<CartItem>())
        outcome.line = result.value<CartItem>();
    else
        outcome.customize = result.toString() == kCustomize;
    co_return outcome;
}

void MealStepState::close(const QVariant& result)
{
    Navigator::instance()->popRoute(m_routeId, result);
}

void MealStepState::cancel()
{
    close({});
}

void MealStepState::customize()
{
    close(kCustomize);
}

void MealStepState::tapAdd()
{
    m_errorChooseGroup = -1;
    m_sidesError = false;
    m_drinksError = false;
    const std::optional<Missing> missing = firstMissing();
    if (!missing) {
        close(QVariant::fromValue(buildLine()));
        return;
    }
    m_errorChooseGroup = missing->chooseGroup;
    m_sidesError = missing->sides;
    m_drinksError = missing->drinks;
    emit changed();
    const QString section = missing->chooseGroup >= 0 ? chooseKey(missing->chooseGroup)
                            : missing->sides          ? sidesKey
                                                      : drinksKey;
    emit scrollToSection(section, int(missingScrollMs.count()));
    selection_required_sheet::show(missing->message);
}

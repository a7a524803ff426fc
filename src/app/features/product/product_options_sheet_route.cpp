// The sheet as a route: opening it, its buttons' decisions and the line it closes with.
#include "shell/view_url.h"
#include "features/product/product_options_sheet.h"

#include "core/base/fire_and_forget.h"
#include "features/product/meal/meal_step.h"
#include "features/product/selection_required_sheet.h"
#include "shell/navigator.h"

#include <QPointer>
#include <QQmlEngine>

// Returns the finished cart line, or nothing when the route closes without one. The state lives on
// the heap because it must outlast the suspension below, and this coroutine deletes it on both
// paths.
QCoro::Task<std::optional<CartItem>> ProductOptionsSheetState::open(ProductOptionsSheetInputs inputs)
{
    auto* state = new ProductOptionsSheetState(std::move(inputs));
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    if (state->hasNothingToChoose() && state->mealStepFollows()) {
        // A sheet of a picture, a price and "Next" would only stand in the customer's way.
        MealStepInputs meal = state->mealStepInputs();
        // No sheet was pushed on this path, so the meal step has none beneath it.
        meal.productSheetBeneath = false;
        delete state;
        QCoro::Task<MealStepOutcome> step = MealStepState::open(std::move(meal));
        const MealStepOutcome outcome = co_await std::move(step);
        co_return outcome.line;
    }
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> closing = navigator->push(
        {QString(), viewUrl(QStringLiteral("features/product/ProductOptionsSheet.qml")),
         {{QStringLiteral("sheetState"), QVariant::fromValue<QObject*>(state)}}, Navigator::Kind::Sheet});
    // Read straight after the push, while this sheet is still the top route; close() pops by this
    // id, so it must be set before the coroutine suspends.
    state->setRouteId(navigator->topRouteId());
    const QVariant result = co_await std::move(closing);
    state->deleteLater();
    // cancel() closes with an invalid QVariant, whose type is not CartItem, so it ends here as
    // nullopt.
    if (result.metaType() != QMetaType::fromType<CartItem>())
        co_return std::nullopt;
    co_return result.value<CartItem>();
}

void ProductOptionsSheetState::close(const std::optional<CartItem>& line)
{
    Navigator::instance()->popRoute(m_routeId, line ? QVariant::fromValue(*line) : QVariant());
}

void ProductOptionsSheetState::cancel()
{
    close(std::nullopt);
}

// The order matters: a combo leaves for comboAdd() first, an incomplete spicy or crust choice
// stops the tap, and a line is built here only when no meal step follows.
void ProductOptionsSheetState::tapPrimary()
{
    if (m_inputs.product->isCombo) {
        comboAdd();
        return;
    }
    if (!validateSpicyCrustSelection())
        return;
    if (mealStepFollows()) {
        fireAndForget(openMealStep());
        return;
    }
    close(buildLine());
}

void ProductOptionsSheetState::showProductSelectionError(const QString& message)
{
    selection_required_sheet::show(message);
}

// The meal step completes the line; "Customize" there comes back to this sheet's customisation.
QCoro::Task<> ProductOptionsSheetState::openMealStep()
{
    // The sheet may close and its state be deleted while the meal step is awaited; the guarded
    // pointer is checked before any member is touched again.
    const QPointer self(this);
    QCoro::Task<MealStepOutcome> step = MealStepState::open(mealStepInputs());
    const MealStepOutcome outcome = co_await std::move(step);
    if (!self)
        co_return;
    if (outcome.line)
        close(outcome.line);
    else if (outcome.customize)
        enterCustomizeMode();
}

// The sheet as a route: opening it, its buttons' decisions and the line it closes with.
#include "screens/product_options_sheet.h"

#include "navigator.h"
#include "widgets/selection_required_sheet.h"

#include <QDebug>
#include <QQmlEngine>

QCoro::Task<std::optional<CartItem>> ProductModalState::open(ProductModalInputs inputs)
{
    auto* state = new ProductModalState(std::move(inputs));
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    Navigator* navigator = Navigator::instance();
    QCoro::Task<QVariant> closing = navigator->push(
        {QString(), QUrl(QStringLiteral("qrc:/Kiosk/screens/ProductOptionsSheet.qml")),
         {{QStringLiteral("sheetState"), QVariant::fromValue<QObject*>(state)}}, Navigator::Kind::Sheet});
    state->setRouteId(navigator->topRouteId());
    const QVariant result = co_await std::move(closing);
    state->deleteLater();
    if (result.metaType() != QMetaType::fromType<CartItem>())
        co_return std::nullopt;
    co_return result.value<CartItem>();
}

void ProductModalState::close(const std::optional<CartItem>& line)
{
    Navigator::instance()->popRoute(m_routeId, line ? QVariant::fromValue(*line) : QVariant());
}

void ProductModalState::cancel()
{
    close(std::nullopt);
}

void ProductModalState::tapPrimary()
{
    if (m_inputs.product->isCombo) {
        comboAdd();
        return;
    }
    if (!validateSpicyCrustSelection())
        return;
    if (mealStepFollows()) {
        openMealStep();
        return;
    }
    close(buildLine());
}

void ProductModalState::showProductSelectionError(const QString& message)
{
    selection_required_sheet::show(message);
}

// The meal-deal groups build a combo line themselves; they come with their own sections.
void ProductModalState::comboAdd()
{
    qInfo().noquote() << "[ProductModal] Meal-deal groups are not available yet";
}

// The meal step completes the line from mealStepInputs(); it comes with its own sheet.
void ProductModalState::openMealStep()
{
    qInfo().noquote() << "[ProductModal] The meal step is not available yet";
}

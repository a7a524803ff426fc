#pragma once

#include "features/product/deal/meal_deal_selection.h"
#include "features/product/meal/meal_step_inputs.h"
#include "ordering/cart_item.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// What an opener hands the product options sheet; fixed for the sheet's life.
struct ProductOptionsSheetInputs
{
    MenuProductPtr product;
    std::optional<CartItem> editItem;  // the cart line being edited; none for a new line
    bool noMeal = false;
    std::optional<int> maxQuantity;     // meal-deal child sheets only: the group's maximum
    std::optional<int> alreadySelected; // meal-deal child sheets only: the group's other items
};

// The product options sheet's state: the customer's choices for one product, their prices, the
// check before adding and the cart line it finally closes with. The sheet view only shows these
// values and forwards taps.
class ProductOptionsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through ProductOptionsSheetState::open")

    // Fixed for the sheet's life.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString priceText READ priceText CONSTANT)
    Q_PROPERTY(QString strikePriceText READ strikePriceText CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(bool tall READ tall CONSTANT)
    Q_PROPERTY(QVariantList sizeTiles READ sizeTiles CONSTANT)
    Q_PROPERTY(QVariantList spicyGroups READ spicyGroups CONSTANT)
    Q_PROPERTY(QVariantList crustGroups READ crustGroups CONSTANT)
    Q_PROPERTY(QVariantList customizeGroups READ customizeGroups CONSTANT)
    Q_PROPERTY(QVariantList extraIngredients READ extraIngredients CONSTANT)
    Q_PROPERTY(QVariantList dealGroups READ dealGroups CONSTANT)

    // The choices and what follows from them.
    Q_PROPERTY(bool customizeMode READ customizeMode NOTIFY selectionChanged)
    Q_PROPERTY(bool showCustomizeButton READ showCustomizeButton NOTIFY selectionChanged)
    Q_PROPERTY(int selectedSize READ selectedSize NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList spicySelection READ spicySelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList crustSelection READ crustSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList ingredientChoices READ ingredientChoices NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList extraQuantities READ extraQuantities NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList extraAtMaximum READ extraAtMaximum NOTIFY selectionChanged)
    Q_PROPERTY(int quantity READ quantity NOTIFY selectionChanged)
    Q_PROPERTY(bool canIncreaseQuantity READ canIncreaseQuantity NOTIFY selectionChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY selectionChanged)
    Q_PROPERTY(QString primaryLabel READ primaryButtonLabel NOTIFY selectionChanged)
    // The meal-deal groups as the choices change them, in the order of dealGroups.
    Q_PROPERTY(QVariantList dealStates READ dealStates NOTIFY selectionChanged)

    Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarTextChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)

public:
    // The choices of a customisable ingredient.
    static inline const QString regularChoice = QStringLiteral("regular");
    static inline const QString extraChoice = QStringLiteral("extra");
    static inline const QString removeChoice = QStringLiteral("remove");

    // The key of an ingredient's choice: group position, "_", ingredient position ("0_2").
    static QString ingredientKey(int groupIndex, int ingredientIndex);

    static constexpr std::chrono::milliseconds dealAdvanceDelay{250};
    static constexpr std::chrono::milliseconds dealAdvanceScrollMs{400};
    static constexpr std::chrono::milliseconds dealMissingScrollMs{300};

    explicit ProductOptionsSheetState(ProductOptionsSheetInputs inputs, QObject* parent = nullptr);

    // Shows the sheet over the current route and completes with the line it was closed with;
    // none after "Cancel", a dismissal or a replacement of the route stack. A sheet with nothing to
    // choose whose meal step follows is not shown: the meal step opens in its place. Build the
    // inputs in a variable before awaiting: GCC 12 destroys a braced temporary inside a co_await twice.
    static QCoro::Task<std::optional<CartItem>> open(ProductOptionsSheetInputs inputs);

    // Prices (doubles, unrounded).
    bool isMeal() const;
    double basePrice() const;
    double addonsTotal() const;
    double sidesDrinksExtra() const;
    double total() const;
    double displayTotal() const;

    QString buildAddonSummary() const;
    // True when the line may be added; otherwise the "Selection Required" sheet is already shown.
    bool validateSpicyCrustSelection();
    // The first missing spicy level or mandatory crust, as the message to show; empty when none.
    QString missingSelectionMessage() const;
    bool mealStepFollows() const;
    // The sheet would show no option at all: no size, spicy level, crust, ingredient, extra or
    // meal-deal group, only the picture, the price and its button.
    bool hasNothingToChoose() const;
    QString primaryButtonLabel() const;
    // The line a direct add closes the sheet with.
    CartItem buildLine() const;
    MealStepInputs mealStepInputs() const;

    // Selection state, as the menu data keys it.
    const IndexMap& selectedSpicyGroupsMap() const { return m_selectedSpicyGroups; }
    const IndexListMap& selectedCrustGroupsMap() const { return m_selectedCrustGroups; }
    const IngredientChoices& ingredientOptionsMap() const { return m_ingredientOptions; }
    const IndexMap& extraQtyMap() const { return m_extraQty; }
    const IndexListMap& chooseSelectionsMap() const { return m_chooseSelections; }
    const MealDealSelection& dealSelection() const { return m_deal; }
    // The meal-deal line the sheet closes with once every group has its minimum.
    CartItem buildDealLine() const;

    QString title() const;
    QString description() const;
    QString priceText() const;
    QString strikePriceText() const;
    QString imageUrl() const;
    bool tall() const;
    QVariantList sizeTiles() const;
    QVariantList spicyGroups() const;
    QVariantList crustGroups() const;
    QVariantList customizeGroups() const;
    QVariantList extraIngredients() const;
    QVariantList dealGroups() const;

    bool customizeMode() const { return m_customizeMode; }
    bool showCustomizeButton() const;
    int selectedSize() const { return m_selectedSize; }
    QVariantList spicySelection() const;
    QVariantList crustSelection() const;
    QVariantList ingredientChoices() const;
    QVariantList extraQuantities() const;
    QVariantList extraAtMaximum() const;
    int quantity() const { return m_quantity; }
    bool canIncreaseQuantity() const;
    QString totalText() const;
    QVariantList dealStates() const;
    QString snackBarText() const { return m_snackBarText; }
    QColor brandColor() const;

    // The route the sheet is shown on; it closes that route itself.
    void setRouteId(int routeId) { m_routeId = routeId; }

    // Taps. Groups and ingredients are given by their position in the product's lists.
    Q_INVOKABLE void enterCustomizeMode();
    Q_INVOKABLE void selectSize(int index);
    Q_INVOKABLE void selectSpicyLevel(int groupIndex, int levelIndex);
    Q_INVOKABLE void tapCrustOption(int groupIndex, int optionIndex);
    Q_INVOKABLE void chooseIngredient(int groupIndex, int ingredientIndex, const QString& choice);
    Q_INVOKABLE void increaseExtra(int index);
    Q_INVOKABLE void decreaseExtra(int index);
    Q_INVOKABLE void increaseQuantity();
    Q_INVOKABLE void decreaseQuantity();
    Q_INVOKABLE void tapPrimary();
    Q_INVOKABLE void cancel();
    // Meal-deal groups: a header opens or closes its group; items by group and item position.
    Q_INVOKABLE void toggleDealGroup(int groupIndex);
    Q_INVOKABLE void tapDealItem(int groupIndex, int itemIndex);
    Q_INVOKABLE void increaseDealItem(int groupIndex, int itemIndex);
    Q_INVOKABLE void decreaseDealItem(int groupIndex, int itemIndex);

signals:
    void selectionChanged();
    void snackBarTextChanged();
    void brandColorChanged();
    // The view brings the meal-deal group's section to the top of the visible area.
    void scrollToDealGroup(int groupIndex, int durationMs);

private:
    const ProductAddon* addon() const;
    bool isEditingMealLine() const;
    bool atMaximum(int extraIndex) const;
    // A meal-deal child sheet's line may count no more than its group still takes; none: no limit.
    std::optional<int> quantityRoom() const;
    void preselect();
    void restore(const CartItem& line);
    void showSnackBar(const QString& text);
    void showProductSelectionError(const QString& message);
    void close(const std::optional<CartItem>& line);
    void noteUnsatisfiableGroups() const;
    bool isShown() const;
    void comboAdd();
    QCoro::Task<> openMealStep();
    QCoro::Task<> dealItemTapped(int groupIndex, int itemIndex);
    QCoro::Task<> changeDealItem(int groupIndex, int itemIndex);
    QCoro::Task<> addDealItem(int groupIndex, int itemIndex);
    // The child sheet of a meal-deal item; none when it closed without a line.
    QCoro::Task<std::optional<CartItem>> openDealItemSheet(int groupIndex, int itemIndex,
                                                           std::optional<CartItem> editItem, bool noMeal);
    void storeDealLine(int groupIndex, int itemIndex, CartItem line);
    void advanceDealFrom(int groupIndex);

    ProductOptionsSheetInputs m_inputs;
    int m_routeId = -1;

    int m_quantity = 1;
    int m_selectedSize = 0;
    IndexMap m_selectedSpicyGroups;      // SpicyGroup::id -> level index, -1 for none
    IndexListMap m_selectedCrustGroups;  // CrustGroup::id -> option indexes in tap order
    IngredientChoices m_ingredientOptions;
    IndexMap m_extraQty;
    IndexListMap m_chooseSelections;     // choose group index -> option indexes, each once
    bool m_customizeMode = false;
    MealDealSelection m_deal;

    QString m_snackBarText;
    QTimer m_snackBarTimer;
};

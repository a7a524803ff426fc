#pragma once

#include "features/product/meal/meal_step_inputs.h"
#include "ordering/cart_item.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// How the meal step closed: with the finished line, through "Customize" (back to the product
// sheet's customisation), or neither ("Cancel", a dismissal, a replacement of the route stack).
struct MealStepOutcome
{
    std::optional<CartItem> line;
    bool customize = false;
};

// The meal step: the second sheet of a product with choose groups, sides or drinks. It takes the
// product sheet's choices as they stand, lets the customer pick options, sides and drinks within
// their limits, checks the minimums and closes with the finished line. One section is open at a
// time; a section that fills closes by itself and the next one opens 250 ms later.
class MealStepState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through MealStepState::open")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString priceText READ priceText CONSTANT)
    Q_PROPERTY(QString strikePriceText READ strikePriceText CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(QStringList includedChips READ includedChips CONSTANT)
    Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT)
    // "Customize" leads back to the product sheet beneath; without one it is not shown.
    Q_PROPERTY(bool showCustomize READ showCustomize CONSTANT)

    // The sections as they are built once (titles, limits, rows) ...
    Q_PROPERTY(QVariantList chooseSections READ chooseSections CONSTANT)
    Q_PROPERTY(QVariantMap sidesSection READ sidesSection CONSTANT)
    Q_PROPERTY(QVariantMap drinksSection READ drinksSection CONSTANT)
    // ... and as the picks change them (open, complete, chips, each row's quantity), in the same order.
    Q_PROPERTY(QVariantList chooseStates READ chooseStates NOTIFY changed)
    Q_PROPERTY(QVariantMap sidesState READ sidesState NOTIFY changed)
    Q_PROPERTY(QVariantMap drinksState READ drinksState NOTIFY changed)
    Q_PROPERTY(QString openSection READ openSection NOTIFY changed)
    Q_PROPERTY(int quantity READ quantity NOTIFY changed)
    Q_PROPERTY(bool canIncreaseQuantity READ canIncreaseQuantity NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)

public:
    static inline const QString sidesKey = QStringLiteral("sides");
    static inline const QString drinksKey = QStringLiteral("drinks");
    static QString chooseKey(int groupIndex);

    static constexpr std::chrono::milliseconds advanceDelay{250};
    static constexpr std::chrono::milliseconds sectionScrollMs{250};
    static constexpr std::chrono::milliseconds missingScrollMs{300};

    explicit MealStepState(MealStepInputs inputs, QObject* parent = nullptr);

    // Shows the meal step over the current route and completes with how it closed. Build the
    // inputs in a variable before awaiting (GCC 12 destroys a braced temporary in a co_await twice).
    static QCoro::Task<MealStepOutcome> open(MealStepInputs inputs);

    // Prices (unrounded).
    double chooseExtra() const;
    double sidesExtra() const;
    double total() const;
    int totalSideQty() const;
    int totalDrinkQty() const;
    int chooseTotal(int groupIndex) const;

    // Whether a section's minimum is met (or it has none to meet).
    bool isChooseGroupComplete(int groupIndex) const;
    bool isSidesComplete() const;
    bool isDrinksComplete() const;
    // The first unmet minimum, as "Add to Cart" reports it: the message, and the choose group, or
    // the sides and drinks, that it names.
    struct Missing
    {
        QString message;
        int chooseGroup = -1;
        bool sides = false;
        bool drinks = false;
    };
    std::optional<Missing> firstMissing() const;

    QString buildSummary() const;
    CartItem buildLine() const;

    // The picks, as the line will carry them.
    const OrderedMap<int, IndexMap>& chooseQty() const { return m_chooseQty; }
    const IndexMap& sideQty() const { return m_sideQty; }
    const IndexMap& drinkQty() const { return m_drinkQty; }
    int errorChooseGroup() const { return m_errorChooseGroup; }
    bool sidesError() const { return m_sidesError; }
    bool drinksError() const { return m_drinksError; }

    QString title() const;
    QString description() const;
    QString priceText() const;
    QString strikePriceText() const;
    QString imageUrl() const;
    QStringList includedChips() const;
    QString primaryLabel() const;
    bool showCustomize() const { return m_inputs.productSheetBeneath; }
    QVariantList chooseSections() const;
    QVariantMap sidesSection() const;
    QVariantMap drinksSection() const;
    QVariantList chooseStates() const;
    QVariantMap sidesState() const;
    QVariantMap drinksState() const;
    QString openSection() const { return m_openSection; }
    int quantity() const { return m_quantity; }
    bool canIncreaseQuantity() const;
    QString totalText() const;
    QColor brandColor() const;

    // The route the sheet is shown on; it closes that route itself.
    void setRouteId(int routeId) { m_routeId = routeId; }

    // Taps. Options by their group's and their own position, sides and drinks by position.
    Q_INVOKABLE void tapOption(int groupIndex, int optionIndex);
    Q_INVOKABLE void increaseOption(int groupIndex, int optionIndex);
    Q_INVOKABLE void decreaseOption(int groupIndex, int optionIndex);
    Q_INVOKABLE void tapSide(int index);
    Q_INVOKABLE void increaseSide(int index);
    Q_INVOKABLE void decreaseSide(int index);
    Q_INVOKABLE void tapDrink(int index);
    Q_INVOKABLE void increaseDrink(int index);
    Q_INVOKABLE void decreaseDrink(int index);
    Q_INVOKABLE void increaseQuantity();
    Q_INVOKABLE void decreaseQuantity();
    Q_INVOKABLE void tapSectionHeader(const QString& key);
    Q_INVOKABLE void tapAdd();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void customize();

signals:
    void changed();
    void brandColorChanged();
    // The view brings the section's top to the top of the visible area.
    void scrollToSection(const QString& key, int durationMs);

private:
    // Sides and drinks follow the same rules over their own list, counts and limits.
    struct CountedList
    {
        IndexMap* counts;
        int itemCount;
        int maxQty;
    };

    static int sumOf(const IndexMap& counts);
    const ProductAddon* addon() const;
    const ChooseGroup* chooseGroup(int groupIndex) const;
    static bool isSingle(const ChooseGroup& group);
    static bool neverSatisfiable(const ChooseGroup& group);
    CountedList sides();
    CountedList drinks();
    // A row tap; true when it added the item.
    static bool tapCounted(CountedList list, int index);
    static bool canIncrease(const CountedList& list);
    QVariantMap countedSection(bool isSides) const;
    QVariantMap countedState(bool isSides) const;

    QString firstOpenSection() const;
    void noteUnsatisfiableGroups() const;
    void checkChooseGroupCollapse(int groupIndex);
    void checkSidesCollapse();
    void checkDrinksCollapse();
    void openNextSection(int groupIndex);
    void openAndScroll(const QString& key);
    // Runs the step after the advance delay, while the sheet is still open.
    void afterAdvanceDelay(std::function<void()> step);
    bool isOpen() const;
    void close(const QVariant& result);

    MealStepInputs m_inputs;
    int m_routeId = -1;

    int m_quantity = 1;
    IndexMap m_sideQty;
    IndexMap m_drinkQty;
    OrderedMap<int, IndexMap> m_chooseQty;  // choose group index -> option index -> quantity
    int m_errorChooseGroup = -1;
    bool m_sidesError = false;
    bool m_drinksError = false;
    QString m_openSection;
};

/*
 * Creates the shared Theme, hands it to QML, and picks the text colour from the brand's luminance.
 */
#include "shell/theme.h"

#include <QQmlEngine>

#include <cmath>

Theme::Theme(QObject* parent)
    : QObject(parent)
{
}

Theme* Theme::instance()
{
    static auto* theme = new Theme;
    return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Theme::setBrand(const QColor& brand)
{
    if (m_brand == brand)
        return;
    // Stored before the signal, since bindings read the new value while it is emitted.
    m_brand = brand;
    emit changed();
}

// White or black text, whichever stands out more on the brand colour (relative luminance).
QColor Theme::onBrand() const
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(m_brand.redF()) + 0.7152 * linear(m_brand.greenF())
                             + 0.0722 * linear(m_brand.blueF());
    // At 0.179 black and white contrast equally: sqrt(1.05 * 0.05) - 0.05. The default brand
    // 0xF97316 comes to about 0.32, so its text is black.
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

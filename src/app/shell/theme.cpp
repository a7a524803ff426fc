#include "shell/theme.h"

#include <QQmlEngine>

#include <cmath>

KioskTheme::KioskTheme(QObject* parent)
    : QObject(parent)
{
}

KioskTheme* KioskTheme::instance()
{
    static auto* theme = new KioskTheme;
    return theme;
}

KioskTheme* KioskTheme::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void KioskTheme::setSeed(const QColor& seed)
{
    if (m_seed == seed)
        return;
    m_seed = seed;
    emit changed();
}

// White or black text, whichever stands out more on the brand colour (relative luminance).
QColor KioskTheme::onSeed() const
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(m_seed.redF()) + 0.7152 * linear(m_seed.greenF())
                             + 0.0722 * linear(m_seed.blueF());
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

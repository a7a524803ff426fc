/*
 * Works out the menu's column, card, sidebar and strip sizes from one width and passes them to QML
 * when that width changes.
 */
#include "features/menu/takeaway_menu_screen_metrics.h"

#include <algorithm>
#include <cmath>

MenuLayoutSizes MenuLayoutSizes::forWidth(double width)
{
    MenuLayoutSizes sizes;
    sizes.narrow = width < narrowBelow;
    if (sizes.narrow) {
        sizes.stripPicture = std::clamp(0.14 * width, 48.0, 72.0);
        sizes.columns = 2;
    } else {
        sizes.sidebarWidth = std::clamp(0.165 * width, 100.0, 175.0);
        sizes.columns = std::clamp(int(std::floor((width - sizes.sidebarWidth) / minColumnWidth)), 1, 3);
    }
    const int gaps = sizes.columns - 1;
    // At width 1080 the sidebar clamps to 175, which gives 3 columns and cards 283 wide; at width
    // 0 the floor of 0 prevents a negative card.
    sizes.cardWidth = std::max(0.0, (width - sizes.sidebarWidth - 2 * gridMargin - gridGap * gaps) / sizes.columns);
    sizes.cardHeight = sizes.cardWidth + cardTextHeight;
    return sizes;
}

void TakeawayMenuMetrics::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    m_sizes = MenuLayoutSizes::forWidth(width);
    emit changed();
}

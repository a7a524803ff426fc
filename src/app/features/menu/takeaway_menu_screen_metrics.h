#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The menu's sizes for a screen of width W: the narrow form below 600, the sidebar, the strip's
// pictures, the grid's columns and the card shape (a square picture and 185 px of texts).
struct MenuLayoutSizes
{
    static constexpr double narrowBelow = 600;
    static constexpr double gridMargin = 16;
    static constexpr double gridGap = 12;
    static constexpr double cardTextHeight = 185;
    static constexpr double minColumnWidth = 180;

    bool narrow = false;
    double sidebarWidth = 0;   // 0 in the narrow form
    double stripPicture = 0;   // the strip's square pictures; 0 in the wide form
    int columns = 2;
    double cardWidth = 0;
    double cardHeight = 0;

    static MenuLayoutSizes forWidth(double width);
};

// The same sizes for the view, following the width it is given.
class TakeawayMenuMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool narrow READ narrow NOTIFY changed)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY changed)
    Q_PROPERTY(double stripPicture READ stripPicture NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY changed)
    Q_PROPERTY(double gridMargin READ gridMargin CONSTANT)
    Q_PROPERTY(double gridGap READ gridGap CONSTANT)

public:
    using QObject::QObject;

    double width() const { return m_width; }
    void setWidth(double width);
    bool narrow() const { return m_sizes.narrow; }
    double sidebarWidth() const { return m_sizes.sidebarWidth; }
    double stripPicture() const { return m_sizes.stripPicture; }
    int columns() const { return m_sizes.columns; }
    double cardWidth() const { return m_sizes.cardWidth; }
    double cardHeight() const { return m_sizes.cardHeight; }
    double gridMargin() const { return MenuLayoutSizes::gridMargin; }
    double gridGap() const { return MenuLayoutSizes::gridGap; }

signals:
    void changed();

private:
    double m_width = 0;
    MenuLayoutSizes m_sizes = MenuLayoutSizes::forWidth(0);
};

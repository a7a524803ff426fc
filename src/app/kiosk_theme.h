#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The app's colour scheme: a dark scheme generated from the brand colour as its seed (tones of the
// seed's hue), plus the text colour that reads on the brand colour itself.
class KioskTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor seed READ seed NOTIFY changed)
    Q_PROPERTY(QColor onSeed READ onSeed NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)

public:
    static KioskTheme* instance();
    static KioskTheme* create(QQmlEngine*, QJSEngine*);

    void setSeed(const QColor& seed);

    QColor seed() const { return m_seed; }
    QColor onSeed() const;
    QColor primary() const { return tone(0.80, 1.0); }
    QColor onPrimary() const { return tone(0.20, 1.0); }
    QColor primaryContainer() const { return tone(0.30, 1.0); }
    QColor onPrimaryContainer() const { return tone(0.90, 1.0); }
    QColor surface() const { return tone(0.06, 0.15); }
    QColor onSurface() const { return tone(0.90, 0.15); }
    QColor outline() const { return tone(0.60, 0.15); }

signals:
    void changed();

private:
    explicit KioskTheme(QObject* parent = nullptr);
    // The seed's hue at a lightness, with its saturation scaled.
    QColor tone(double lightness, double saturationScale) const;

    QColor m_seed = QColor::fromRgba(0xFFF97316);
};

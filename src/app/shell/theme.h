#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The app's colours: the brand colour as the seed of its scheme, plus the text colour that reads on
// the brand colour itself.
class KioskTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor seed READ seed NOTIFY changed)
    Q_PROPERTY(QColor onSeed READ onSeed NOTIFY changed)

public:
    static KioskTheme* instance();
    static KioskTheme* create(QQmlEngine*, QJSEngine*);

    void setSeed(const QColor& seed);

    QColor seed() const { return m_seed; }
    QColor onSeed() const;

signals:
    void changed();

private:
    explicit KioskTheme(QObject* parent = nullptr);

    QColor m_seed = QColor::fromRgba(0xFFF97316);
};

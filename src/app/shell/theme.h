#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The app's colours: the brand colour, plus the text colour that reads on the brand colour itself.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor onBrand READ onBrand NOTIFY changed)

public:
    static Theme* instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    void setBrand(const QColor& brand);

    QColor brand() const { return m_brand; }
    QColor onBrand() const;

signals:
    void changed();

private:
    explicit Theme(QObject* parent = nullptr);

    QColor m_brand = QColor::fromRgba(0xFFF97316);
};

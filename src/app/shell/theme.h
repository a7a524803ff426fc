/*
 * Declares one QObject, shared by C++ and QML, whose single mutable value is the brand colour;
 * beside it stands a fixed table of colours, a font family and text sizes. C++ reaches it through
 * instance(), the QML engine through create(), which returns that same object. setBrand() stores a
 * colour and emits changed(), upon which bindings read brand and onBrand again. The rest are const
 * members behind CONSTANT properties, which bindings do not watch, so their values have to be
 * right from construction.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough, as create() takes both by pointer.
class QQmlEngine;
class QJSEngine;

// What the views draw with: the brand colour and the text colour that reads on it, the palette,
// the font family and the fixed text sizes. Only the brand colour changes (with the configuration);
// the palette follows Tailwind's scales, so a view names a shade ("grey700") rather than a code.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor onBrand READ onBrand NOTIFY changed)

    Q_PROPERTY(QColor white MEMBER m_white CONSTANT)
    Q_PROPERTY(QColor black MEMBER m_black CONSTANT)
    Q_PROPERTY(QColor grey50 MEMBER m_grey50 CONSTANT)
    Q_PROPERTY(QColor grey100 MEMBER m_grey100 CONSTANT)
    Q_PROPERTY(QColor grey200 MEMBER m_grey200 CONSTANT)
    Q_PROPERTY(QColor grey300 MEMBER m_grey300 CONSTANT)
    Q_PROPERTY(QColor grey350 MEMBER m_grey350 CONSTANT)
    Q_PROPERTY(QColor grey400 MEMBER m_grey400 CONSTANT)
    Q_PROPERTY(QColor grey500 MEMBER m_grey500 CONSTANT)
    Q_PROPERTY(QColor grey600 MEMBER m_grey600 CONSTANT)
    Q_PROPERTY(QColor grey700 MEMBER m_grey700 CONSTANT)
    Q_PROPERTY(QColor grey800 MEMBER m_grey800 CONSTANT)
    Q_PROPERTY(QColor grey900 MEMBER m_grey900 CONSTANT)

    Q_PROPERTY(QColor red50 MEMBER m_red50 CONSTANT)
    Q_PROPERTY(QColor red100 MEMBER m_red100 CONSTANT)
    Q_PROPERTY(QColor red200 MEMBER m_red200 CONSTANT)
    Q_PROPERTY(QColor red300 MEMBER m_red300 CONSTANT)
    Q_PROPERTY(QColor red500 MEMBER m_red500 CONSTANT)
    Q_PROPERTY(QColor red600 MEMBER m_red600 CONSTANT)
    Q_PROPERTY(QColor red700 MEMBER m_red700 CONSTANT)
    Q_PROPERTY(QColor red800 MEMBER m_red800 CONSTANT)
    Q_PROPERTY(QColor darkRed MEMBER m_darkRed CONSTANT)
    Q_PROPERTY(QColor green50 MEMBER m_green50 CONSTANT)
    Q_PROPERTY(QColor green100 MEMBER m_green100 CONSTANT)
    Q_PROPERTY(QColor green200 MEMBER m_green200 CONSTANT)
    Q_PROPERTY(QColor green600 MEMBER m_green600 CONSTANT)
    Q_PROPERTY(QColor green700 MEMBER m_green700 CONSTANT)
    Q_PROPERTY(QColor green800 MEMBER m_green800 CONSTANT)
    Q_PROPERTY(QColor orange50 MEMBER m_orange50 CONSTANT)
    Q_PROPERTY(QColor orange500 MEMBER m_orange500 CONSTANT)

    // The dark look of the out-of-order screen.
    Q_PROPERTY(QColor navy700 MEMBER m_navy700 CONSTANT)
    Q_PROPERTY(QColor navy800 MEMBER m_navy800 CONSTANT)
    Q_PROPERTY(QColor navy900 MEMBER m_navy900 CONSTANT)
    Q_PROPERTY(QColor slate100 MEMBER m_slate100 CONSTANT)
    Q_PROPERTY(QColor slate300 MEMBER m_slate300 CONSTANT)
    Q_PROPERTY(QColor slate400 MEMBER m_slate400 CONSTANT)

    // The loyalty question's dark button and the on-screen keyboard.
    Q_PROPERTY(QColor charcoal MEMBER m_charcoal CONSTANT)
    Q_PROPERTY(QColor charcoalPressed MEMBER m_charcoalPressed CONSTANT)
    Q_PROPERTY(QColor keyboardPanel MEMBER m_keyboardPanel CONSTANT)
    Q_PROPERTY(QColor keyboardKey MEMBER m_keyboardKey CONSTANT)
    Q_PROPERTY(QColor keyboardFunctionKey MEMBER m_keyboardFunctionKey CONSTANT)

    // Black at a share of opacity: the scrim behind dialogs, shadows and shades over pictures.
    Q_PROPERTY(QColor scrim MEMBER m_scrim CONSTANT)
    Q_PROPERTY(QColor black8 MEMBER m_black8 CONSTANT)
    Q_PROPERTY(QColor black15 MEMBER m_black15 CONSTANT)
    Q_PROPERTY(QColor black25 MEMBER m_black25 CONSTANT)
    Q_PROPERTY(QColor black35 MEMBER m_black35 CONSTANT)
    Q_PROPERTY(QColor black40 MEMBER m_black40 CONSTANT)
    Q_PROPERTY(QColor black70 MEMBER m_black70 CONSTANT)
    Q_PROPERTY(QColor black85 MEMBER m_black85 CONSTANT)

    // The card payment screens' own shades.
    Q_PROPERTY(QColor amber100 MEMBER m_amber100 CONSTANT)
    Q_PROPERTY(QColor amberPale MEMBER m_amberPale CONSTANT)
    Q_PROPERTY(QColor amber600 MEMBER m_amber600 CONSTANT)
    Q_PROPERTY(QColor amber50 MEMBER m_amber50 CONSTANT)
    Q_PROPERTY(QColor amber500 MEMBER m_amber500 CONSTANT)
    Q_PROPERTY(QColor amber700 MEMBER m_amber700 CONSTANT)
    Q_PROPERTY(QColor amber900 MEMBER m_amber900 CONSTANT)
    Q_PROPERTY(QColor blue100 MEMBER m_blue100 CONSTANT)
    Q_PROPERTY(QColor blue400 MEMBER m_blue400 CONSTANT)
    Q_PROPERTY(QColor blue50 MEMBER m_blue50 CONSTANT)
    Q_PROPERTY(QColor blue500 MEMBER m_blue500 CONSTANT)
    Q_PROPERTY(QColor blue600 MEMBER m_blue600 CONSTANT)
    Q_PROPERTY(QColor blue900 MEMBER m_blue900 CONSTANT)
    Q_PROPERTY(QColor deepNavy MEMBER m_deepNavy CONSTANT)
    Q_PROPERTY(QColor gold MEMBER m_gold CONSTANT)
    Q_PROPERTY(QColor graphite MEMBER m_graphite CONSTANT)
    Q_PROPERTY(QColor green500 MEMBER m_green500 CONSTANT)
    Q_PROPERTY(QColor iceBlue MEMBER m_iceBlue CONSTANT)
    Q_PROPERTY(QColor indigo600 MEMBER m_indigo600 CONSTANT)
    Q_PROPERTY(QColor mistBlue MEMBER m_mistBlue CONSTANT)
    Q_PROPERTY(QColor offlineOrange MEMBER m_offlineOrange CONSTANT)
    Q_PROPERTY(QColor orange100 MEMBER m_orange100 CONSTANT)
    Q_PROPERTY(QColor orange600 MEMBER m_orange600 CONSTANT)
    Q_PROPERTY(QColor paleBlue MEMBER m_paleBlue CONSTANT)
    Q_PROPERTY(QColor slate200 MEMBER m_slate200 CONSTANT)
    Q_PROPERTY(QColor slate600 MEMBER m_slate600 CONSTANT)
    Q_PROPERTY(QColor slate700 MEMBER m_slate700 CONSTANT)
    Q_PROPERTY(QColor slate900 MEMBER m_slate900 CONSTANT)
    Q_PROPERTY(QColor worldpayBlue MEMBER m_worldpayBlue CONSTANT)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily CONSTANT)

    // Fixed text sizes in pixels; sizes that follow the screen's width stay with their views.
    Q_PROPERTY(int bodySmall MEMBER m_bodySmall CONSTANT)
    Q_PROPERTY(int bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(int bodyLarge MEMBER m_bodyLarge CONSTANT)
    Q_PROPERTY(int titleSmall MEMBER m_titleSmall CONSTANT)
    Q_PROPERTY(int titleMedium MEMBER m_titleMedium CONSTANT)
    Q_PROPERTY(int titleLarge MEMBER m_titleLarge CONSTANT)
    Q_PROPERTY(int headlineSmall MEMBER m_headlineSmall CONSTANT)
    Q_PROPERTY(int headlineMedium MEMBER m_headlineMedium CONSTANT)
    Q_PROPERTY(int headlineLarge MEMBER m_headlineLarge CONSTANT)

public:
    // Built on the first call and never deleted, so the pointer stays valid until the process
    // exits.
    static Theme* instance();
    // The QML engine calls this when it first needs the singleton. The object is marked as owned
    // by C++, since an engine that owned it would delete it on teardown while C++ still uses it.
    static Theme* create(QQmlEngine*, QJSEngine*);

    // The only way the brand changes: its property has no WRITE, so QML can read it but not assign
    // it. Setting the current colour again emits nothing.
    void setBrand(const QColor& brand);

    QColor brand() const { return m_brand; }
    // Worked out from m_brand on every read and not cached, so it cannot lag behind the brand.
    QColor onBrand() const;

    // For the C++ that hands a view its colour.
    QColor red600() const { return m_red600; }
    // Equals the default brand but is fixed, so it keeps its shade when another brand is set.
    QColor orange500() const { return m_orange500; }

signals:
    // Serves both brand and onBrand, as the second is computed from the first. Another property
    // derived from m_brand can name this signal too.
    void changed();

private:
    // Private on purpose of construction: given a public default constructor, the QML engine would
    // prefer it to create() and build a Theme of its own, which would miss each setBrand() made on
    // instance().
    explicit Theme(QObject* parent = nullptr);

    // The brand until setBrand() is called. fromRgba() reads the top byte as alpha, so the leading
    // FF is needed: 0xF97316 alone would have alpha 0 and be invisible.
    QColor m_brand = QColor::fromRgba(0xFFF97316);

    // fromRgb() ignores the top byte and yields an opaque colour, so six digits are enough.
    // onBrand() answers with Qt's own black and white, so changing these two leaves the text on
    // the brand as it is.
    const QColor m_white = QColor::fromRgb(0xffffff);
    const QColor m_black = QColor::fromRgb(0x000000);
    // In the numbered colour families a higher number means a darker shade; keep that order when
    // adding a step, as views pick shades by number.
    const QColor m_grey50 = QColor::fromRgb(0xf9fafb);
    const QColor m_grey100 = QColor::fromRgb(0xf3f4f6);
    const QColor m_grey200 = QColor::fromRgb(0xe5e7eb);
    const QColor m_grey300 = QColor::fromRgb(0xd1d5db);
    // Tailwind's scale has no 350; this shade lies between its neighbours, its red channel 0xc4
    // between 0xd1 and 0x9c.
    const QColor m_grey350 = QColor::fromRgb(0xc4c9d1);
    const QColor m_grey400 = QColor::fromRgb(0x9ca3af);
    const QColor m_grey500 = QColor::fromRgb(0x6b7280);
    const QColor m_grey600 = QColor::fromRgb(0x4b5563);
    const QColor m_grey700 = QColor::fromRgb(0x374151);
    const QColor m_grey800 = QColor::fromRgb(0x1f2937);
    const QColor m_grey900 = QColor::fromRgb(0x111827);

    const QColor m_red50 = QColor::fromRgb(0xfef2f2);
    const QColor m_red100 = QColor::fromRgb(0xfee2e2);
    const QColor m_red200 = QColor::fromRgb(0xfecaca);
    const QColor m_red300 = QColor::fromRgb(0xfca5a5);
    const QColor m_red500 = QColor::fromRgb(0xef4444);
    const QColor m_red600 = QColor::fromRgb(0xdc2626);
    const QColor m_red700 = QColor::fromRgb(0xb91c1c);
    const QColor m_red800 = QColor::fromRgb(0x991b1b);
    const QColor m_darkRed = QColor::fromRgb(0x9b0000);
    const QColor m_green50 = QColor::fromRgb(0xf0fdf4);
    const QColor m_green100 = QColor::fromRgb(0xdcfce7);
    const QColor m_green200 = QColor::fromRgb(0xbbf7d0);
    const QColor m_green600 = QColor::fromRgb(0x16a34a);
    const QColor m_green700 = QColor::fromRgb(0x15803d);
    const QColor m_green800 = QColor::fromRgb(0x166534);
    const QColor m_orange50 = QColor::fromRgb(0xfff7ed);
    const QColor m_orange500 = QColor::fromRgb(0xf97316);

    const QColor m_navy700 = QColor::fromRgb(0x1f2a44);
    const QColor m_navy800 = QColor::fromRgb(0x111a2e);
    const QColor m_navy900 = QColor::fromRgb(0x0b1220);
    // The slate scale is spread over two groups: 100, 300 and 400 here, and 200, 600, 700 and 900
    // further down. Look in both before adding a step.
    const QColor m_slate100 = QColor::fromRgb(0xf1f5f9);
    const QColor m_slate300 = QColor::fromRgb(0xcbd5e1);
    const QColor m_slate400 = QColor::fromRgb(0x94a3b8);

    const QColor m_charcoal = QColor::fromRgb(0x141414);
    const QColor m_charcoalPressed = QColor::fromRgb(0x2d2d2d);
    const QColor m_keyboardPanel = QColor::fromRgb(0x16171a);
    const QColor m_keyboardKey = QColor::fromRgb(0x4b4d53);
    const QColor m_keyboardFunctionKey = QColor::fromRgb(0x313237);

    // The black shades go through fromRgba() because fromRgb() would drop the alpha and paint
    // solid black. The scrim's alpha 0x8a is 138 of 255, about 54 %.
    const QColor m_scrim = QColor::fromRgba(0x8a000000);
    // From here to black85 the number in the name is the opacity in per cent. To add one, scale it
    // to 255, round and write it in hex: 8 % is 0.08 * 255 = 20.4, so 20, or 0x14.
    const QColor m_black8 = QColor::fromRgba(0x14000000);
    const QColor m_black15 = QColor::fromRgba(0x26000000);
    const QColor m_black25 = QColor::fromRgba(0x40000000);
    const QColor m_black35 = QColor::fromRgba(0x59000000);
    const QColor m_black40 = QColor::fromRgba(0x66000000);
    const QColor m_black70 = QColor::fromRgba(0xb3000000);
    const QColor m_black85 = QColor::fromRgba(0xd9000000);

    const QColor m_amber100 = QColor::fromRgb(0xfef3c7);
    const QColor m_amberPale = QColor::fromRgb(0xfff3cd);
    const QColor m_amber600 = QColor::fromRgb(0xd97706);
    const QColor m_amber50 = QColor::fromRgb(0xfffbeb);
    const QColor m_amber500 = QColor::fromRgb(0xf59e0b);
    const QColor m_amber700 = QColor::fromRgb(0xb45309);
    const QColor m_amber900 = QColor::fromRgb(0x78350f);
    const QColor m_blue100 = QColor::fromRgb(0xdbeafe);
    const QColor m_blue400 = QColor::fromRgb(0x60a5fa);
    const QColor m_blue50 = QColor::fromRgb(0xeff6ff);
    const QColor m_blue500 = QColor::fromRgb(0x3b82f6);
    const QColor m_blue600 = QColor::fromRgb(0x2563eb);
    const QColor m_blue900 = QColor::fromRgb(0x1e3a8a);
    // Shares its red channel 0x0b with navy900 but is bluer, 0x44 against 0x20, so the two are not
    // interchangeable.
    const QColor m_deepNavy = QColor::fromRgb(0x0b1f44);
    const QColor m_gold = QColor::fromRgb(0xd4a017);
    const QColor m_graphite = QColor::fromRgb(0x323232);
    const QColor m_green500 = QColor::fromRgb(0x22c55e);
    const QColor m_iceBlue = QColor::fromRgb(0xe0ecff);
    const QColor m_indigo600 = QColor::fromRgb(0x4f46e5);
    const QColor m_mistBlue = QColor::fromRgb(0xeef2f8);
    const QColor m_offlineOrange = QColor::fromRgb(0xff9800);
    const QColor m_orange100 = QColor::fromRgb(0xffedd5);
    const QColor m_orange600 = QColor::fromRgb(0xea580c);
    const QColor m_paleBlue = QColor::fromRgb(0xe8eef6);
    const QColor m_slate200 = QColor::fromRgb(0xe2e8f0);
    const QColor m_slate600 = QColor::fromRgb(0x475569);
    const QColor m_slate700 = QColor::fromRgb(0x334155);
    const QColor m_slate900 = QColor::fromRgb(0x0f172a);
    const QColor m_worldpayBlue = QColor::fromRgb(0x003f87);
    // Only a name: it loads no font. If Qt knows no family by this name, it draws the text in a
    // substitute.
    const QString m_fontFamily = QStringLiteral("Montserrat");

    // The nine sizes rise from 17 to 30, by 1 up to titleSmall and by 2 after it. Keep them rising
    // when changing one, or a title could come out smaller than body text.
    const int m_bodySmall = 17;
    const int m_bodyMedium = 18;
    const int m_bodyLarge = 19;
    const int m_titleSmall = 20;
    const int m_titleMedium = 22;
    const int m_titleLarge = 24;
    const int m_headlineSmall = 26;
    const int m_headlineMedium = 28;
    const int m_headlineLarge = 30;
};

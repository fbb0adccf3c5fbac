#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace norva {

// Dialog units of a font: x is a quarter of the average character width, y an eighth of the
// character height. Window definitions give positions and sizes in these units; this is the one
// place where they turn into pixels and back.
class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    explicit DialogUnits(const QWidget *widget); // the widget's font

    int baseX() const { return m_baseX; } // pixels per 4 units
    int baseY() const { return m_baseY; } // pixels per 8 units

    // An average character is 4 units wide.
    static constexpr int UnitsPerCharacter = 4;
    int charactersToPixels(int count) const { return xToPixels(count * UnitsPerCharacter); }

    int xToPixels(int units) const;
    int yToPixels(int units) const;
    int xFromPixels(int pixels) const;
    int yFromPixels(int pixels) const;
    QPoint toPixels(QPoint units) const;
    QSize toPixels(QSize units) const;
    QRect toPixels(const QRect &units) const;
    QPoint fromPixels(QPoint pixels) const;
    QSize fromPixels(QSize pixels) const;

    // The window definitions' font, MS Sans Serif 8 pt, with Liberation Sans standing in for it
    // where the system does not have it.
    static QFont dialogFont();
    // The font of windows whose definition gives none: the system font, whose units are 8 x 16
    // pixels at 96 dpi; Liberation Sans 10 pt comes closest.
    static QFont systemFont();

    // A window laid out in dialog units (a .ui whose geometries are dialog units): converts the
    // geometry of every child widget of root to pixels by root's font. Children with the dynamic
    // property "naturalSize" set take their natural size at the converted position.
    static void scaleChildren(QWidget *root);

private:
    int m_baseX;
    int m_baseY;
};

} // namespace norva

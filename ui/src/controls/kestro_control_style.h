#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestro {

// The interaction state of a control, as its look depends on it.
struct KestroControlState {
    bool hovered = false;
    bool focused = false; // keyboard focus with the focus highlight shown
    bool pressed = false;
    bool disabled = false;
    bool operator==(const KestroControlState &) const = default;
};

// An outline drawn inside a shape's edge.
struct KestroBorderSide {
    QColor color;
    double width = 1;
    bool operator==(const KestroBorderSide &) const = default;
};

// The colour blended towards white by 0.16 when focused, else by 0.10 when hovered, else unchanged.
QColor kestroButtonFill(const QColor &fill, KestroControlState state);
// Focused: towards white by 0.65, width 2; hovered: towards white by 0.35, width 1.5; otherwise
// towards black by 0.24, width 1.
KestroBorderSide kestroButtonBorder(const QColor &fill, KestroControlState state);

// The one button look of the interface: state fill, constant foreground, state outline, rounded shape.
struct KestroButtonStyle {
    QColor fill = QColor::fromRgba(0xFF141824);
    QColor foreground = Qt::white;
    bool matchingBorder = true;
    double radius = 8;

    QColor background(KestroControlState state) const;
    KestroBorderSide border(KestroControlState state) const;
    // Background and outline of the state in rect.
    void paint(QPainter &painter, const QRectF &rect, KestroControlState state) const;
};

// The box look of surfaces that are not buttons.
struct KestroSurfaceStyle {
    QColor fill = QColor::fromRgba(0xFF141824);
    double radius = 8;
    KestroBorderSide side{QColor::fromRgba(0xFF262B3E), 1};

    void paint(QPainter &painter, const QRectF &rect) const;
};

struct KestroShape {
    double radius = 8;
    KestroBorderSide side{QColor::fromRgba(0xFF262B3E), 1};
};

class KestroControlStyle {
public:
    static constexpr QRgb neutralFill = 0xFF141824;
    static constexpr QRgb restOutline = 0xFF262B3E;

    static KestroShape shape() { return {}; }
    static KestroButtonStyle button(QColor fill = QColor::fromRgba(neutralFill), QColor foreground = Qt::white,
                                    bool matchingBorder = true, double radius = 8)
    {
        return KestroButtonStyle{fill, foreground, matchingBorder, radius};
    }
    // Resting controls get a thin dark outline; hovered or focused ones the neutral fill's state outline.
    static KestroBorderSide side(KestroControlState state);
    static KestroSurfaceStyle surface(QColor fill = QColor::fromRgba(neutralFill), double radius = 8)
    {
        return KestroSurfaceStyle{fill, radius, {QColor::fromRgba(restOutline), 1}};
    }
};

// Fills rect with a rounded rectangle of fill and draws side inside its edge.
void paintKestroBox(QPainter &painter, const QRectF &rect, double radius, const QColor &fill,
                    const KestroBorderSide &side);

} // namespace kestro

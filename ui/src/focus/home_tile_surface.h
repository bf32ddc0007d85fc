#pragma once

#include "kit/kestro_icons.h"
#include "motion/kestro_transition.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace kestro {

class Clock;

// What a home dashboard tile shows: its title, icon, a subtitle of up to two lines (separated by a line
// break; may be empty) and an optional view in its top corner.
struct HomeTileContent {
    QString title;
    KestroIcon icon;
    QString subtitle;
    QWidget *trailing = nullptr;
};

// The surface of a home dashboard tile. It draws its own focus and hover look, so the focus lift around
// it (HoverLift) adds no fill, outline or clip of its own; the lift only checks for this type.
//
// The tile sizes itself to its box: on a compact window (narrower than 700 in portrait) a narrow tile
// becomes a round icon, a low one shows its icon beside the title, and large tiles show their icon,
// title and subtitle, as a centred composition with a subtitle badge on wide windows.
class HomeTileSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb fill = 0xFF161A26;
    static constexpr QRgb border = 0xFF262B3E;
    static constexpr QRgb highlightFill = 0xFF1C1735;
    static constexpr QRgb accent = 0xFF6D4AFF;
    static constexpr QRgb textColor = 0xFFF2F3F7;
    static constexpr QRgb mutedColor = 0xFF989FAF;
    static constexpr QRgb lightLineColor = 0xFFE7E0FF;
    static constexpr QRgb badgeFill = 0xFF262B3E;
    static constexpr QRgb badgeBorder = 0xFF30364A;
    static constexpr std::chrono::milliseconds transitionDuration{120};
    // The corner view's distance from the top and the end edge.
    static constexpr double cornerInset = 4;
    static constexpr double cornerBox = 36;

    // How a tile of size `tile` on a window of size `window` draws itself.
    struct Classes {
        bool windowCompact = false;
        bool tight = false;
        bool iconOnly = false;
        bool roomy = false;
    };
    static Classes classify(QSizeF window, QSizeF tile);
    static double cornerRadius(const Classes &classes);
    // The drawn surface inside a tile of size `tile`.
    static QRectF surfaceRect(const Classes &classes, QSizeF tile);
    // The body's scale (tile width / 270 within 0.65..1.2) and its title size.
    static double bodyScale(double tileWidth);
    static double titleSize(const Classes &classes, double tileWidth);
    // The two subtitle lines: the first part, and the remaining parts joined with a space.
    static std::pair<QString, QString> subtitleLines(const QString &subtitle);

    explicit HomeTileSurface(HomeTileContent content = {}, QWidget *parent = nullptr);
    ~HomeTileSurface() override;

    const HomeTileContent &content() const { return _content; }
    void setSubtitle(const QString &subtitle);
    // Replaces the corner view (the old one is deleted); null removes it. When the old view holds the
    // focus, the focus lift around the tile takes it first, so that the keyboard stays on the tile.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return _content.trailing; }

    // Hovered, or its focus lift has the focus.
    bool isHighlighted() const { return _highlighted; }
    Classes classes() const;
    void setClock(const Clock *clock) { _clock = clock; }

signals:
    void highlightedChanged(bool highlighted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateHighlight();
    void placeTrailing();
    void paintBody(QPainter &painter, QSizeF box, const Classes &classes) const;
    Instant now() const;

    HomeTileContent _content;
    bool _hovered = false;
    bool _highlighted = false;
    const Clock *_clock = nullptr;
    KestroColorTransition _fill;
    KestroColorTransition _border;
    QTimer _frames;
    QMetaObject::Connection _focusChanges;
};

} // namespace kestro

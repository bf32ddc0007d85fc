#pragma once

#include "focus/hover_lift.h"
#include "kit/kestro_icons.h"

#include <QColor>

#include <functional>
#include <optional>

namespace kestro {

class AppMarqueeText;
class KestroIconView;
class KestroLabel;

// One category row of a sidebar or picker: an indicator bar, the icon, the label on one line (scrolling
// when too long) and the item count at the end. The current category is tinted in its accent colour and
// announced as selected; the row is a focus lift that runs `onTap`.
class CategoryListItem : public HoverLift {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 44;

    struct Options {
        QString label;
        std::optional<int> count;
        KestroIcon icon;
        std::optional<QColor> accentColor;
        bool selected = false;
        std::function<void()> onTap;
        bool compact = false;
    };

    explicit CategoryListItem(Options options, QWidget *parent = nullptr);

    const Options &options() const { return _options; }
    void setSelected(bool selected);
    bool isSelected() const { return _options.selected; }

    // The accent of the row: the given colour (55 % towards black on a light colour scheme) or the
    // theme's accent.
    QColor accent() const;
    QColor rowFill() const;
    QColor indicatorColor() const;
    QColor iconColor() const;
    AppMarqueeText *labelText() const { return _label; }
    KestroLabel *countText() const { return _count; }
    KestroIconView *iconView() const { return _icon; }

    // The accent rule on its own.
    static QColor accentFor(std::optional<QColor> accentColor, const QColor &themeAccent, bool darkScheme);

protected:
    void changeEvent(QEvent *event) override;

private:
    class Box;
    void applyStyle();

    Options _options;
    KestroIconView *_icon;
    AppMarqueeText *_label;
    KestroLabel *_count = nullptr;
};

} // namespace kestro

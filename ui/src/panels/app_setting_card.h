#pragma once

#include "focus/hover_lift.h"
#include "kit/kestro_icons.h"

#include <functional>

namespace kestro {

class KestroIconView;
class KestroLabel;

// A tile of the settings grid: the icon at the top (in the danger colour when destructive), a chevron at
// the end, and at the bottom the title (at most two lines) over its current value (one line). The whole
// tile is a focus lift that runs `onTap`.
class AppSettingCard : public HoverLift {
    Q_OBJECT
public:
    AppSettingCard(const QString &title, const QString &value, KestroIcon icon, std::function<void()> onTap,
                   bool destructive = false, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setValue(const QString &value);
    KestroIconView *iconView() const { return _icon; }
    KestroLabel *titleLabel() const { return _title; }
    KestroLabel *valueLabel() const { return _value; }
    // Inner space of the tile: 16, or 10 on compact windows.
    int innerSpace() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStyle();

    bool _destructive;
    KestroIconView *_icon;
    KestroIconView *_chevron;
    KestroLabel *_title;
    KestroLabel *_value;
};

} // namespace kestro

#pragma once

#include "controls/kestro_pressable.h"

namespace kestro {

// The square heart toggle of channel and title cards: exactly size × size, red-filled with a filled
// heart when the item is a favourite, else neutral with an outlined heart.
class KestroFavoriteButton : public KestroPressable {
    Q_OBJECT
public:
    static constexpr QRgb favoriteFill = 0xFFC93645;

    explicit KestroFavoriteButton(bool isFavorite = false, std::function<void()> onPressed = {},
                                  const QString &tooltip = {}, double size = 44, double iconSize = 20,
                                  QWidget *parent = nullptr);

    void setFavorite(bool isFavorite);
    bool isFavorite() const { return _favorite; }
    void setTooltip(const QString &tooltip) { setLabelForTools(tooltip); }
    KestroButtonStyle buttonStyle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _favorite;
    double _size;
    double _iconSize;
};

} // namespace kestro

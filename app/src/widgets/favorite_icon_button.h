#pragma once

#include "controls/kestro_favorite_button.h"

namespace kestro {

// The favourite toggle of channel rows and the player: the kit's heart button, 36 with a 16 icon when
// compact, else 44 with a 20 icon, with "Remove favorite" or "Add favorite" as its tooltip.
class FavoriteIconButton : public KestroFavoriteButton {
    Q_OBJECT
public:
    FavoriteIconButton(bool compact, bool isFavorite, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setFavorite(bool isFavorite);
    bool isCompact() const { return _compact; }
    QString tooltipText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    bool _compact;
};

} // namespace kestro

#pragma once

#include "features/library/domain/media_item.h"

#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace kestro {

class ArtworkChain;
class NetworkImageLoader;

// Draws a decoded image so that it covers `box`, centred (cheap scaling: artwork is decoded near the
// size it is shown at).
void paintImageCovering(QPainter &painter, const QRectF &box, const QImage &image, double opacity = 1.0);

// The artwork of a catalog item: the generated poster fills the box and the first address of the
// item's artwork that loads is drawn over it, fading in. Cards take the poster first, the hero (the
// details page, the episode cards' stand-in) the backdrop first.
class MediaArtwork : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMilliseconds = 140;

    MediaArtwork(const MediaItem &item, bool hero, QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    void setItem(const MediaItem &item);
    const MediaItem &item() const { return _item; }
    bool isHero() const { return _hero; }
    ArtworkChain *chain() const { return _chain; }
    // The opacity the image is drawn at (fades from 0 to 1 unless it was in memory already).
    double imageOpacity() const;
    // Whether the generated poster shows the title (not in the hero of a narrow window).
    bool fallbackShowsTitle() const;
    void setFadeDuration(int milliseconds) { _fade.setDuration(milliseconds); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void chainChanged();

    MediaItem _item;
    bool _hero;
    ArtworkChain *_chain;
    QVariantAnimation _fade;
};

} // namespace kestro

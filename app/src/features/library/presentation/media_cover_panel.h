#pragma once

#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

class ArtworkHero;
class FavoriteIconButton;
class KestroTextChip;

// The cover of a details page: the artwork, the title with its rating and fact chips, the favourite
// button, the playback section and resume panel the page supplies, the description, the director
// and the release date.
class MediaCoverPanel : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        MediaItem item;
        std::optional<MediaDetails> details;
        QWidget *artwork = nullptr; // a FramedSeriesArtwork
        bool isFavorite = false;
        std::function<void()> onToggleFavorite;
        QWidget *playbackSection = nullptr;
        QWidget *checkpointPanel = nullptr;
    };

    explicit MediaCoverPanel(Parts parts, QWidget *parent = nullptr);

    ArtworkHero *hero() const { return _hero; }
    // The chips' texts in order.
    QStringList chipTexts() const;
    QWidget *favoriteSurface() const { return _favorite; }
    FavoriteIconButton *favoriteButton() const { return _favoriteButton; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader(const QSizeF &window);
    QWidget *buildBody(bool compact);

    Parts _parts;
    QWidget *_favorite;
    FavoriteIconButton *_favoriteButton;
    QList<KestroTextChip *> _chips;
    ArtworkHero *_hero;
};

} // namespace kestro

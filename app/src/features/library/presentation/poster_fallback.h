#pragma once

#include "features/library/domain/media_item.h"
#include "posters/reference_poster.h"

namespace kestro {

// The generated poster of a movie or series whose artwork is missing or still loading.
class PosterFallback : public ReferencePosterFallbackView {
    Q_OBJECT
public:
    explicit PosterFallback(const MediaItem &item, bool showTitle = true, QWidget *parent = nullptr)
        : ReferencePosterFallbackView(item.title, showTitle, parent)
    {
    }
    void setItem(const MediaItem &item) { setTitle(item.title); }
};

} // namespace kestro

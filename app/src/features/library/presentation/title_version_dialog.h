#pragma once

#include "features/library/domain/media_item.h"
#include "library/discovery_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kestro {

class KestroCatalogGrid;
class KestroModal;
class MediaCardPainter;
class NetworkImageLoader;

// The body of the version chooser: one card per library item that matched a TMDB title; a tap
// closes the dialog with that item.
class TitleVersionGrid : public QWidget {
    Q_OBJECT
public:
    TitleVersionGrid(const QList<MediaItem> &items, QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    KestroCatalogGrid *grid() const { return _grid; }
    MediaCardPainter *painter() const { return _painter.get(); }
    const QList<MediaItem> &items() const { return _items; }
    void choose(int index);
    // Sizes the grid for the window it lies in.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<MediaItem> _items;
    KestroCatalogGrid *_grid;
    std::shared_ptr<MediaCardPainter> _painter;
};

// The chooser shown when one TMDB title matches several library items ("versions").
class TitleVersionDialog {
public:
    static constexpr double maxWidth = 1120;
    static constexpr double maxHeight = 640;

    // The body's height for a window: 0.82 of its height when its shortest side is under 720, else 0.72.
    static double bodyHeight(QSizeF window);
    // The cards' aspect ratio: 0.64 in a portrait window narrower than 900, else 0.68.
    static double aspectRatio(QSizeF window);

    // The dialog's frame over the window of `context`. When `nested` (opened above another dialog) its
    // back button closes it without a result and leaves the dialog below open.
    static KestroModal *create(QWidget *context, const QString &title, const QList<MediaItem> &items, bool nested);
    // Shows the chooser; completes with the chosen item, none when it was closed.
    static QCoro::Task<std::optional<MediaItem>> show(QWidget *context, QString title, QList<MediaItem> items,
                                                      bool nested);
};

// A discovery card was tapped: an entry without matches does nothing; otherwise the version chooser
// (even for one match) and then the chosen item's details.
QCoro::Task<void> openDiscoveryEntry(QWidget *context, DiscoveryEntry entry);

} // namespace kestro

#include "features/library/presentation/library_media_grid.h"

#include "features/library/presentation/media_card.h"

#include <QMouseEvent>

namespace kestro {

LibraryMediaGrid::LibraryMediaGrid(QWidget *parent) : AppResponsiveMediaGrid(parent) {}

void LibraryMediaGrid::setCardPainter(std::shared_ptr<MediaCardPainter> painter)
{
    _cards = painter;
    setCellPainter(std::move(painter));
}

void LibraryMediaGrid::didLayout()
{
    AppResponsiveMediaGrid::didLayout();
    emit laidOut();
}

void LibraryMediaGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _cards && cellPainter() == _cards.get()) {
        const int index = indexAt(event->position().toPoint());
        if (index >= 0 && _cards->favoriteRect(visualRect(index), layoutDirection()).contains(event->position())) {
            emit favoriteActivated(index);
            event->accept();
            return;
        }
    }
    AppResponsiveMediaGrid::mouseReleaseEvent(event);
}

} // namespace kestro

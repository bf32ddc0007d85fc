/*
 * Adds two signals to the responsive grid: one for a left click released on a card's favourite
 * button, one for a finished layout pass. Other releases go on to the base grid.
 */
#include "features/library/presentation/library_media_grid.h"

#include "features/library/presentation/media_card_painter.h"

#include <QMouseEvent>

namespace kestro {

LibraryMediaGrid::LibraryMediaGrid(QWidget *parent) : AppResponsiveMediaGrid(parent) {}

void LibraryMediaGrid::setCardPainter(std::shared_ptr<MediaCardPainter> painter, bool favorites)
{
    _cards = painter;
    _favorites = favorites;
    setCellPainter(std::move(painter));
}

void LibraryMediaGrid::didLayout()
{
    // The base lays the cells out first, so receivers of laidOut see the new geometry.
    AppResponsiveMediaGrid::didLayout();
    emit laidOut();
}

void LibraryMediaGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (_favorites && event->button() == Qt::LeftButton && _cards) {
        const int index = indexAt(event->position().toPoint());
        // An index below 0 means that no card lies under the pointer.
        if (index >= 0 && MediaCardPainter::favoriteRect(visualRect(index)).contains(event->position())) {
            emit favoriteActivated(index);
            event->accept();
            return;
        }
    }
    AppResponsiveMediaGrid::mouseReleaseEvent(event);
}

} // namespace kestro

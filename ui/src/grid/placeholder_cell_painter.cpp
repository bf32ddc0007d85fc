/*
 * Draws one grid cell at a time from text layouts cached by cell index. paintCell splits the cell
 * into poster and caption, gets the texts from textsFor, then paints fill, border, mark and
 * caption in that order. textsFor reuses an entry only while the cell's width and direction still
 * match, since elision depends on the one and layout on the other.
 */
#include "grid/placeholder_cell_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace kestro {

namespace {

// Plain text keeps markup characters in a title literal. Preparing with the identity transform
// does the layout here, before the first draw.
QStaticText staticText(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    QStaticText result(text);
    result.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    result.setTextOption(option);
    result.prepare(QTransform(), font);
    return result;
}

} // namespace

KestroPlaceholderCellPainter::KestroPlaceholderCellPainter(KestroPlaceholderItems items,
                                                           KestroPlaceholderCellStyle style)
    : _items(std::move(items)), _style(std::move(style))
{
}

// The returned reference points into the cache, so it holds only until the next call, which may
// replace or clear entries.
const KestroPlaceholderCellPainter::CellTexts &KestroPlaceholderCellPainter::textsFor(const KestroGridCell &cell,
                                                                                    double width)
{
    auto it = _texts.find(cell.index);
    if (it != _texts.end() && it->width == width && it->direction == cell.direction)
        return *it;
    // The whole cache goes at once: with 512 cells held, a new index empties it, while a held cell
    // with a changed width is just replaced.
    if (it == _texts.end() && _texts.size() >= textCacheLimit)
        _texts.clear();
    // An index past the end of the list, or no list, gives empty texts.
    const KestroPlaceholderItem item =
        _items && cell.index < _items->size() ? _items->at(cell.index) : KestroPlaceholderItem{};
    CellTexts texts;
    texts.width = width;
    texts.direction = cell.direction;
    texts.mark = staticText(item.title.left(1).toUpper(), _style.markFont, cell.direction);
    texts.title = staticText(QFontMetricsF(_style.titleFont).elidedText(item.title, Qt::ElideRight, width),
                             _style.titleFont, cell.direction);
    texts.subtitle = staticText(QFontMetricsF(_style.subtitleFont).elidedText(item.subtitle, Qt::ElideRight, width),
                                _style.subtitleFont, cell.direction);
    return *_texts.insert(cell.index, texts);
}

void KestroPlaceholderCellPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    const QRectF rect = cell.rect;
    // The clamp keeps a cell shorter than its caption from getting a poster of negative height.
    const QRectF poster(rect.left(), rect.top(), rect.width(), std::max(0.0, rect.height() - _style.captionHeight));
    const CellTexts &texts = textsFor(cell, rect.width());

    QPainterPath shape;
    shape.addRoundedRect(poster, _style.cornerRadius, _style.cornerRadius);
    painter.fillPath(shape, _style.posterFill);
    // Focus wins over hover when both apply. The stroke is centred on its path, so moving it in by
    // half its width keeps it inside the poster; a focus border of 2.5 moves in 1.25 and a radius
    // of 10 becomes 8.75.
    if (cell.focusHighlight || cell.hovered) {
        const double width = cell.focusHighlight ? 2.5 : 1.5;
        painter.setPen(QPen(cell.focusHighlight ? _style.focusBorder : _style.hoverBorder, width));
        painter.setBrush(Qt::NoBrush);
        const double inset = width / 2;
        painter.drawRoundedRect(poster.adjusted(inset, inset, -inset, -inset), _style.cornerRadius - inset,
                                _style.cornerRadius - inset);
    }

    painter.setPen(_style.posterMark);
    const QSizeF markSize = texts.mark.size();
    painter.drawStaticText(QPointF(poster.center().x() - markSize.width() / 2, poster.center().y() - markSize.height() / 2),
                           texts.mark);

    // Caption: title, then subtitle, aligned to the reading side.
    const bool rtl = cell.direction == Qt::RightToLeft;
    const auto startX = [&](const QStaticText &text) {
        return rtl ? rect.right() - text.size().width() : rect.left();
    };
    // In a cell 300 high with a caption height of 52, the poster ends at 248 and the title starts
    // at 254.
    double y = poster.bottom() + 6;
    painter.setPen(_style.title);
    painter.drawStaticText(QPointF(startX(texts.title), y), texts.title);
    y += texts.title.size().height() + 1;
    painter.setPen(_style.subtitle);
    painter.drawStaticText(QPointF(startX(texts.subtitle), y), texts.subtitle);
}

} // namespace kestro

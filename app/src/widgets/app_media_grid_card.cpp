/*
 * Paints a media card's poster area with its overlays, and wraps that drawing in a widget that
 * reacts to mouse, keyboard and focus. The static paint helpers hold no state and work from the
 * rectangles they are given. The nested poster area calls them in a fixed order, clipped artwork
 * first, then the favourite surface, then the highlight, and reads the flags from the card that
 * owns it. Setters, hover and focus changes only store state and ask for a repaint. Releases and
 * activation keys end in either the favourite toggle or the tap.
 */
#include "widgets/app_media_grid_card.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "focus/focusable_action_detector.h"
#include "focus/input_modality.h"
#include "kit/kestro_icons.h"
#include "posters/poster_card.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestro {

QRectF AppMediaGridCardPaint::posterRect(const QRectF &cell, double captionHeight)
{
    // A 200 high cell with a 56 high caption leaves a 144 high poster; a caption taller than the
    // cell gives height 0, never a negative one.
    return QRectF(cell.left(), cell.top(), cell.width(), std::max(0.0, cell.height() - captionHeight));
}

QRectF AppMediaGridCardPaint::favoriteRect(const QRectF &poster)
{
    // The compact size applies here on every layout. For a poster whose right edge is at 160 and
    // whose top is at 0, the square starts at x = 160 - 4 - 36 = 120 and y = 4.
    const double size = favoriteButtonSize(true);
    return QRectF(poster.right() - favoriteInset - size, poster.top() + favoriteInset, size, size);
}

QRectF AppMediaGridCardPaint::badgeRect(const QRectF &poster, QSizeF badgeSize, Qt::LayoutDirection direction)
{
    // A wide badge is narrowed to keep the inset on both sides: in a 100 wide poster, a 120 wide
    // badge becomes 88. Only the width is limited; the height stays as asked.
    const double width = std::min(badgeSize.width(), std::max(0.0, poster.width() - 2 * badgeInset));
    // In that 100 wide poster (left edge at 0), a 40 wide badge sits at x = 6, or at 100 - 6 - 40
    // = 54 when the layout runs right to left.
    const double x = direction == Qt::RightToLeft ? poster.right() - badgeInset - width : poster.left() + badgeInset;
    return QRectF(x, poster.top() + badgeInset, width, badgeSize.height());
}

void AppMediaGridCardPaint::clipToPoster(QPainter &painter, const QRectF &poster)
{
    QPainterPath path;
    path.addRoundedRect(poster, cornerRadius, cornerRadius);
    // Intersecting keeps a clip the caller has already set, so artwork cannot spill past that one
    // either.
    painter.setClipPath(path, Qt::IntersectClip);
}

void AppMediaGridCardPaint::paintHighlight(QPainter &painter, const QRectF &poster)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The glow, then the 2-pixel state border around the poster (outside it, never over the artwork).
    QColor glow = QColor::fromRgba(accentGlow);
    // Goes from the widest, faintest ring to the narrowest, strongest: offsets 4, 3 and 2 from the
    // poster with alpha 0.12, 0.24 and 0.36. The corner radius grows by the same offset, so the
    // rings stay parallel round the corners.
    for (int i = 3; i >= 1; --i) {
        glow.setAlphaF(0.12 * (4 - i));
        painter.setPen(QPen(glow, 2));
        const double d = stateBorder + 2.0 * i;
        painter.drawRoundedRect(poster.adjusted(-d / 2, -d / 2, d / 2, d / 2), cornerRadius + d / 2,
                                cornerRadius + d / 2);
    }
    painter.setPen(QPen(QColor::fromRgba(accentBorder), stateBorder));
    // A pen is centred on its path, so moving the path out by half the pen's width puts the
    // border's inner edge exactly on the poster's edge.
    const double h = stateBorder / 2;
    painter.drawRoundedRect(poster.adjusted(-h, -h, h, h), cornerRadius + h, cornerRadius + h);
    painter.restore();
}

void AppMediaGridCardPaint::paintFavorite(QPainter &painter, const QRectF &rect, bool isFavorite, bool hovered,
                                          const AppThemeTokens &tokens)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered ? lerpColor(tokens.overlay, tokens.controlFill, 0.6) : tokens.overlay);
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    const QColor heart = isFavorite ? QColor::fromRgba(0xFFFF5C8A) : tokens.textPrimary;
    paintKestroIcon(painter, rect, isFavorite ? KestroIcons::favorite : KestroIcons::favoriteBorder, 16, heart);
    painter.restore();
}

// The poster area of the view: the artwork, the favourite surface and the highlight.
class AppMediaGridCard::PosterArea : public QWidget {
public:
    explicit PosterArea(AppMediaGridCard *card) : QWidget(card), _owner(card) {}
    // May be empty; the poster is then filled with the theme's card colour.
    ArtworkPainter artwork;
    bool hoverFavorite = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 3 pixel margin leaves room for the border painted outside the poster.
        // favoriteButtonRect() and resizeEvent() repeat the same inset and must change with it, or
        // the click area and the badge drift away from what is drawn.
        const QRectF poster = QRectF(rect()).adjusted(3, 3, -3, -3);
        // The clip is undone before the overlays, because the highlight lies outside the poster
        // and would be cut away by it.
        painter.save();
        AppMediaGridCardPaint::clipToPoster(painter, poster);
        if (artwork)
            artwork(painter, poster);
        else
            painter.fillRect(poster, AppThemeContext::appTokens(this).cardFill);
        painter.restore();
        if (_owner->hasFavoriteButton())
            AppMediaGridCardPaint::paintFavorite(painter, AppMediaGridCardPaint::favoriteRect(poster),
                                                 _owner->isFavorite(), hoverFavorite,
                                                 AppThemeContext::appTokens(this));
        // Focus shows only while the input modality asks for it, whereas hovering highlights in
        // any case.
        const bool focused = _owner->hasFocus() && InputModalityTracker::instance().showsFocusHighlight();
        if (_owner->_hovered || focused)
            AppMediaGridCardPaint::paintHighlight(painter, poster);
    }

private:
    // Read at each paint, so this area keeps no copy of the favourite, hover or focus state that
    // could go stale.
    AppMediaGridCard *_owner;
};

AppMediaGridCard::AppMediaGridCard(QWidget *parent)
    : QWidget(parent), _card(new KestroPosterCard(this)), _poster(new PosterArea(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    _card->setPoster(_poster);
    _card->setSubtitleColor(AppThemeContext::appTokens(this).textMuted);
    // Taps go to the card, not to the caption's lines.
    _card->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateCompact();
}

void AppMediaGridCard::setTitle(const QString &title)
{
    _card->setTitle(title);
    setAccessibleName(title);
}

void AppMediaGridCard::setSubtitle(const std::optional<QString> &subtitle)
{
    _card->setSubtitle(subtitle);
}

void AppMediaGridCard::setArtwork(ArtworkPainter artwork)
{
    _poster->artwork = std::move(artwork);
    _poster->update();
}

void AppMediaGridCard::setFavorite(bool isFavorite)
{
    _isFavorite = isFavorite;
    _poster->update();
}

// The callback's presence is what makes the button exist: an empty one hides it and turns its
// corner into part of the normal tap area. Toggling does not change the heart by itself; that
// takes a call to setFavorite().
void AppMediaGridCard::setFavoriteToggle(std::function<void()> onToggleFavorite)
{
    _onToggleFavorite = std::move(onToggleFavorite);
    _poster->update();
}

void AppMediaGridCard::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
}

void AppMediaGridCard::setBadge(QWidget *badge)
{
    if (_badge)
        _badge->deleteLater();
    _badge = badge;
    if (badge) {
        badge->setParent(_poster);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Changing the parent hides a widget, so it has to be shown again.
        badge->show();
    }
    // The handler ignores its event, so null is fine here; the call places the new badge without
    // waiting for a real resize.
    resizeEvent(nullptr);
}

QRectF AppMediaGridCard::favoriteButtonRect() const
{
    // An empty rectangle contains no point, so without a button each release inside the card
    // counts as a tap.
    if (!hasFavoriteButton())
        return {};
    const QRectF poster = QRectF(_poster->rect()).adjusted(3, 3, -3, -3);
    return AppMediaGridCardPaint::favoriteRect(poster).translated(_poster->pos());
}

void AppMediaGridCard::resizeEvent(QResizeEvent *)
{
    _card->setGeometry(rect());
    if (_badge) {
        const QRectF poster = QRectF(_poster->rect()).adjusted(3, 3, -3, -3);
        _badge->setGeometry(
            AppMediaGridCardPaint::badgeRect(poster, _badge->sizeHint(), layoutDirection()).toAlignedRect());
    }
}

void AppMediaGridCard::activate()
{
    emit tapped();
    if (_onTap)
        _onTap();
}

void AppMediaGridCard::keyPressEvent(QKeyEvent *event)
{
    if (FocusableActionDetector::isActivationKey(event->key(), event->modifiers())) {
        // Holding the key down activates once. The repeats are still accepted, which keeps them
        // from reaching the parent.
        if (!event->isAutoRepeat())
            activate();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppMediaGridCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the card before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tested before the tap because the button lies inside the card; the early return keeps a
    // toggle from also opening it.
    if (favoriteButtonRect().contains(event->position())) {
        emit favoriteToggled();
        if (_onToggleFavorite)
            _onToggleFavorite();
        return;
    }
    activate();
}

void AppMediaGridCard::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    _poster->update();
    QWidget::enterEvent(event);
}

void AppMediaGridCard::leaveEvent(QEvent *event)
{
    _hovered = false;
    _poster->update();
    QWidget::leaveEvent(event);
}

void AppMediaGridCard::focusInEvent(QFocusEvent *event)
{
    _poster->update();
    QWidget::focusInEvent(event);
}

void AppMediaGridCard::focusOutEvent(QFocusEvent *event)
{
    _poster->update();
    QWidget::focusOutEvent(event);
}

void AppMediaGridCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange)
        updateCompact();
}

void AppMediaGridCard::updateCompact()
{
    _card->setCompact(AppLayout::of(this).compact());
}

} // namespace kestro

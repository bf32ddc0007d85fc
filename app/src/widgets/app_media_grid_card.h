#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_tokens.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace kestro {

class KestroPosterCard;

// The one card of the catalog grids (movies, series, live channels, TMDB titles, versions): the
// artwork in a rounded poster area with an optional favourite button at its top right and an optional
// badge in its top-start corner, the title and subtitle lines under it. In the virtualised grids the
// cell painters draw it through `AppMediaGridCardPaint`; `AppMediaGridCard` is the same card as a view.
struct AppMediaGridCardPaint {
    static constexpr double cornerRadius = 8;
    static constexpr double favoriteInset = 4;
    static constexpr double badgeInset = 6;
    static constexpr double stateBorder = 2;
    static constexpr QRgb accentBorder = 0xFF6D4AFF;
    static constexpr QRgb accentGlow = 0xFFB9A7FF;

    // The favourite button's edge: compact 36, else 44.
    static double favoriteButtonSize(bool compact) { return compact ? 36 : 44; }

    // The poster area of a cell: the cell less the caption height under it.
    static QRectF posterRect(const QRectF &cell, double captionHeight);
    // The favourite surface: 4 from the top and the right of the poster (a compact button).
    static QRectF favoriteRect(const QRectF &poster);
    // The badge's box in the top-start corner.
    static QRectF badgeRect(const QRectF &poster, QSizeF badgeSize, Qt::LayoutDirection direction);

    // The highlighted border and glow around the poster (hovered or focused).
    static void paintHighlight(QPainter &painter, const QRectF &poster);
    // The favourite surface and its heart.
    static void paintFavorite(QPainter &painter, const QRectF &rect, bool isFavorite, bool hovered,
                              const AppThemeTokens &tokens);
    // Clips the painter to the rounded poster area (call inside save/restore, then draw the artwork).
    static void clipToPoster(QPainter &painter, const QRectF &poster);
};

// The card as a view: `artwork` paints the poster area (it is called with the painter clipped to the
// rounded area); a tap anywhere opens the card, a tap on the favourite button only toggles.
class AppMediaGridCard : public QWidget {
    Q_OBJECT
public:
    using ArtworkPainter = std::function<void(QPainter &, const QRectF &)>;

    explicit AppMediaGridCard(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    void setArtwork(ArtworkPainter artwork);
    void setFavorite(bool isFavorite);
    // Without a toggle the card shows no favourite button.
    void setFavoriteToggle(std::function<void()> onToggleFavorite);
    void setOnTap(std::function<void()> onTap);
    // A badge view shown in the poster's top-start corner (taken as a child), or none.
    void setBadge(QWidget *badge);

    bool isFavorite() const { return _isFavorite; }
    bool hasFavoriteButton() const { return bool(_onToggleFavorite); }
    KestroPosterCard *posterCard() const { return _card; }
    // In this card's coordinates.
    QRectF favoriteButtonRect() const;

signals:
    void tapped();
    void favoriteToggled();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class PosterArea;
    void activate();
    void updateCompact();

    KestroPosterCard *_card;
    PosterArea *_poster;
    QWidget *_badge = nullptr;
    std::function<void()> _onTap;
    std::function<void()> _onToggleFavorite;
    bool _isFavorite = false;
    bool _hovered = false;
};

} // namespace kestro

/*
 * Keeps a shelf of channel cards in step with its list, the number of cards shown and the window's
 * size. setShelf() decides the count, applyCount() hands that many channels to the card painter
 * and the same number to the grid, and updateResponsive() then styles the header and sets the
 * gaps. "Show More" raises the count and writes it to page storage, from which restoreCount()
 * takes it back. Clicks return from the grid as cell indexes and are checked against the painter's
 * channels before a callback gets the channel.
 */
#include "features/channels/presentation/channel_grid_shelf.h"

#include "core/theme/app_theme_context.h"
#include "features/channels/presentation/channel_tile_card.h"
#include "buttons/app_button.h"
#include "grid/grid_geometry.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestro {

namespace {

// The expand icon at the start edge of "Show More".
constexpr KestroIcon expandIcon{0xe5cf};

} // namespace

ChannelShelfSliver::ChannelShelfSliver(QWidget *parent) : AppResponsiveMediaSliver(parent)
{
    setAspectRatio(1.0);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ChannelShelfSliver::setCardPainter(std::shared_ptr<ChannelTileCardPainter> painter)
{
    // Copied before the move below empties `painter`: the grid draws with the same object that
    // mouseReleaseEvent() asks for the favourite rectangle.
    _cards = painter;
    setCellPainter(std::move(painter));
}

void ChannelShelfSliver::repaintCell(int index)
{
    // An index past the present count, as after the list shrank, is ignored. Otherwise 8 px around
    // the cell are repainted with it: a cell of 100 by 100 px updates 116 by 116.
    if (index >= 0 && index < itemCount())
        update(visualRect(index).toAlignedRect().adjusted(-8, -8, 8, 8));
}

void ChannelShelfSliver::mouseReleaseEvent(QMouseEvent *event)
{
    // The favourite rectangle is tested before the base class gets the release, and returning
    // early keeps the base class from handling the same click.
    if (event->button() == Qt::LeftButton && _cards) {
        const int index = indexAt(event->position().toPoint());
        if (index >= 0 && _cards->favoriteRect(visualRect(index)).contains(event->position())) {
            emit favoriteActivated(index);
            event->accept();
            return;
        }
    }
    AppResponsiveMediaSliver::mouseReleaseEvent(event);
}

ChannelGridShelf::ChannelGridShelf(QWidget *parent, TimerScheduler *timers, NetworkImageLoader *loader)
    : QWidget(parent), _column(new QVBoxLayout(this)), _title(new QLabel(this)), _subtitle(new QLabel(this)),
      _grid(new ChannelShelfSliver(this)), _showMore(new AppButton(QString(), AppButtonVariant::primary, {}, this)),
      _watch(new WindowResizeWatch(this, [this] { updateResponsive(); }))
{
    setObjectName(QStringLiteral("channel-grid-shelf"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    for (QLabel *label : {_title, _subtitle}) {
        label->setTextFormat(Qt::PlainText);
        _column->addWidget(label);
    }
    _title->setObjectName(QStringLiteral("shelf-title"));
    _subtitle->setObjectName(QStringLiteral("shelf-subtitle"));
    _column->addWidget(_grid);
    _column->addWidget(_showMore, 0, Qt::AlignLeading);
    _showMore->setObjectName(QStringLiteral("show-more-channels"));
    _showMore->setIcon(expandIcon);
    _showMore->setOnPressed([this] { showMore(); });

    // The callback holds a guarded pointer, so a repaint asked for after the grid is gone does
    // nothing.
    QPointer<ChannelShelfSliver> grid(_grid);
    _cards = std::make_shared<ChannelTileCardPainter>(
        _grid, [grid](int index) {
            if (grid)
                grid->repaintCell(index);
        },
        timers, loader);
    // The painter gets a function instead of the labels themselves, which is why
    // setProgramLabels() only has to swap them and repaint.
    _cards->setSubtitles([this](const Channel &channel) { return subtitleFor(channel); });
    _grid->setCardPainter(_cards);
    connect(_grid, &KestroMediaSliver::activated, this, [this](int index) {
        if (index >= 0 && index < _cards->channels().size() && _onOpen)
            _onOpen(_cards->channels()[index]);
    });
    connect(_grid, &ChannelShelfSliver::favoriteActivated, this, [this](int index) {
        if (index >= 0 && index < _cards->channels().size() && _onToggleFavorite)
            _onToggleFavorite(_cards->channels()[index]);
    });
    updateResponsive();
}

ChannelGridShelf::~ChannelGridShelf() = default;

QString ChannelGridShelf::countKey(const QString &title)
{
    // The title alone tells shelves apart, so two shelves of the same title in one page storage
    // share a count.
    return PageStorage::key({QStringLiteral("channel-shelf-count"), title});
}

void ChannelGridShelf::setShelf(const ChannelShelf &shelf)
{
    // Worked out before _shelf is overwritten, because it compares the old list with the new one.
    const bool keep = _hasShelf && ChannelShelfPaging::keepsCount(_shelf.title, _shelf.channels, shelf.title,
                                                                  shelf.channels);
    const bool first = !_hasShelf;
    _hasShelf = true;
    _shelf = shelf;
    _title->setText(shelf.title);
    _subtitle->setText(shelf.subtitle);
    if (!keep)
        _visibleCount = ChannelShelfPaging::initialCount(int(shelf.channels.size()));
    // A later list does not read the stored count here. _hasShelf is already set by now, as
    // restoreCount() returns at once without it.
    if (first)
        restoreCount();
    applyCount();
}

void ChannelGridShelf::setProgramLabels(std::shared_ptr<const ProgramLabels> labels, const QString &fallback)
{
    // Labels are compared by pointer, not by content, so changed labels must arrive as a new
    // object to be noticed.
    if (labels == _labels && fallback == _fallback)
        return;
    _labels = std::move(labels);
    _fallback = fallback;
    _grid->update();
}

void ChannelGridShelf::setFavoriteIds(const QSet<QString> &ids)
{
    _cards->setFavoriteIds(ids);
    _grid->update();
}

void ChannelGridShelf::setHeaders(const PlaybackHeaders &headers)
{
    _cards->setHeaders(headers);
    _grid->update();
}

QString ChannelGridShelf::subtitleFor(const Channel &channel) const
{
    if (_labels)
        if (const auto label = _labels->value(channel.id))
            return *label;
    return _fallback;
}

void ChannelGridShelf::showMore()
{
    const int total = int(_shelf.channels.size());
    if (_visibleCount >= total)
        return;
    _visibleCount = ChannelShelfPaging::showMore(_visibleCount, total);
    // Only a press on the button writes the count. Without page storage it lasts as long as this
    // widget.
    if (auto *storage = PageStorage::of(this))
        storage->write(countKey(_shelf.title), _visibleCount);
    applyCount();
}

void ChannelGridShelf::restoreCount()
{
    auto *storage = PageStorage::of(this);
    if (!storage || !_hasShelf)
        return;
    const QVariant stored = storage->read(countKey(_shelf.title));
    bool ok = false;
    const int k = stored.toInt(&ok);
    // With nothing stored the variant is invalid, and a value that is no number leaves `ok` false;
    // both leave the count as it is.
    if (stored.isValid() && ok) {
        const int restored = ChannelShelfPaging::restored(_visibleCount, k, int(_shelf.channels.size()));
        if (restored != _visibleCount) {
            _visibleCount = restored;
            applyCount();
        }
    }
}

void ChannelGridShelf::applyCount()
{
    // With 200 channels and a count of 72, the painter gets the first 72 and the button stays; at
    // 200 the list goes over whole and the button hides. The painter is filled before the grid
    // learns its count, so each cell has a channel.
    _cards->setChannels(_visibleCount == _shelf.channels.size() ? _shelf.channels
                                                                : _shelf.channels.mid(0, _visibleCount));
    _grid->setItemCount(_visibleCount);
    _grid->update();
    _showMore->setVisible(_visibleCount < _shelf.channels.size());
    updateResponsive();
}

void ChannelGridShelf::updateResponsive()
{
    // The window's size, not the shelf's own, picks the layout: 1280 by 560 shows the smaller
    // title without the subtitle, and 800 wide shows neither.
    const QSizeF window = KestroGridGeometry::windowSizeOf(this);
    const bool shortWindow = window.height() < 600;
    const bool narrow = window.width() < 900;
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // Both lines start at the layout's start edge, whatever the script of their text.
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    _title->setAlignment(start);
    _subtitle->setAlignment(start);
    _title->setVisible(!narrow);
    _subtitle->setVisible(!narrow && !shortWindow);
    _title->setFont((shortWindow ? text.titleMedium : text.headlineSmall).withWeight(800).font());
    _subtitle->setFont(text.bodyMedium.font());
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.textPrimary);
    _title->setPalette(titlePalette);
    QPalette subPalette = _subtitle->palette();
    subPalette.setColor(QPalette::WindowText, tokens.textMuted);
    _subtitle->setPalette(subPalette);
    _showMore->setLabel(AppLocalizations::of(this).text(AppText::showMore));
    _showMore->updateGeometry();
    _cards->setCaptionHeight(KestroGridGeometry::captionHeight(this));
    // Header: title, 4 px, subtitle, then 6 (short) or 12 px; "Show More" 8 (short) or 16 px below.
    _column->setContentsMargins(0, 0, 0, 0);
    const int afterHeader = narrow ? 0 : (shortWindow ? 6 : 12);
    // isVisibleTo() answers for the subtitle even while the shelf itself is not on screen yet.
    _title->setContentsMargins(0, 0, 0, _subtitle->isVisibleTo(this) ? 4 : afterHeader);
    _subtitle->setContentsMargins(0, 0, 0, afterHeader);
    _showMore->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The constructor adds four items. The spacer goes in once, between the grid and the button,
    // making five, so later calls only resize it.
    if (_column->count() == 4)
        _column->insertSpacing(3, 0);
    if (auto *spacer = _column->itemAt(3)->spacerItem())
        spacer->changeSize(0, _showMore->isVisibleTo(this) ? (shortWindow ? 8 : 16) : 0);
    // A layout does not notice changeSize() on its spacer until it is invalidated.
    _column->invalidate();
}

int ChannelGridShelf::heightForWidth(int width) const
{
    return _column->totalHeightForWidth(width);
}

void ChannelGridShelf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The shelf may have been made before it joined its window, so the watch, the stored count and
    // the sizes are taken again now.
    _watch->rewatch();
    restoreCount();
    updateResponsive();
}

void ChannelGridShelf::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // Dropped first, so that no picture made with the old font, language or direction is used
        // again.
        _cards->clearPictures();
        updateResponsive();
    }
}

} // namespace kestro

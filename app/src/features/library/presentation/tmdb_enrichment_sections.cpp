#include "features/library/presentation/tmdb_enrichment_sections.h"

#include "features/library/application/library_providers.h"
#include "services/service_providers.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/lazy_consumer_binding.h"
#include "dialogs/app_modal.h"
#include "features/library/application/media_artwork_rules.h"
#include "features/library/application/tmdb_suggestions.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/library/presentation/artwork_chain.h"
#include "features/library/presentation/library_icons.h"
#include "features/library/presentation/media_artwork.h"
#include "features/library/presentation/media_card.h"
#include "focus/hover_lift.h"
#include "grid/catalog_grid.h"
#include "grid/grid_cell_painter.h"
#include "grid/grid_geometry.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "library/actor_works_dialog.h"
#include "notifications/app_snack_bar.h"
#include "ports/timer_scheduler.h"
#include "state/consumer_binding.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

Q_LOGGING_CATEGORY(lcEnrichment, "kestro.library.enrichment")

namespace {

constexpr auto kSectionMarqueeDelay = std::chrono::seconds(3);
constexpr auto kSectionMarqueeCycle = std::chrono::seconds(6);

bool compactWindow(const QWidget *context)
{
    return AppLayout::of(context).compact();
}

TimerScheduler *timersOf(const QWidget *context)
{
    if (ProviderContainer *container = ProviderContainer::of(context))
        return container->read(appEnvironmentProvider)->timers;
    return &QtTimerScheduler::instance();
}

// Drops a view that a rebuild no longer shows.
template <typename T>
void discard(QPointer<T> &view)
{
    if (view)
        view->deleteLater();
    view = nullptr;
}

double textScale(const QWidget *context)
{
    return KestroGridGeometry::textScaleOf(context);
}

// The photo of a cast card: the profile fitted at full width, or a person mark on the chip fill.
class CastPhoto : public QWidget {
public:
    CastPhoto(const TmdbPerson &person, double height, QWidget *parent = nullptr)
        : QWidget(parent), _chain(new ArtworkChain(nullptr, this))
    {
        setObjectName(QStringLiteral("cast-photo"));
        setFixedHeight(int(height));
        connect(_chain, &ArtworkChain::changed, this, [this] { update(); });
        _chain->setAddresses(MediaArtworkRules::clean(person.profileUrl), int(std::lround(216 * devicePixelRatioF())));
    }
    const ArtworkChain *chain() const { return _chain; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        if (_chain->phase() == ArtworkChain::Phase::Shown) {
            // Fitted inside the box at full width.
            const QImage &image = _chain->image();
            const QSizeF size = image.deviceIndependentSize();
            const double scale = std::min(width() / size.width(), height() / size.height());
            const QSizeF drawn = size * scale;
            painter.fillRect(rect(), tokens.controlFill);
            painter.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn),
                              image);
            return;
        }
        painter.fillRect(rect(), tokens.controlFill);
        const QRectF circle(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.accent, 0.35));
        painter.drawEllipse(circle);
        paintKestroIcon(painter, circle, LibraryIcons::person, 34, tokens.textMuted);
    }

private:
    ArtworkChain *_chain;
};

AppMarqueeText *marquee(const QString &text, const AppTextStyle &style, double height)
{
    auto *line = new AppMarqueeText(text);
    line->setTextStyle(style);
    line->setStartDelay(kSectionMarqueeDelay);
    line->setMinimumCycle(kSectionMarqueeCycle);
    line->setFixedHeight(int(std::ceil(height)));
    return line;
}

} // namespace

// ---- rail cards

RailCardView::RailCardView(std::shared_ptr<KestroGridCellPainter> painter, int index, QWidget *parent)
    : QWidget(parent), _painter(std::move(painter)), _index(index)
{
    setObjectName(QStringLiteral("rail-card"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void RailCardView::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RailCardView::activate()
{
    if (_onTap) {
        const auto tap = _onTap;
        tap();
    }
}

void RailCardView::paintEvent(QPaintEvent *)
{
    if (!_painter)
        return;
    QPainter painter(this);
    KestroGridCell cell;
    cell.index = _index;
    cell.rect = QRectF(rect());
    cell.direction = layoutDirection();
    cell.hovered = _hovered;
    cell.focusHighlight = hasFocus();
    _painter->paintCell(painter, cell);
}

void RailCardView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        activate();
}

void RailCardView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space ||
        event->key() == Qt::Key_Select) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RailCardView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void RailCardView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void RailCardView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void RailCardView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- rail

HorizontalRail::HorizontalRail(double height, double spacing, QWidget *parent)
    : QWidget(parent), _scroll(new QScrollArea(this)), _row(new QWidget), _layout(new QHBoxLayout(_row)), _height(height)
{
    setObjectName(QStringLiteral("horizontal-rail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _row->setAutoFillBackground(false);
    _layout->setContentsMargins(0, 0, 0, 12);
    _layout->setSpacing(int(spacing));
    _layout->setSizeConstraint(QLayout::SetFixedSize);
    _scroll->setWidget(_row);
    setRailHeight(height);
}

void HorizontalRail::setRailHeight(double height)
{
    _height = height;
    setFixedHeight(int(std::ceil(height + 12 + _scroll->horizontalScrollBar()->sizeHint().height())));
}

void HorizontalRail::setItems(const QList<QWidget *> &items)
{
    for (QWidget *old : std::as_const(_items))
        old->deleteLater();
    _items = items;
    for (QWidget *item : items) {
        item->setFixedHeight(int(std::ceil(_height)));
        _layout->addWidget(item);
    }
}

// ---- shell

EnrichmentShell::EnrichmentShell(const QString &title, const QString &hint, QWidget *child, QWidget *parent)
    : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("enrichment-shell"));
    const bool compact = compactWindow(parent ? parent : this);
    const int inset = compact ? 8 : 12;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    const AppTextTheme text = AppThemeContext::textTheme(parent ? parent : this);
    _title = new KestroLabel(title);
    _title->setObjectName(QStringLiteral("enrichment-title"));
    _title->setTextStyle(text.titleMedium.withWeight(700).withSize(compact ? 12 : 16));
    heading->addWidget(_title);
    if (!hint.isEmpty()) {
        auto *hintText = new KestroLabel(QStringLiteral("(") + hint + QStringLiteral(")"));
        hintText->setObjectName(QStringLiteral("enrichment-hint"));
        hintText->setTextStyle(text.labelSmall.withSize(11).withColor(QColor::fromRgba(0xFFB9A7FF)));
        heading->addWidget(hintText, 0, Qt::AlignVCenter);
    }
    heading->addStretch(1);
    column->addLayout(heading);
    column->addSpacing(6);
    if (child)
        column->addWidget(child);
}

QString EnrichmentShell::title() const
{
    return _title->text();
}

void EnrichmentShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    painter.setPen(QPen(QColor(255, 255, 255, 13), 1));
    painter.setBrush(tokens.cardFill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- cast

CastSection::CastSection(QList<TmdbPerson> cast, bool compact, QWidget *parent)
    : QWidget(parent), _cast(std::move(cast)), _compact(compact)
{
    setObjectName(QStringLiteral("cast-section"));
    const double scale = textScale(parent ? parent : this);
    const double nameHeight = (compact ? 14 : 18) * scale;
    const double characterHeight = 15 * scale;
    _rail = new HorizontalRail(photoHeight(compact) + scale * 36 + 18, 12);
    const AppTextTheme text = AppThemeContext::textTheme(parent ? parent : this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(parent ? parent : this);
    QList<QWidget *> cards;
    for (int i = 0; i < _cast.size(); ++i) {
        const TmdbPerson &person = _cast[i];
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("cast-card"));
        body->setFixedWidth(int(cardWidth(compact)));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new CastPhoto(person, photoHeight(compact)));
        column->addSpacing(6);
        column->addWidget(marquee(person.name, text.labelLarge.withWeight(600).withSize(compact ? 11 : 14), nameHeight));
        if (person.character && !person.character->isEmpty())
            column->addWidget(marquee(*person.character, text.labelSmall.withColor(tokens.textMuted), characterHeight));
        column->addStretch(1);
        const QPointer<CastSection> self(this);
        cards.push_back(new HoverLift(body, [self, i] {
            if (self)
                self->openPerson(i);
        }, 10));
    }
    _rail->setItems(cards);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new EnrichmentShell(appText(parent ? parent : this, AppText::topCast),
                                          actorWorksHint(parent ? parent : this), _rail, this));
}

void CastSection::openPerson(int index)
{
    if (_worksOpen || index < 0 || index >= _cast.size())
        return;
    _worksOpen = true;
    detach(runWorks(this, _cast[index]), lcEnrichment, "loading an actor's works");
}

QCoro::Task<void> CastSection::runWorks(QPointer<CastSection> self, TmdbPerson person)
{
    ProviderContainer *found = self ? ProviderContainer::of(self) : nullptr;
    const QPointer<ProviderContainer> container(found);
    if (!container) {
        if (self)
            self->_worksOpen = false;
        co_return;
    }
    // What the library has of each work, filled by the availability step of this opening.
    auto table = std::make_shared<QHash<QString, QList<MediaItem>>>();
    ActorWorksDialog::Suppliers suppliers;
    suppliers.loadWorks = [container, person]() -> QCoro::Task<QList<TmdbContent>> {
        if (!container)
            throw std::runtime_error("the window is gone");
        const std::shared_ptr<TmdbEnrichmentRepository> repository = container->read(tmdbEnrichmentRepositoryProvider);
        auto loading = repository->personWorks(person.id);
        co_return co_await std::move(loading);
    };
    suppliers.loadAvailability = [container, table](QList<TmdbContent> works) -> QCoro::Task<std::optional<QSet<QString>>> {
        auto catalog = loadSuggestionCatalog(container, works);
        const QList<MediaItem> library = co_await std::move(catalog);
        auto matching = resolveWorkItems(library, works);
        *table = co_await std::move(matching);
        QSet<QString> keys;
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            if (!it.value().isEmpty())
                keys.insert(it.key());
        co_return keys;
    };
    suppliers.cardPainter = [](KestroCatalogGrid *grid) -> std::shared_ptr<KestroGridCellPainter> {
        const QPointer<KestroCatalogGrid> guard(grid);
        auto painter = std::make_shared<TmdbMediaCardPainter>(grid, [guard](int index) {
            if (guard)
                guard->updateCell(index);
        });
        painter->setCaptionHeight(KestroGridGeometry::captionHeight(grid));
        return painter;
    };
    suppliers.updateCards = [](KestroGridCellPainter &painter, const QList<ActorWorkCard> &cards) {
        QList<TmdbCardEntry> entries;
        for (const ActorWorkCard &card : cards)
            entries.push_back({card.content, card.available.value_or(false), false});
        static_cast<TmdbMediaCardPainter &>(painter).setEntries(entries);
    };
    suppliers.gridWidth = [](const QWidget *context) { return KestroGridGeometry::desktopBrowserWidth(context); };
    suppliers.modalBuilder = [person](QWidget *context, QWidget *body) -> QWidget * {
        AppModalOptions options;
        options.title = person.name;
        options.icon = LibraryIcons::personOutline;
        options.body = body;
        options.maxWidth = 1120;
        options.maxHeight = 640;
        options.scrollable = false;
        options.expand = true;
        options.showClose = true;
        body->setMinimumHeight(int(KestroGridGeometry::windowSizeOf(context).height() * 0.6));
        return AppModal::create(context, options);
    };
    suppliers.onSelect = [self, table](TmdbContent work) -> QCoro::Task<void> {
        try {
            if (!self)
                co_return;
            const QList<MediaItem> items = table->value(tmdbWorkKey(work));
            if (items.isEmpty()) {
                const QPointer<QWidget> where(self);
                RouteBuilder builder = [where, work]() -> QWidget * {
                    AppModalOptions options;
                    options.title = work.title;
                    options.body = new KestroLabel(appText(where, AppText::nothingMatched));
                    options.maxWidth = 800;
                    options.maxHeight = 640;
                    options.scrollable = true;
                    options.showClose = true;
                    return AppModal::create(where, options);
                };
                auto shown = AppModal::show(self, std::move(builder));
                co_await std::move(shown);
                co_return;
            }
            auto opening = openSuggestion(self, work, items, true);
            co_await std::move(opening);
        } catch (const std::exception &error) {
            qCWarning(lcEnrichment) << "opening an actor's work failed:" << error.what();
            if (self)
                showAppSnackBar(self, appText(self, AppText::sourceLibraryUnavailable));
        }
    };
    const QPointer<QWidget> where(self.data());
    RouteBuilder builder = [where, suppliers]() -> QWidget * { return ActorWorksDialog::create(where, suppliers); };
    try {
        auto shown = AppModal::show(self, std::move(builder));
        co_await std::move(shown);
    } catch (...) {
    }
    if (self)
        self->_worksOpen = false;
}

// ---- suggestions

SuggestionSection::SuggestionSection(const QString &title, QList<TmdbContent> items, QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _itemsKey(suggestionItemsKey(_items))
{
    setObjectName(QStringLiteral("suggestion-section"));
    _rail = new HorizontalRail(100, 14);
    const QPointer<HorizontalRail> rail(_rail);
    _painter = std::make_shared<TmdbMediaCardPainter>(this, [rail](int index) {
        if (rail && index >= 0 && index < rail->items().size())
            rail->items()[index]->update();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new EnrichmentShell(title, {}, _rail, this));
    relayout();
    rebuildCards();
    scheduleResolve();
}

void SuggestionSection::setItems(const QList<TmdbContent> &items)
{
    const QString key = suggestionItemsKey(items);
    if (key == _itemsKey)
        return;
    _items = items;
    _itemsKey = key;
    _matches.clear();
    _checking = true;
    rebuildCards();
    scheduleResolve();
}

void SuggestionSection::scheduleResolve()
{
    const int serial = ++_serial;
    const QPointer<SuggestionSection> self(this);
    // After the frame that shows the section, then the delay.
    QTimer::singleShot(0, this, [self, serial] {
        if (!self || self->_serial != serial)
            return;
        self->_timer = timersOf(self)->start(resolveDelay, [self, serial] {
            if (self && self->_serial == serial)
                detach(runResolve(self, serial), lcEnrichment, "resolving the suggestions");
        });
    });
}

QCoro::Task<void> SuggestionSection::runResolve(QPointer<SuggestionSection> self, int serial)
{
    try {
        ProviderContainer *container = ProviderContainer::of(self);
        if (!container)
            co_return;
        const QList<TmdbContent> items = self->_items;
        auto catalog = loadSuggestionCatalog(container, items);
        const QList<MediaItem> library = co_await std::move(catalog);
        if (!self || self->_serial != serial)
            co_return;
        auto resolving = resolveSuggestionItems(library, items);
        const TmdbMatches matches = co_await std::move(resolving);
        if (!self || self->_serial != serial)
            co_return;
        self->_matches = matches;
        self->_checking = false;
        self->rebuildCards();
    } catch (const std::exception &error) {
        // The section stays in its checking state; its cards stay inert.
        qCWarning(lcEnrichment) << "matching suggestions failed:" << error.what();
    } catch (...) {
    }
}

void SuggestionSection::rebuildCards()
{
    QList<TmdbCardEntry> entries;
    for (const TmdbContent &item : std::as_const(_items))
        entries.push_back({item, !_matches.value(item.id).isEmpty(), _checking});
    _painter->setEntries(entries);
    const KestroGridGeometry geometry = KestroGridGeometry::of(this);
    const double cardWidth = geometry.browserCardWidth(KestroGridGeometry::desktopBrowserWidth(this));
    QList<QWidget *> cards;
    for (int i = 0; i < entries.size(); ++i) {
        auto *card = new RailCardView(_painter, i);
        card->setObjectName(QStringLiteral("suggestion-card"));
        card->setFixedWidth(int(cardWidth));
        if (!_checking && entries[i].available) {
            const QPointer<SuggestionSection> self(this);
            card->setOnTap([self, i] {
                if (self)
                    self->openSuggestion(i);
            });
        }
        cards.push_back(card);
    }
    _rail->setItems(cards);
}

void SuggestionSection::openSuggestion(int index)
{
    if (_checking || index < 0 || index >= _items.size())
        return;
    const QList<MediaItem> items = _matches.value(_items[index].id);
    if (items.isEmpty())
        return;
    kestro::openSuggestion(this, _items[index], items, false);
}

void SuggestionSection::relayout()
{
    const KestroGridGeometry geometry = KestroGridGeometry::of(this);
    const QSizeF window = KestroGridGeometry::windowSizeOf(this);
    const double cardWidth = geometry.browserCardWidth(KestroGridGeometry::desktopBrowserWidth(this));
    const double aspect = KestroGridGeometry::catalogCardAspect(window);
    _painter->setCaptionHeight(geometry.captionHeight());
    _rail->setRailHeight(cardWidth / aspect + geometry.captionHeight() + 12);
    for (QWidget *card : _rail->items()) {
        card->setFixedWidth(int(cardWidth));
        card->setFixedHeight(int(std::ceil(cardWidth / aspect + geometry.captionHeight() + 12)));
    }
}

void SuggestionSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SuggestionSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        relayout();
}

// ---- the sections

TmdbEnrichmentSections::TmdbEnrichmentSections(MediaItem item, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    setObjectName(QStringLiteral("tmdb-enrichment-sections"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(12);
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &b) { build(b); });
    _binding->bind();
    const QPointer<TmdbEnrichmentSections> self(this);
    // After the first frame, then a short delay, so the page's first frame never waits on TMDB.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_timer = timersOf(self)->start(startDelay, [self] {
            if (!self)
                return;
            self->_ready = true;
            if (ConsumerBinding *binding = self->_binding->binding())
                binding->markNeedsRefresh();
        });
    });
}

TmdbEnrichmentSections::~TmdbEnrichmentSections() = default;

bool TmdbEnrichmentSections::sideBySide() const
{
    return KestroGridGeometry::windowSizeOf(this).width() >= sideBySideMinimumWidth && _cast && _suggestions;
}

void TmdbEnrichmentSections::showState(const QString &text, bool progress)
{
    discard(_cast);
    discard(_suggestions);
    discard(_stateShell);
    QWidget *child = nullptr;
    if (progress) {
        auto *bar = new QProgressBar;
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        child = bar;
    } else {
        auto *label = new KestroLabel(text);
        label->setObjectName(QStringLiteral("enrichment-message"));
        label->setMaxLines(3);
        child = label;
    }
    _stateShell = new EnrichmentShell(appText(this, AppText::enhancedInfo), {}, child, this);
    _layout->addWidget(_stateShell);
    setVisible(true);
}

void TmdbEnrichmentSections::build(ConsumerBinding &b)
{
    if (!_ready) {
        setVisible(false);
        return;
    }
    const AsyncValue<TmdbEnrichment> enrichment = b.watch(tmdbEnrichmentProvider(_item));
    if (enrichment.isLoading() && !enrichment.hasValue()) {
        showState({}, true);
        return;
    }
    if (enrichment.hasError() && !enrichment.hasValue()) {
        showState(appText(this, AppText::additionalDetailsAreUnavailableRightNow), false);
        return;
    }
    const TmdbEnrichment value = enrichment.valueOr({});
    if (!value.matched) {
        showState(appText(this, AppText::noConfidentCatalogMatchWasFound), false);
        return;
    }
    discard(_stateShell);
    const bool compact = compactWindow(this);
    if (!value.cast.isEmpty()) {
        if (!_cast || _cast->cast().size() != value.cast.size()) {
            discard(_cast);
            _cast = new CastSection(value.cast, compact, this);
        }
    } else {
        discard(_cast);
    }
    const QList<TmdbContent> suggestions = enrichmentSuggestions(value);
    if (!suggestions.isEmpty()) {
        if (_suggestions)
            _suggestions->setItems(suggestions);
        else
            _suggestions = new SuggestionSection(appText(this, AppText::youMayAlsoLike), suggestions, this);
    } else {
        discard(_suggestions);
    }
    setVisible(_cast || _suggestions);
    arrange();
}

void TmdbEnrichmentSections::arrange()
{
    const bool wide = sideBySide();
    _layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    while (_layout->count() > 0)
        delete _layout->takeAt(0);
    if (_cast)
        _layout->addWidget(_cast, 1, wide ? Qt::AlignTop : Qt::Alignment());
    if (_suggestions)
        _layout->addWidget(_suggestions, 1, wide ? Qt::AlignTop : Qt::Alignment());
}

void TmdbEnrichmentSections::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = sideBySide();
    if ((_layout->direction() == QBoxLayout::LeftToRight) != wide)
        arrange();
}

} // namespace kestro

/*
 * Shows an actor's works in a grid and opens the one picked. load() fetches the works and then
 * which of them are available, and refreshView() shows the page for the current phase: spinner,
 * retry button, empty mark or cards. Picking a card goes through select(), which locks the cards
 * until runSelect() is done. Both coroutines hold the dialog by QPointer and check it after
 * waiting, since it may be gone by then; a serial number also drops the results of a load that a
 * newer one has replaced.
 */
#include "library/actor_works_dialog.h"

#include "buttons/app_icon_button.h"
#include "core/theme/app_theme_context.h"
#include "features/library/domain/media_item.h"
#include "grid/catalog_grid.h"
#include "grid/grid_cell_painter.h"
#include "grid/grid_geometry.h"
#include "kit/kestro_icon_view.h"
#include "kit/kit_text.h"
#include "notifications/app_snack_bar.h"
#include "player/player_buttons.h"
#include "core/async/detach.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(actorWorksLog, "kestro.library.works")

constexpr KestroIcon kRefreshIcon{0xe5d5};
constexpr KestroIcon kFilmIcon{0xe54d};

// The box takes ownership of child but has no parent itself: the caller must put it into a layout
// or give it one.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

QString actorWorksHint(const QWidget *context)
{
    return kitText(context, QStringLiteral("Select actor for titles"), QStringLiteral("Touchez un acteur : ses titres"),
                   QStringLiteral("Toca un actor para ver sus títulos"),
                   QStringLiteral("اضغط على ممثل لعرض أعماله"));
}

// Type and id together, because TMDB numbers movies and series separately and one id can exist in
// both. The keys from loadAvailability must have this same form, as canSelect() looks works up by
// it.
QString actorWorkKey(const TmdbContent &work)
{
    return mediaItemTypeText(work.type) + QLatin1Char(':') + QString::number(work.id);
}

ActorWorksDialog::ActorWorksDialog(Suppliers suppliers, QWidget *parent) : QWidget(parent), _suppliers(std::move(suppliers))
{
    setObjectName(QStringLiteral("actor-works"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new QProgressBar;
    _bar->setObjectName(QStringLiteral("actor-works-opening"));
    // An empty range makes the bar a moving busy indicator, as opening a work reports no progress.
    _bar->setRange(0, 0);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(2);
    _bar->setVisible(false);
    column->addWidget(_bar);

    auto *views = new QWidget;
    _stack = new QStackedLayout(views);
    _spinner = centred(new PlayerBusySpinner(32, AppThemeContext::appTokens(parent ? parent : this).accent));
    _stack->addWidget(_spinner);
    auto *retryButton = new AppIconButton({kRefreshIcon, [this] { retry(); },
                                           kitText(parent ? parent : this, QStringLiteral("Retry"),
                                                   QStringLiteral("Réessayer"), QStringLiteral("Reintentar"),
                                                   QStringLiteral("إعادة المحاولة"))});
    retryButton->setObjectName(QStringLiteral("actor-works-retry"));
    _retry = centred(retryButton);
    _stack->addWidget(_retry);
    _empty = new KestroIconView(kFilmIcon, 42, AppThemeContext::appTokens(parent ? parent : this).textMuted);
    _empty->setObjectName(QStringLiteral("actor-works-empty"));
    _stack->addWidget(centred(_empty));
    _grid = new KestroCatalogGrid;
    _grid->setObjectName(QStringLiteral("actor-works-grid"));
    _stack->addWidget(_grid);
    column->addWidget(views, 1);

    if (_suppliers.cardPainter)
        _painter = _suppliers.cardPainter(_grid);
    _grid->setCellPainter(_painter);
    connect(_grid, &KestroGridView::activated, this, [this](int index) {
        // The grid can still hold its old item count after load() has emptied _works, so the index
        // is checked against the list itself.
        if (index >= 0 && index < _works.size())
            select(_works[index]);
    });
    // Last, because it calls refreshView(), which uses the bar, the pages and the grid made above.
    load();
}

ActorWorksDialog::~ActorWorksDialog() = default;

QWidget *ActorWorksDialog::create(QWidget *context, Suppliers suppliers)
{
    // Copied out before suppliers is moved into the dialog; after the move it could no longer be
    // relied on.
    auto modalBuilder = suppliers.modalBuilder;
    auto *body = new ActorWorksDialog(std::move(suppliers), context ? context->window() : nullptr);
    return modalBuilder ? modalBuilder(context, body) : body;
}

// No set of keys means that availability is unknown, and then every work can be picked; an empty
// set means that none can. While a work is opening, all are refused.
bool ActorWorksDialog::canSelect(const TmdbContent &work) const
{
    if (_opening)
        return false;
    if (!_availableKeys)
        return true;
    return _availableKeys->contains(actorWorkKey(work));
}

void ActorWorksDialog::load()
{
    // Makes earlier loads stale: if load 1 is still waiting when this becomes 2, it finds 1 != 2
    // on waking and stops without touching the view.
    const int serial = ++_serial;
    _phase = Phase::Loading;
    _works.clear();
    _availableKeys.reset();
    refreshView();
    const QPointer<ActorWorksDialog> self(this);
    detach(runLoad(self, serial), actorWorksLog, "loading an actor's works");
}

void ActorWorksDialog::retry()
{
    load();
}

QCoro::Task<void> ActorWorksDialog::runLoad(QPointer<ActorWorksDialog> self, int serial)
{
    try {
        // A missing loader is thrown into the catch below, so it ends on the retry page like a
        // failed load.
        if (!self || !self->_suppliers.loadWorks)
            throw std::runtime_error("nothing loads the works");
        auto loadingWorks = self->_suppliers.loadWorks();
        const QList<TmdbContent> works = co_await std::move(loadingWorks);
        if (!self || self->_serial != serial)
            co_return;
        std::optional<QSet<QString>> available;
        if (self->_suppliers.loadAvailability) {
            auto loadingAvailability = self->_suppliers.loadAvailability(works);
            available = co_await std::move(loadingAvailability);
        }
        if (!self || self->_serial != serial)
            co_return;
        // Stored only once both answers are in, so no card appears before its availability is
        // known. If the availability lookup fails, the whole load counts as failed.
        self->_works = works;
        self->_availableKeys = available;
        self->_phase = Phase::Loaded;
        self->refreshView();
    } catch (...) {
        if (self && self->_serial == serial) {
            self->_phase = Phase::Failed;
            self->refreshView();
        }
    }
}

void ActorWorksDialog::select(const TmdbContent &work)
{
    if (!canSelect(work))
        return;
    // Named locals: the coroutine copies its arguments, and the caller's reference may be one of the
    // works that a refresh replaces.
    const QPointer<ActorWorksDialog> self(this);
    const TmdbContent chosen = work;
    // Set before the coroutine starts: it blocks a second pick, and runSelect() may finish at once
    // and clear it again.
    _opening = true;
    refreshView();
    detach(runSelect(self, chosen), actorWorksLog, "opening a work");
}

QCoro::Task<void> ActorWorksDialog::runSelect(QPointer<ActorWorksDialog> self, TmdbContent work)
{
    bool failed = false;
    try {
        if (self && self->_suppliers.onSelect) {
            auto opening = self->_suppliers.onSelect(work);
            co_await std::move(opening);
        }
    } catch (...) {
        failed = true;
    }
    // A dialog closed meanwhile leaves nothing behind.
    if (!self)
        co_return;
    // A hidden dialog shows no message, but its cards are unlocked below all the same, after
    // success as after failure.
    if (failed && self->isVisible())
        showAppSnackBar(self, kitText(self, QStringLiteral("Unable to open this title. Please try again."),
                                      QStringLiteral("Impossible d'ouvrir ce titre. Veuillez réessayer."),
                                      QStringLiteral("No se pudo abrir este título. Inténtalo de nuevo."),
                                      QStringLiteral("تعذر فتح هذا العنوان. حاول مرة أخرى.")));
    self->_opening = false;
    self->refreshView();
}

void ActorWorksDialog::refreshView()
{
    _bar->setVisible(_opening);
    switch (_phase) {
    case Phase::Loading:
        _stack->setCurrentWidget(_spinner);
        return;
    case Phase::Failed:
        _stack->setCurrentWidget(_retry);
        return;
    case Phase::Loaded:
        break;
    }
    if (_works.isEmpty()) {
        // The box around the empty mark, by its place in the order of adding: spinner 0, retry 1,
        // empty 2, grid 3. A page added before it would shift this number.
        _stack->setCurrentIndex(2);
        return;
    }
    QList<ActorWorkCard> cards;
    cards.reserve(_works.size());
    for (const TmdbContent &work : _works) {
        // canSelect() is false for every card while a work is opening; available stays unset,
        // rather than false, when no availability was loaded.
        ActorWorkCard card{work, std::nullopt, canSelect(work)};
        if (_availableKeys)
            card.available = _availableKeys->contains(actorWorkKey(work));
        cards.push_back(card);
    }
    // The painter gets the new cards before the grid gets the new count, so that a repaint finds a
    // card for each index.
    if (_painter && _suppliers.updateCards)
        _suppliers.updateCards(*_painter, cards);
    _grid->setItemCount(int(cards.size()));
    _grid->viewport()->update();
    _grid->setEnabled(!_opening);
    _stack->setCurrentWidget(_grid);
    // Called by hand to lay out the grid without a real resize; the null event makes it skip the
    // base class.
    resizeEvent(nullptr);
}

void ActorWorksDialog::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const KestroGridGeometry geometry = KestroGridGeometry::of(this);
    _grid->setGridGeometry(geometry);
    _grid->setAspectRatio(KestroGridGeometry::catalogCardAspect(KestroGridGeometry::windowSizeOf(this)));
    _grid->setAvailableWidth(_suppliers.gridWidth ? _suppliers.gridWidth(this)
                                                  : KestroGridGeometry::desktopBrowserWidth(this));
}

} // namespace kestro

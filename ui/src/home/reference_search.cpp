/*
 * Finds library items by label and shows the matches in a modal overlay. The items come through a
 * future, so the view starts on a progress page and leaves it once the future has finished. Typed
 * text passes through a debounce into the stored query, and one rebuild step then picks the page
 * to show from the load phase, the query and the lower-cased labels. Matching items are copied
 * into a flat list model, which a delegate paints. Choosing a row signals the overlay to pop
 * itself before the item's own action is called.
 */
#include "home/reference_search.h"

#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_modal.h"
#include "fields/app_search_field.h"
#include "fields/kestro_search_field.h"
#include "kit/kit_text.h"
#include "navigation/navigator.h"
#include "player/player_buttons.h"
#include "ports/timer_scheduler.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kestro {

// The matches as list rows: only the rows in view are painted.
class ReferenceSearchModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the whole list inside a model reset, so the view drops the indexes it held for the
    // old rows. The assignment must stay between the begin and end calls, or the view could read
    // rows that no longer match its state.
    void setRows(QList<ReferenceSearchItem> rows)
    {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    const QList<ReferenceSearchItem> &rows() const { return _rows; }

    // A valid parent means a row is being asked for its children; the list is flat, so the answer
    // is 0.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= _rows.size())
            return {};
        // Only the label goes out through roles. The subtitle and the icon have none, so the
        // delegate reads them straight from rows().
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return _rows.at(index.row()).label;
        return {};
    }

private:
    QList<ReferenceSearchItem> _rows;
};

namespace {

// A dense row: the icon, the label on one line and the subtitle under it, both cut with an ellipsis.
class ReferenceRowDelegate final : public QStyledItemDelegate {
public:
    // The model pointer is not owned. The view makes both the model and this delegate children of
    // the same list, so neither outlives it.
    ReferenceRowDelegate(ReferenceSearchModel *model, QObject *parent) : QStyledItemDelegate(parent), _model(model) {}

    // Every row has the same height whatever its content, which the list's uniform item sizes
    // setting relies on. A height that varied by row would need that setting removed.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 52}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() >= _model->rows().size())
            return;
        const ReferenceSearchItem &item = _model->rows().at(index.row());
        // The delegate's parent is the list view, so theme colours and fonts are looked up from
        // the widget the rows appear in, anew on each paint.
        const auto *view = qobject_cast<const QWidget *>(parent());
        const AppThemeTokens tokens = AppThemeContext::appTokens(view);
        const AppTextTheme text = AppThemeContext::textTheme(view);
        const bool rtl = option.direction == Qt::RightToLeft;
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current = option.state & QStyle::State_HasFocus;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel comes off the top and the bottom, so a 52 high row paints a 50 high box and
        // the highlights of neighbouring rows stay 2 pixels apart.
        const QRectF box = QRectF(option.rect).adjusted(0, 1, 0, -1);
        if (hovered || current) {
            // Hover gives the fill alone; the current row gets the focus outline too. The 0.75
            // inset is half the 1.5 pen, which keeps the whole stroke inside the box.
            painter->setPen(current ? QPen(tokens.focusBorder, 1.5) : Qt::NoPen);
            painter->setBrush(tokens.hoverFill);
            painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        const double iconSize = 22;
        // The icon and text boxes are mirrored by hand for right-to-left. In a row 400 wide
        // starting at 0, left-to-right puts the icon at 12 to 34 and the text at 48 to 388;
        // right-to-left puts the icon at 366 to 388 and the text at 12 to 352. The text is 340
        // wide both ways.
        const QRectF iconBox(rtl ? box.right() - 12 - iconSize : box.left() + 12, box.center().y() - iconSize / 2,
                             iconSize, iconSize);
        if (!item.icon.isNull())
            paintKestroIcon(*painter, iconBox, item.icon, iconSize, tokens.textSecondary);
        const double textLeft = rtl ? box.left() + 12 : iconBox.right() + 14;
        const double textRight = rtl ? iconBox.left() - 14 : box.right() - 12;
        // A row too narrow for the icon and margins would give a negative width, so it stops at 0.
        const double width = std::max(0.0, textRight - textLeft);
        const Qt::Alignment horizontal = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const QFont labelFont = text.bodyMedium.withWeight(600).font();
        const QFont subtitleFont = text.bodySmall.font();
        const QFontMetricsF labelMetrics(labelFont);
        const QFontMetricsF subtitleMetrics(subtitleFont);
        // The height of the text block counts the subtitle only if there is one, so a lone label
        // is centred in the row instead of sitting in the upper half.
        const double total = labelMetrics.height() + (item.subtitle.isEmpty() ? 0 : subtitleMetrics.height());
        double y = box.center().y() - total / 2;
        painter->setLayoutDirection(option.direction);
        painter->setFont(labelFont);
        painter->setPen(tokens.textPrimary);
        painter->drawText(QRectF(textLeft, y, width, labelMetrics.height()), horizontal | Qt::AlignVCenter,
                          labelMetrics.elidedText(item.label, Qt::ElideRight, width));
        y += labelMetrics.height();
        if (!item.subtitle.isEmpty()) {
            painter->setFont(subtitleFont);
            painter->setPen(tokens.textMuted);
            painter->drawText(QRectF(textLeft, y, width, subtitleMetrics.height()), horizontal | Qt::AlignVCenter,
                              subtitleMetrics.elidedText(item.subtitle, Qt::ElideRight, width));
        }
        painter->restore();
    }

private:
    ReferenceSearchModel *_model;
};

} // namespace

// Builds the field and a stack of three pages (progress, message, list) and shows the progress
// page until the future finishes. A timer scheduler passed in must outlive the view, since each
// text change uses it.
ReferenceSearchView::ReferenceSearchView(QFuture<QList<ReferenceSearchItem>> items, TimerScheduler *timers,
                                         QWidget *parent)
    : QWidget(parent), _timers(timers ? timers : &QtTimerScheduler::instance())
{
    setObjectName(QStringLiteral("reference-search"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    KestroSearchField::Options field;
    field.autofocus = true;
    field.fieldKey = QStringLiteral("reference-search-field");
    _field = new KestroSearchField(field, this);
    // Typing, clearing and a text set from outside all go through the debounce.
    connect(_field->controller(), &KestroTextController::textChanged, this, &ReferenceSearchView::textChanged);
    column->addWidget(_field);
    column->addSpacing(12);

    auto *results = new QWidget(this);
    _stack = new QStackedLayout(results);
    _progress = new QWidget(results);
    auto *progressLayout = new QVBoxLayout(_progress);
    progressLayout->addWidget(new PlayerBusySpinner(32, AppThemeContext::appTokens(this).accent, _progress), 0,
                              Qt::AlignCenter);
    _stack->addWidget(_progress);
    _message = new QLabel(results);
    _message->setObjectName(QStringLiteral("reference-search-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setFont(AppThemeContext::textTheme(this).bodyMedium.font());
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(this).textMuted);
    _message->setPalette(palette);
    _stack->addWidget(_message);
    _list = new QListView(results);
    _list->setObjectName(QStringLiteral("reference-search-results"));
    _model = new ReferenceSearchModel(_list);
    _list->setModel(_model);
    _list->setItemDelegate(new ReferenceRowDelegate(_model, _list));
    _list->setFrameShape(QFrame::NoFrame);
    // Lets the list measure one row and reuse the size for the others, which the delegate's fixed
    // size hint makes valid.
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are acted on, not selected. The delegate marks the keyboard's row from its focus state,
    // so nothing depends on a selection.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->viewport()->setAutoFillBackground(false);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    _stack->addWidget(_list);
    column->addWidget(results, 1);
    _stack->setCurrentWidget(_progress);
    // The phase is still loading here, so this sets only the field's hint and clear tooltip and
    // does not touch the results.
    retranslate();

    // Connected before the future is set, so the signal is not missed when the work has already
    // finished by the time the view is made.
    connect(&_watcher, &QFutureWatcherBase::finished, this, &ReferenceSearchView::itemsArrived);
    _watcher.setFuture(items);
}

ReferenceSearchView::~ReferenceSearchView()
{
    // A debounce that fires after the overlay closed does nothing.
    _debounce.reset();
}

// A plain substring scan that stops as soon as the limit is reached. For the labels "news one",
// "film" and "news two", the query "news" gives 0 and 2, and with a limit of 1 just 0. The query
// must already be lower-cased, because the comparison is case-sensitive.
QList<int> ReferenceSearchView::matchesOf(const QStringList &lowerLabels, const QString &query, int limit)
{
    QList<int> matches;
    // Every string contains the empty one, so without this check an empty field would list the
    // first items up to the limit.
    if (query.isEmpty())
        return matches;
    for (int i = 0; i < lowerLabels.size() && matches.size() < limit; ++i)
        if (lowerLabels.at(i).contains(query))
            matches.append(i);
    return matches;
}

QList<ReferenceSearchItem> ReferenceSearchView::shownItems() const
{
    // Goes by the page on display, so callers see rows only while the list itself is showing.
    return _stack->currentWidget() == _list ? _model->rows() : QList<ReferenceSearchItem>();
}

QString ReferenceSearchView::messageText() const
{
    return _stack->currentWidget() == _message ? _message->text() : QString();
}

bool ReferenceSearchView::debouncePending() const
{
    // The timer object is kept after it has fired, so its mere existence does not mean that a
    // query is still waiting.
    return _debounce && _debounce->isActive();
}

void ReferenceSearchView::textChanged()
{
    // Each change drops the earlier timer and starts the wait again: with changes at 0 and 100 ms,
    // the query is applied once, at about 250 ms. The guarded pointer covers a callback that runs
    // when the view is gone.
    _debounce.reset();
    QPointer<ReferenceSearchView> self(this);
    _debounce = _timers->start(debounce, [self] {
        if (self)
            self->applyQuery();
    });
}

void ReferenceSearchView::applyQuery()
{
    // Lower-cased to match the prepared labels, and trimmed at the ends only, so "  Big News "
    // becomes "big news". While the items are still loading the query is just stored, and
    // itemsArrived() applies it later.
    _query = _field->controller()->text().toLower().trimmed();
    rebuildResults();
}

// Runs when the future finishes. Taking the result rethrows an exception raised by the work, and
// that leads to the failed phase with both lists emptied.
void ReferenceSearchView::itemsArrived()
{
    try {
        _items = _watcher.future().result();
        // The lower-cased labels stay parallel to the items: entry i here belongs to item i.
        // rebuildResults() uses match positions as item indexes, so the two lists must change
        // together.
        _lowerLabels.clear();
        _lowerLabels.reserve(_items.size());
        for (const ReferenceSearchItem &item : std::as_const(_items))
            _lowerLabels.append(item.label.toLower());
        _phase = Phase::ready;
    } catch (...) {
        _items.clear();
        _lowerLabels.clear();
        _phase = Phase::failed;
    }
    // Uses whatever query was applied during loading, so text typed early gets its results without
    // another keystroke.
    rebuildResults();
}

void ReferenceSearchView::rebuildResults()
{
    // Keeps the progress page up when a query is applied before the items are there.
    if (_phase == Phase::loading)
        return;
    if (_phase == Phase::failed) {
        showMessage(kitText(this, QStringLiteral("Could not read your library. Please try again."),
                            QStringLiteral("Impossible de lire votre bibliothèque. Veuillez réessayer."),
                            QStringLiteral("No se pudo leer tu biblioteca. Inténtalo de nuevo."),
                            QStringLiteral("تعذرت قراءة مكتبتك. حاول مرة أخرى.")));
        return;
    }
    const QList<int> matches = matchesOf(_lowerLabels, _query);
    if (matches.isEmpty()) {
        // Empties the model behind the message, so choose() cannot reach a row from the previous
        // query.
        _model->setRows({});
        showMessage(_query.isEmpty()
                        ? kitText(this, QStringLiteral("Type to search your downloaded library"),
                                  QStringLiteral("Tapez pour rechercher dans votre bibliothèque téléchargée"),
                                  QStringLiteral("Escribe para buscar en tu biblioteca descargada"),
                                  QStringLiteral("اكتب للبحث في مكتبتك المنزّلة"))
                        : kitText(this, QStringLiteral("No matching items"), QStringLiteral("Aucun élément correspondant"),
                                  QStringLiteral("No hay elementos coincidentes"),
                                  QStringLiteral("لا توجد عناصر مطابقة")));
        return;
    }
    // Copies the matched items in match order, so a model row is a position among the matches and
    // not an index into the full list.
    QList<ReferenceSearchItem> rows;
    rows.reserve(matches.size());
    for (const int index : matches)
        rows.append(_items.at(index));
    _model->setRows(std::move(rows));
    _list->scrollToTop();
    _stack->setCurrentWidget(_list);
}

// The field's texts follow the window's language: the view is made before it joins the window.
void ReferenceSearchView::retranslate()
{
    _field->setHint(kitText(this, QStringLiteral("Search channels, movies and series"),
                            QStringLiteral("Rechercher des chaînes, des films et des séries"),
                            QStringLiteral("Buscar canales, películas y series"),
                            QStringLiteral("ابحث في القنوات والأفلام والمسلسلات")));
    _field->setClearTooltip(AppSearchField::clearSearchText(this));
    // The message holds text already resolved to one language, so it is chosen again through a
    // rebuild. A visible list is left alone: its labels are not translated here, and a rebuild
    // would scroll it back to the top.
    if (_phase != Phase::loading && _stack->currentWidget() == _message)
        rebuildResults();
}

void ReferenceSearchView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

void ReferenceSearchView::showMessage(const QString &text)
{
    _message->setText(text);
    _stack->setCurrentWidget(_message);
}

void ReferenceSearchView::choose(int row)
{
    // Guards against a row that is no longer in the model, such as one from before the query
    // changed.
    if (row < 0 || row >= _model->rows().size())
        return;
    // The action is copied out before the signal, because a listener may close the overlay and
    // take this view and its model with it. After the emit only the local copy is used, and no
    // member may be touched there.
    const std::function<void()> action = _model->rows().at(row).onTap;
    emit chosen();
    if (action)
        action();
}

// Without a context or a navigator it completes at once and shows nothing. Otherwise it stays
// suspended until the pushed route closes.
QCoro::Task<void> showReferenceSearch(QWidget *context, QFuture<QList<ReferenceSearchItem>> items,
                                      TimerScheduler *timers)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return;
    QPointer<Navigator> nav(navigator);
    // The builder keeps its own copies of the future and the guarded navigator, so it does not
    // depend on the context widget. Copies of a future share one result, so building the view does
    // not start the work again.
    RouteBuilder builder = [nav, items, timers]() -> QWidget * {
        auto *view = new ReferenceSearchView(items, timers);
        KestroModal::Options options;
        options.title = kitText(nav, QStringLiteral("Search your library"),
                                QStringLiteral("Rechercher dans votre bibliothèque"),
                                QStringLiteral("Buscar en tu biblioteca"), QStringLiteral("البحث في مكتبتك"));
        options.icon = KestroIcons::search;
        options.body = view;
        options.maxWidth = 800;
        options.maxHeight = 640;
        options.scrollable = false;
        options.expand = true;
        options.showClose = true;
        auto *modal = new KestroModal(std::move(options));
        modal->setObjectName(QStringLiteral("reference-search-dialog"));
        QPointer<KestroModal> frame(modal);
        // The overlay closes first; the row's action runs after, on the page below.
        QObject::connect(view, &ReferenceSearchView::chosen, modal, [nav, frame] {
            // Pops only while this modal is the top route's content. If another route lies above
            // it or the modal is already gone, an unconditional pop would close the wrong page.
            if (nav && frame && nav->top() && nav->top()->content() == frame)
                nav->pop();
        });
        return modal;
    };
    auto route = ModalRoute::create(std::move(builder));
    QCoro::Task<std::optional<std::any>> closed = navigator->push(std::move(route));
    // The route's result is ignored, since a choice takes effect through the item's action and not
    // through a returned value.
    co_await std::move(closed);
}

} // namespace kestro

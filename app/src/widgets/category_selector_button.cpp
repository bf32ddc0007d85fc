/*
 * Offers a button that names the current category and opens a modal sheet with a searchable list
 * to choose another. The button hands a copy of its options to the sheet, which filters the
 * categories by the typed query and builds a fresh list for each new one. Choosing a row closes
 * the sheet and then calls the callback from the options; the button's own label changes only when
 * setOptions() is called. Widgets used from callbacks are held through guarded pointers, as they
 * may be gone by the time the callback runs.
 */
#include "widgets/category_selector_button.h"

#include "category/category_list_item.h"
#include "choice/app_selection_list.h"
#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_category.h"
#include "dialogs/app_modal.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "focus/focusable_action_detector.h"
#include "kit/kestro_icon_view.h"
#include "l10n/app_localizations.h"
#include "library/discovery_labels.h"
#include "navigation/navigator.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {
Q_LOGGING_CATEGORY(categoryPickerLog, "kestro.ui.categories")
} // namespace

using namespace std::chrono_literals;

// Matches the displayed label rather than the raw name, ignoring case and outer spaces. Discovery
// categories stay whatever the query is, so a search without a match still lists them. The
// original order is kept, and a blank query returns the full list.
QStringList CategoryPickerSheet::shownCategories(const QStringList &categories, const QString &query,
                                                 const std::function<QString(const QString &)> &label)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return categories;
    QStringList shown;
    for (const QString &name : categories) {
        if (isDiscoveryCategory(name) || label(name).toLower().contains(needle))
            shown.append(name);
    }
    return shown;
}

// Looks for discovery categories in the full list, not the filtered one; a single one makes the
// list open at the top. Otherwise the selected row is the start, or -1 when the query has filtered
// it out.
int CategoryPickerSheet::startRow(const QStringList &categories, const QStringList &shown, const QString &selected)
{
    for (const QString &name : categories)
        if (isDiscoveryCategory(name))
            return 0;
    return static_cast<int>(shown.indexOf(selected));
}

// Gives 60 at text scale 1 and 70 at 1.5: only the 20 for the text grows, the other 40 are fixed.
int CategoryPickerSheet::rowHeight(double textScale)
{
    return static_cast<int>(std::lround(textScale * 20 + 40));
}

CategoryPickerSheet::CategoryPickerSheet(CategoryPickerOptions options, QWidget *parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("category-picker"));
    _controller = new KestroTextController({}, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AppSearchField::Options search;
    search.controller = _controller;
    search.fieldKey = QStringLiteral("category-picker-search");
    search.onChanged = [this](const QString &text) { setQuery(text); };
    search.onClear = [this] {
        // The query is reset explicitly as well. Should the controller report the cleared text on
        // its own, the second call changes nothing, because setQuery() ignores an equal query.
        _controller->clear();
        setQuery({});
    };
    _search = new AppSearchField(search);
    column->addWidget(_search);
    column->addSpacing(12);
    _shown = _options.categories;
    // Comes after the search field has been added, because the first list is appended to the end
    // of this same column.
    rebuildList();
    applyHeight();
}

CategoryPickerSheet::~CategoryPickerSheet() = default;

void CategoryPickerSheet::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    rebuildList();
}

// Recomputes the shown names and swaps in a new list for them. The row builder reads the names
// through the sheet and not from a copy, so it serves whatever the latest query left.
void CategoryPickerSheet::rebuildList()
{
    const QPointer<CategoryPickerSheet> self(this);
    const auto label = [self](const QString &name) { return self ? appCategoryLabel(self, name) : name; };
    _shown = shownCategories(_options.categories, _query, label);
    const int start = startRow(_options.categories, _shown, _options.selectedCategory);
    const int extent = rowHeight(AppThemeContext::displayScale(this));
    // A new query gives a new list, which opens at the start row again.
    auto *list = new AppSelectionList(static_cast<int>(_shown.size()), start, extent, [self](int index) -> QWidget * {
        // The replaced list lives on until its deferred deletion and shares these names, which may
        // be fewer by then, so an index can be out of range.
        if (!self || index < 0 || index >= self->_shown.size())
            return nullptr;
        const QString name = self->_shown.at(index);
        CategoryListItem::Options row;
        row.label = appCategoryLabel(self, name);
        // Discovery rows get no count; any other category missing from the counts shows 0.
        if (!isDiscoveryCategory(name))
            row.count = self->_options.counts.value(name, 0);
        // An icon given in the options wins over the category's default one.
        row.icon = self->_options.icons.value(name, appCategoryIcon(name));
        row.accentColor = appCategoryAccent(name);
        row.selected = name == self->_options.selectedCategory;
        row.onTap = [self, name] {
            if (self)
                self->choose(name);
        };
        auto *item = new CategoryListItem(row);
        item->setObjectName(QStringLiteral("category-row-") + name);
        return item;
    });
    list->setObjectName(QStringLiteral("category-picker-list"));
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (_list) {
        // The new list takes the old one's place in the column. The old one is hidden at once but
        // deleted later, as one of its own events may still be running.
        column->replaceWidget(_list, list);
        _list->hide();
        _list->deleteLater();
    } else {
        column->addWidget(list, 1);
    }
    _list = list;
}

// Works on a local copy of the callback, since closing the dialog may destroy this sheet together
// with its options.
void CategoryPickerSheet::choose(const QString &name)
{
    // The dialog closes first; the caller's choice may rebuild or close what opened it.
    const std::function<void(const QString &)> onSelected = _options.onSelected;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
    if (onSelected)
        onSelected(name);
}

// Takes 62 percent of the window's height, 620 for a 1000 high window. While the sheet is still
// its own window, as in a construction without a parent, 800 stands in and gives 496.
void CategoryPickerSheet::applyHeight()
{
    const QWidget *w = window();
    const int height = w && w != this ? w->height() : 800;
    setFixedHeight(static_cast<int>(std::lround(0.62 * height)));
}

void CategoryPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Measured again here, because by now the sheet normally sits in its real window.
    applyHeight();
}

void CategoryPickerSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The constructor sets no hint; the first one arrives with the parent change, when the sheet
    // is put into the dialog.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) {
        const QString caption = _options.caption.toLower();
        _search->setHint(appText(this, AppText::searchLabel, {{u"label", caption}}));
        applyHeight();
    }
}

QCoro::Task<void> CategoryPickerSheet::show(QWidget *context, CategoryPickerOptions options)
{
    // The builder may run after the context widget has been destroyed, so it holds a guarded
    // pointer and its own copy of the options.
    const QPointer<QWidget> where(context);
    RouteBuilder builder = [where, options]() -> QWidget * {
        auto *sheet = new CategoryPickerSheet(options);
        AppModalOptions modal;
        modal.title = options.caption;
        modal.icon = KestroIcons::category;
        modal.body = sheet;
        modal.maxWidth = 800;
        modal.maxHeight = 640;
        // The sheet fixes its own height and gives the spare space to its list, so the dialog adds
        // no scrolling around it.
        modal.scrollable = false;
        modal.expand = false;
        modal.showClose = true;
        return AppModal::create(where, modal);
    };
    auto shown = AppModal::show(context, std::move(builder));
    co_await std::move(shown);
}

CategorySelectorButton::CategorySelectorButton(CategoryPickerOptions options, QWidget *parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("category-selector"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    _tune = new KestroIconView(KestroIcons::tune, 20);
    row->addWidget(_tune, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    _caption = new KestroLabel;
    _caption->setObjectName(QStringLiteral("category-selector-caption"));
    column->addWidget(_caption);
    column->addSpacing(2);
    _label = new AppMarqueeText;
    _label->setObjectName(QStringLiteral("category-selector-label"));
    column->addWidget(_label);
    row->addLayout(column, 1);
    row->addSpacing(10);
    _chevron = new KestroIconView(KestroIcons::expandMore, 24);
    row->addWidget(_chevron, 0, Qt::AlignVCenter);
    const QPointer<CategorySelectorButton> self(this);
    _detector = new FocusableActionDetector(this, [self] {
        // The activation callback cannot await the picker, so the task is handed off with a log
        // category and a description.
        if (self)
            detach(self->showPicker(), categoryPickerLog, "the category picker");
    });
    // The surface colour depends on focus and hover, which paintEvent() asks the detector for, so
    // each change needs a repaint.
    connect(_detector, &FocusableActionDetector::focusHighlightChanged, this, [this] { update(); });
    connect(_detector, &FocusableActionDetector::hoverChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyTexts();
}

// Updates the button only; a picker that is already open keeps the copy it was opened with.
void CategorySelectorButton::setOptions(CategoryPickerOptions options)
{
    _options = std::move(options);
    applyTexts();
}

// Reads colours, text styles and the category's label afresh, so it has to run again whenever the
// options, locale, font or parent change.
void CategorySelectorButton::applyTexts()
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    _tune->setColor(tokens.selectionAccent);
    _chevron->setColor(tokens.textMuted);
    _caption->setTextStyle(text.labelSmall.withColor(tokens.textMuted).withWeight(800));
    _caption->setText(_options.caption);
    _label->setTextStyle(text.titleSmall.withColor(tokens.textPrimary).withWeight(900));
    _label->setText(appCategoryLabel(this, _options.selectedCategory));
    setAccessibleName(_options.caption);
}

QCoro::Task<void> CategorySelectorButton::showPicker()
{
    auto shown = CategoryPickerSheet::show(this, _options);
    co_await std::move(shown);
}

void CategorySelectorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // Only hover and focus vary here; the last two flags stay off.
    const KestroControlState state{_detector->isHovered(), _detector->showsFocusHighlight(), false, false};
    // The tap area's own ink: the usual hover and focus tints of the kit over the surface.
    const QColor fill = kestroButtonFill(withOpacity(tokens.overlay, 0.72), state);
    paintKestroBox(painter, QRectF(rect()), 12, fill, {tokens.outline, 1});
}

void CategorySelectorButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent counts too, as theme and texts are looked up through this widget and may differ
    // there.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::ParentChange)
        applyTexts();
}

} // namespace kestro

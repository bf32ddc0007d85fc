/*
 * Arranges the library's results area and its category column. The results panel keeps the shown
 * title, count and sort in its options; a new header or a locale change passes through applyTexts,
 * which refills the sort menu, and then layoutChildren, which a resize runs too. No Qt layout
 * manages the header: the slots are placed by hand, and the view inside a slot is stretched over
 * it. The panel paints its fill beneath the children, while a separate widget raised above them
 * draws the border. The category column leaves its placing to a QVBoxLayout.
 */
#include "library/catalog_panels.h"

#include "controls/kestro_control_style.h"
#include "controls/kestro_selector_control.h"
#include "core/theme/app_theme_context.h"
#include "text/kestro_label.h"
#include "text/kestro_text_chip.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

namespace {

constexpr KestroIcon sortIcon{0xe164};
constexpr int badgeGap = 8;
constexpr int wrapSpacing = 10;
constexpr int frameSpace = 12;
constexpr int framePadding = 12;

// The frame's outline, drawn over the content.
class FrameOutline : public QWidget {
public:
    // The outline lies over the content, so it must let mouse events through or it would swallow
    // clicks and scrolling meant for the views below.
    explicit FrameOutline(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppThemeContext::appTokens(this).outline, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel: in a box
        // 100 wide it runs from 0.5 to 99.5 and the stroke covers exactly 0 to 100, with nothing
        // cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Wrapping text gets taller as it gets narrower, so the size hint, which knows no width, is used
// just for widgets without a height-for-width.
int preferredHeight(const QWidget *widget, int width)
{
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

} // namespace

// Takes the title over as a child. The badge starts empty and gets its text from setCount, which
// also does the first placing.
CatalogHeading::CatalogHeading(QWidget *title, qint64 count, QWidget *parent) : QWidget(parent), _title(title)
{
    _title->setParent(this);
    // The count badge: 12-pixel bold text on a small rounded box.
    _badge = new KestroTextChip(KestroTextChip::Style{}, {}, this);
    _badge->setObjectName(QStringLiteral("catalog-count"));
    setCount(count);
}

void CatalogHeading::setCount(qint64 count)
{
    // The cast holds because the constructor stores nothing but a KestroTextChip in _badge.
    static_cast<KestroTextChip *>(_badge)->setText(formatCatalogCount(count));
    updateGeometry();
    // A longer count widens the badge without changing this widget's own size, so Qt might send no
    // resize event. The handler ignores its argument, which is why null can be passed.
    resizeEvent(nullptr);
}

QString CatalogHeading::countText() const
{
    return static_cast<KestroTextChip *>(_badge)->text();
}

QSize CatalogHeading::sizeHint() const
{
    const QSize title = _title->sizeHint();
    const QSize badge = _badge->sizeHint();
    return {title.width() + badgeGap + badge.width(), std::max(title.height(), badge.height())};
}

int CatalogHeading::heightForWidth(int width) const
{
    // Mirrors the split made in resizeEvent: at width 200 with a 40-wide badge the title is
    // measured at 200 - 8 - 40 = 152. The two must agree, or the height reported would not suit
    // the wrapped title.
    const int titleWidth = std::max(0, width - badgeGap - _badge->sizeHint().width());
    return std::max(preferredHeight(_title, titleWidth), _badge->sizeHint().height());
}

void CatalogHeading::resizeEvent(QResizeEvent *)
{
    const QSize badge = _badge->sizeHint();
    // The title gets no more than its natural width, so the badge follows the text and not the far
    // edge. With a 100-wide title and a 40-wide badge, a width of 300 puts the badge at 108; a
    // width of 120 squeezes the title to 72 and the badge moves to 80.
    const int titleWidth = std::max(0, std::min(_title->sizeHint().width(), width() - badgeGap - badge.width()));
    const int titleHeight = std::min(height(), preferredHeight(_title, titleWidth));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect titleBox(0, (height() - titleHeight) / 2, titleWidth, titleHeight);
    const QRect badgeBox(titleWidth + badgeGap, (height() - badge.height()) / 2, badge.width(), badge.height());
    // The boxes are worked out left to right and mirrored within the widget for right-to-left
    // languages.
    _title->setGeometry(QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), titleBox));
    _badge->setGeometry(QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), badgeBox));
}

CatalogResultsPanel::CatalogResultsPanel(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    _headingSlot = new QWidget(this);
    _headingSlot->setObjectName(QStringLiteral("catalog-heading-slot"));
    _sortSlot = new QWidget(this);
    _sortSlot->setObjectName(QStringLiteral("catalog-sort-slot"));
    if (_options.leading) {
        _leadingSlot = new QWidget(this);
        _leadingSlot->setObjectName(QStringLiteral("catalog-leading-slot"));
        _options.leading->setParent(_leadingSlot);
    }
    // Created without a parent; it goes into the heading when there is a count, else straight into
    // the heading slot.
    _titleLabel = new KestroLabel(_options.title);
    _titleLabel->setTextStyle(AppThemeContext::textTheme(this).titleMedium.withWeight(700));
    if (_options.count) {
        _heading = new CatalogHeading(_titleLabel, *_options.count, _headingSlot);
    } else {
        _titleLabel->setParent(_headingSlot);
    }
    // This first set of options carries just the look. applyTexts reads the icon and fill back
    // from the menu, so the menu has to exist before applyTexts runs at the end of the
    // constructor.
    KestroCatalogMenu<CatalogSort>::TypedOptions menu;
    menu.selected = _options.sort;
    menu.icon = sortIcon;
    menu.fill = QColor::fromRgba(KestroControlStyle::neutralFill);
    _sortMenu = new KestroCatalogMenu<CatalogSort>(menu, _sortSlot);
    _sortMenu->setObjectName(QStringLiteral("catalog-sort"));
    if (_options.content)
        _options.content->setParent(this);
    _content = _options.content;
    if (!_options.compact)
        _outline = new FrameOutline(this);
    applyTexts();
}

// Whether there is a badge was settled in the constructor; a count given here updates a badge that
// already exists. The layout is run again because the new title or count can change the header's
// height.
void CatalogResultsPanel::setHeader(const QString &title, std::optional<qint64> count, CatalogSort sort)
{
    _options.title = title;
    _options.sort = sort;
    _titleLabel->setText(title);
    if (count && _heading)
        _heading->setCount(*count);
    _options.count = count;
    applyTexts();
    layoutChildren();
}

void CatalogResultsPanel::applyTexts()
{
    // setOptions takes a whole set, so the options are built afresh, with the icon and fill
    // carried over from the menu's present ones.
    KestroCatalogMenu<CatalogSort>::TypedOptions menu;
    for (const CatalogSort sort : catalogSorts)
        menu.options.append({sort, catalogSortLabel(this, sort)});
    // A compact menu shows no label on its face; the options in its list keep theirs.
    menu.label = _options.compact ? QString() : catalogSortLabel(this, _options.sort);
    menu.selected = _options.sort;
    menu.onSelected = _options.onSort;
    menu.icon = _sortMenu->options().icon;
    menu.fill = _sortMenu->options().fill;
    _sortMenu->setOptions(KestroCatalogMenu<CatalogSort>::untyped(menu));
}

QSize CatalogResultsPanel::sizeHint() const
{
    return {640, 480};
}

QRect CatalogResultsPanel::innerRect() const
{
    if (_options.compact)
        return rect();
    // Above and below, the content keeps clear of both the space outside the frame and the padding
    // inside it. A panel of 640 by 480 leaves 616 by 432, starting at (12, 24).
    return rect().adjusted(framePadding, frameSpace + framePadding, -framePadding, -frameSpace - framePadding);
}

void CatalogResultsPanel::layoutChildren()
{
    const QRect inner = innerRect();
    const int w = inner.width();
    const int m = menuWidth();
    // Each menu needs its width plus one gap. Outside compact mode one menu reserves 190, so the
    // header turns narrow below 310; with a leading menu it reserves 380 and the limit is 500.
    // This guarantees the heading at least 120 on a wide header.
    const int reserve = (m + wrapSpacing) * (_options.leading ? 2 : 1);
    _narrow = w < 120 + reserve;
    // Set before the heading is measured below, so that the height belongs to the line limit in
    // force.
    _titleLabel->setMaxLines(_narrow ? 0 : 1);

    struct Item {
        QWidget *box;
        int width;
        int height;
    };
    // On a wide header the heading takes precisely what the menus leave: at 616 with one menu, 426
    // + 10 + 180 = 616, which still fits one run. On a narrow one it takes the full width, so the
    // menus must start a new run.
    const int headingWidth = std::max(0, _narrow ? w : w - reserve);
    QWidget *headingView = _heading ? static_cast<QWidget *>(_heading) : _titleLabel;
    QList<Item> items{{_headingSlot, headingWidth, preferredHeight(headingView, headingWidth)}};
    const int menuBox = std::clamp(m, 0, std::max(0, w));
    const int menuHeight = static_cast<int>(KestroSelectorControl::height);
    if (_leadingSlot)
        items.append({_leadingSlot, menuBox, menuHeight});
    items.append({_sortSlot, menuBox, menuHeight});

    // A wrap aligned to the end, 10 pixels between items and between runs, centred in its run.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = inner.top();
    qsizetype first = 0;
    // Each pass lays out one run. The first item is accepted without a width test, so the loop
    // moves on even when that item alone is wider than the panel.
    while (first < items.size()) {
        qsizetype last = first;
        int runWidth = items[first].width;
        int runHeight = items[first].height;
        while (last + 1 < items.size() && runWidth + wrapSpacing + items[last + 1].width <= w) {
            ++last;
            runWidth += wrapSpacing + items[last].width;
            runHeight = std::max(runHeight, items[last].height);
        }
        int x = inner.left() + std::max(0, w - runWidth);
        for (qsizetype i = first; i <= last; ++i) {
            const Item &item = items[i];
            QRect box(x, y + (runHeight - item.height) / 2, item.width, item.height);
            box = QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, inner, box);
            item.box->setGeometry(box);
            x += item.width + wrapSpacing;
        }
        y += runHeight + wrapSpacing;
        first = last + 1;
    }
    // The loop added a gap after the last run, which is taken off here. The heading slot is always
    // in the list, so there is at least one run.
    _headerHeight = y - wrapSpacing - inner.top();

    headingView->setGeometry(QRect(QPoint(0, 0), _headingSlot->size()));
    if (_options.leading)
        _options.leading->setGeometry(QRect(QPoint(0, 0), _leadingSlot->size()));
    _sortMenu->setGeometry(QRect(QPoint(0, 0), _sortSlot->size()));
    if (_content) {
        // The bottom of a QRect is its top plus height minus one, hence the + 1 in the framed
        // case.
        const int top = inner.top() + _headerHeight + wrapSpacing;
        const QRect contentBox = _options.compact ? QRect(0, top, width(), height() - top)
                                                  : QRect(inner.left(), top, w, inner.bottom() + 1 - top);
        _content->setGeometry(contentBox);
    }
    if (_outline) {
        _outline->setGeometry(rect().adjusted(0, frameSpace, 0, -frameSpace));
        // Raised after each layout so that the border stays above the content.
        _outline->raise();
    }
}

void CatalogResultsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CatalogResultsPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Labels depend on the language, so a locale change refills the menu before placing; a change
    // of direction just needs the boxes mirrored anew.
    if (event->type() == QEvent::LocaleChange) {
        applyTexts();
        layoutChildren();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        layoutChildren();
    }
}

void CatalogResultsPanel::paintEvent(QPaintEvent *)
{
    if (_options.compact)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // The fill uses the same rectangle and corner radius as the outline widget; the two must
    // change together or the border will leave the edge of the fill.
    const QRectF frame = QRectF(rect()).adjusted(0, frameSpace, 0, -frameSpace);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.paneFill);
    painter.drawRoundedRect(frame, 12, 12);
}

CategorySidebarPanel::CategorySidebarPanel(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset(), inset(), inset(), inset());
    column->setSpacing(inset());
    // Adding a view to the layout makes it a child of this panel, which then deletes it. Either
    // view may be null and is then left out.
    if (_options.search)
        column->addWidget(_options.search);
    // The stretch of 1 gives the list the height that the search view does not need.
    if (_options.list)
        column->addWidget(_options.list, 1);
}

void CategorySidebarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintKestroBox(painter, QRectF(rect()), _options.radius, _options.background, {_options.border, 1});
}

} // namespace kestro

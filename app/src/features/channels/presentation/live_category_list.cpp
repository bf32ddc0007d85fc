/*
 * Shows the live categories as a list view whose rows are painted by a custom delegate. setRows
 * copies each row into a standard item model under private roles, and the delegate reads those
 * roles back to draw the icon, label, count and highlight. Clicking or activating a row reports
 * the category's name through the _onSelected callback. The highlight does not follow the click by
 * itself: it changes when setRows is called with another selected name.
 */
#include "features/channels/presentation/live_category_list.h"

#include "core/theme/app_theme_context.h"
#include "features/channels/application/live_catalog.h"
#include "kit/kestro_icons.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace kestro {

namespace {

// Values above Qt::UserRole are free for the application. The name identifies a category, while
// the text shown is kept apart in the item's display role.
constexpr int nameRole = Qt::UserRole + 1;
constexpr int countRole = Qt::UserRole + 2;
constexpr int selectedRole = Qt::UserRole + 3;
constexpr QRgb categoryAccent = 0xFF60CCEC;

// Chooses by the category's name and not its label, so a translated label keeps its icon. A name
// that matches none of the cases gets the folder.
KestroIcon iconFor(const QString &name)
{
    if (name == LiveCategory::forYou || name == QStringLiteral("Favorites"))
        return KestroIcons::favorite;
    if (name == LiveCategory::recentlyWatched)
        return KestroIcon{0xe889}; // history
    if (name == LiveCategory::allChannels || name == QStringLiteral("All"))
        return KestroIcon{0xe04a}; // video library
    return KestroIcon{0xe2c7}; // folder
}

class CategoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(200, 48); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The theme is looked up through the delegate's parent, so the delegate has to be created
        // with the view as its parent, as the constructor of the list does.
        const auto *view = qobject_cast<const QWidget *>(parent());
        const AppThemeTokens tokens = AppThemeContext::appTokens(view);
        const AppTextTheme text = AppThemeContext::textTheme(view);
        const bool selected = index.data(selectedRole).toBool();
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool rtl = option.direction == Qt::RightToLeft;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Leaves 2.5 pixels free above and below, so neighbouring rows of 48 show boxes 43 high
        // with a gap of 5.
        const QRectF box = QRectF(option.rect).adjusted(0, 2.5, 0, -2.5);
        const QColor accent = QColor::fromRgba(categoryAccent);
        painter->setPen(selected ? QPen(withOpacity(accent, 0.7), 1) : Qt::NoPen);
        // Selection takes precedence over hover, so the selected row looks the same under the
        // pointer.
        painter->setBrush(selected ? withOpacity(accent, 0.16) : hovered ? tokens.hoverFill : tokens.raisedFill);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QColor foreground = selected ? accent : tokens.textSecondary;
        // Right-to-left layouts swap the sides of the icon and the count.
        const QRectF iconBox(rtl ? box.right() - 12 - 20 : box.left() + 12, box.center().y() - 10, 20, 20);
        paintKestroIcon(*painter, iconBox, iconFor(index.data(nameRole).toString()), 20, foreground);
        const QString count = QString::number(index.data(countRole).toInt());
        const QFont countFont = text.labelMedium.font();
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count) + 4;
        const QRectF countBox(rtl ? box.left() + 12 : box.right() - 12 - countWidth, box.top(), countWidth, box.height());
        painter->setFont(countFont);
        painter->setPen(selected ? accent : tokens.textMuted);
        painter->drawText(countBox, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), count);
        const QFont labelFont = text.bodyMedium.withWeight(selected ? 700 : 500).font();
        // The label gets what lies between the icon and the count. In a left-to-right row 200 wide
        // with a count 20 wide, the icon spans 12 to 32, the count 168 to 188 and the label 42 to
        // 160.
        const double labelLeft = rtl ? countBox.right() + 8 : iconBox.right() + 10;
        const double labelRight = rtl ? iconBox.left() - 10 : countBox.left() - 8;
        // A very narrow row could give a negative width, which is held at zero.
        const QRectF labelBox(labelLeft, box.top(), std::max(0.0, labelRight - labelLeft), box.height());
        painter->setFont(labelFont);
        painter->setPen(selected ? tokens.textPrimary : tokens.textSecondary);
        painter->setLayoutDirection(option.direction);
        painter->drawText(labelBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                          QFontMetricsF(labelFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                              labelBox.width()));
        painter->restore();
    }
};

} // namespace

LiveCategoryList::LiveCategoryList(QWidget *parent) : QListView(parent), _model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("live-categories"));
    setModel(_model);
    setItemDelegate(new CategoryDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setEditTriggers(NoEditTriggers);
    // Qt's own selection is off because the highlight is carried by selectedRole, which setRows
    // controls.
    setSelectionMode(NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (_onSelected)
            _onSelected(index.data(nameRole).toString());
    });
    connect(this, &QListView::activated, this, [this](const QModelIndex &index) {
        if (_onSelected)
            _onSelected(index.data(nameRole).toString());
    });
}

// Compares the rows with the model first and refills it only on a difference. A call that merely
// moves the highlight therefore does not reset the model, which would lose the view's place.
void LiveCategoryList::setRows(const QList<Row> &rows, const QString &selected)
{
    _selected = selected;
    bool same = _model->rowCount() == rows.size();
    // The loop runs only when the counts agree, so both lookups by index are valid, and it stops
    // at the first difference.
    for (int i = 0; same && i < rows.size(); ++i) {
        const QStandardItem *item = _model->item(i);
        same = item->data(nameRole).toString() == rows[i].name && item->text() == rows[i].label &&
               item->data(countRole).toInt() == rows[i].count;
    }
    if (!same) {
        _model->clear();
        for (const Row &row : rows) {
            auto *item = new QStandardItem(row.label);
            item->setData(row.name, nameRole);
            item->setData(row.count, countRole);
            _model->appendRow(item);
        }
    }
    // Runs after a refill too, as new items carry no selected flag. A name that matches no row
    // leaves nothing highlighted.
    for (int i = 0; i < _model->rowCount(); ++i) {
        QStandardItem *item = _model->item(i);
        const bool isSelected = item->data(nameRole).toString() == selected;
        // Only items whose flag changes are written: moving the highlight from one row to another
        // touches two items.
        if (item->data(selectedRole).toBool() != isSelected)
            item->setData(isSelected, selectedRole);
    }
}

// Returns the identifying names, not the labels, in the order of the rows.
QStringList LiveCategoryList::names() const
{
    QStringList names;
    for (int i = 0; i < _model->rowCount(); ++i)
        names.append(_model->item(i)->data(nameRole).toString());
    return names;
}

} // namespace kestro

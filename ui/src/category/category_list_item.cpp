/*
 * Builds one sidebar row as a lifted box and keeps its look in step with the selection and the
 * theme. The constructor lays out icon, label and optional count inside the box, then hands the
 * box to the lift. Colours travel two ways: applyStyle pushes them into the icon and the texts,
 * while the box asks the item for its fill and bar colour at each paint. A change of state
 * therefore has to end in applyStyle, which also repaints the box.
 */
#include "category/category_list_item.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/app_marquee_text.h"
#include "text/isolated_text.h"
#include "text/kestro_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace kestro {

using namespace std::chrono_literals;

// The row's box: the selection tint and the indicator bar at the start.
class CategoryListItem::Box final : public QWidget {
public:
    explicit Box(CategoryListItem *item) : _item(item) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroBox(painter, QRectF(rect()), 8, _item->rowFill(), {Qt::transparent, 0});
        const QRect content = contentsRect();
        // QRect::right() is one less than the true edge, hence the + 1; the 3 is the bar's width.
        // For a content 200 wide starting at 0, the right-to-left bar starts at 199 + 1 - 3 = 197.
        const double x = isRightToLeft() ? content.right() + 1 - 3 : content.left();
        // For a content 45 high, center().y() is 22, so the bar runs from 13.5 to 31.5, around the
        // middle at 22.5.
        const QRectF bar(x, content.center().y() - 9 + 0.5, 3, 18);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_item->indicatorColor());
        painter.drawRoundedRect(bar, 2, 2);
    }

private:
    CategoryListItem *_item;
};

// The argument is moved into _options before the body runs, so the body reads _options throughout.
CategoryListItem::CategoryListItem(Options options, QWidget *parent)
    : HoverLift(nullptr, {}, 8, parent), _options(std::move(options))
{
    // HoverLift takes its child at construction; the box needs this object, so it is made here and handed
    // over through the lift's layout.
    auto *box = new Box(this);
    box->setMinimumHeight(minimumHeight);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(box);
    const int vertical = _options.compact ? 4 : 8;
    row->setContentsMargins(10, vertical, 10, vertical);
    row->setSpacing(0);
    row->addSpacing(3 + 10); // the indicator bar and its space
    _icon = new KestroIconView(_options.icon.isNull() ? KestroIcons::folderOutlined : _options.icon, 20);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _label = new AppMarqueeText(isolatedText(_options.label));
    _label->setObjectName(QStringLiteral("category-label"));
    _label->setStartDelay(3s);
    _label->setMinimumCycle(6s);
    row->addWidget(_label, 1, Qt::AlignVCenter);
    // This tests whether a count was given, not its value: a count of 0 is shown.
    if (_options.count) {
        row->addSpacing(8);
        _count = new KestroLabel(QString::number(*_options.count));
        _count->setObjectName(QStringLiteral("category-count"));
        row->addWidget(_count, 0, Qt::AlignVCenter);
    }
    adoptChild(box);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnTap(_options.onTap);
    setAccessibleName(_options.label);
    setAnnouncedSelected(_options.selected);
    applyStyle();
}

void CategoryListItem::setSelected(bool selected)
{
    if (_options.selected == selected)
        return;
    _options.selected = selected;
    setAnnouncedSelected(selected);
    applyStyle();
}

// On a light scheme each channel keeps 45 % of its value, so 200 becomes 90. The theme's accent is
// returned unchanged.
QColor CategoryListItem::accentFor(std::optional<QColor> accentColor, const QColor &themeAccent, bool darkScheme)
{
    if (!accentColor)
        return themeAccent;
    return darkScheme ? *accentColor : lerpColor(*accentColor, Qt::black, 0.55);
}

QColor CategoryListItem::accent() const
{
    const AppTheme theme = AppThemeContext::of(this);
    return accentFor(_options.accentColor, theme.tokens.accent, theme.darkBrightness);
}

QColor CategoryListItem::rowFill() const
{
    return _options.selected ? withOpacity(accent(), 0.16) : QColor(Qt::transparent);
}

QColor CategoryListItem::indicatorColor() const
{
    return _options.selected ? accent() : AppThemeContext::appTokens(this).outline;
}

// A given accent colour is used as it stands, selected or not, without the darkening of accentFor.
QColor CategoryListItem::iconColor() const
{
    if (_options.accentColor)
        return *_options.accentColor;
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    return _options.selected ? tokens.textPrimary : tokens.textMuted;
}

void CategoryListItem::applyStyle()
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    _icon->setColor(iconColor());
    _label->setTextStyle(text.labelLarge.withColor(_options.selected ? tokens.textPrimary : tokens.textMuted)
                             .withWeight(_options.selected ? 700 : 500));
    if (_count)
        _count->setTextStyle(text.labelSmall.withColor(tokens.textMuted));
    // The box holds no colours of its own, so it must be repainted to pick up the new ones.
    if (child())
        child()->update();
}

void CategoryListItem::changeEvent(QEvent *event)
{
    HoverLift::changeEvent(event);
    // The theme is looked up from this widget, so a new parent can bring other colours.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        applyStyle();
}

} // namespace kestro

/*
 * Shows a label between an optional leading icon and a chevron, inside a rounded box. The label is
 * a child widget positioned by layoutLabel(), while box and icons are painted directly; both
 * mirror their x positions in a right-to-left layout. Anything that changes the space before the
 * label or the height of its text must lead to layoutLabel() again, and anything that changes the
 * preferred width to updateGeometry().
 */
#include "controls/kestro_selector_control.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace kestro {

KestroSelectorControl::KestroSelectorControl(const QString &label, QColor foreground, KestroIcon leadingIcon,
                                             QWidget *parent)
    : QWidget(parent), _foreground(std::move(foreground)), _leading(leadingIcon)
{
    setObjectName(QStringLiteral("selector-control"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _label = new AppMarqueeText(label, this);
    _label->setObjectName(QStringLiteral("selector-label"));
    // Lets presses on the text reach the control itself instead of stopping at the label.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyStyle();
}

// The label's rectangle does not depend on the text's width, so only the size hint has to be
// refreshed.
void KestroSelectorControl::setLabel(const QString &label)
{
    _label->setText(label);
    updateGeometry();
}

void KestroSelectorControl::setForeground(const QColor &foreground)
{
    _foreground = foreground;
    applyStyle();
    update();
}

void KestroSelectorControl::setLeadingIcon(KestroIcon icon)
{
    _leading = icon;
    // The space before the label depends on whether there is an icon, so the label moves when one
    // is added or removed.
    layoutLabel();
    updateGeometry();
    update();
}

// Reads the text style from the theme found for this widget, so it has to run again when the
// widget gets another parent.
void KestroSelectorControl::applyStyle()
{
    AppTextStyle style = AppThemeContext::textTheme(this).labelMedium;
    style.weight = 600;
    style.color = _foreground;
    _label->setTextStyle(style);
    _label->setStartDelay(std::chrono::milliseconds(3000));
    _label->setMinimumCycle(std::chrono::milliseconds(6000));
}

double KestroSelectorControl::labelStart() const
{
    return sidePadding + (_leading.isNull() ? 0 : leadingIconSize + leadingGap);
}

void KestroSelectorControl::layoutLabel()
{
    const double start = labelStart();
    const double end = width() - sidePadding - chevronSize - chevronGap;
    // In a control too narrow for icon and chevron the label shrinks to nothing instead of getting
    // a negative width.
    const double w = std::max(0.0, end - start);
    const double h = std::ceil(_label->textSize().height());
    // Right to left, the start distance is measured from the right edge: with width 200, start 40
    // and w 100, x is 60.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    _label->setGeometry(static_cast<int>(std::floor(x)), static_cast<int>(std::floor((height - h) / 2)),
                        static_cast<int>(std::floor(w)), static_cast<int>(h));
}

QSize KestroSelectorControl::sizeHint() const
{
    const double w = labelStart() + _label->textSize().width() + chevronGap + chevronSize + sidePadding;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(height));
}

// Leaves no room for text, so a layout may squeeze the label away but not the icons.
QSize KestroSelectorControl::minimumSizeHint() const
{
    return QSize(static_cast<int>(labelStart() + chevronGap + chevronSize + sidePadding), static_cast<int>(height));
}

void KestroSelectorControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The plain name height is the control's fixed height constant, which hides QWidget::height().
    // A widget that is taller than this gets the box centred vertically.
    const QRectF box(0, (QWidget::height() - height) / 2, width(), height);
    KestroControlStyle::surface().paint(painter, box);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Takes x as measured in a left-to-right layout and mirrors it when needed, so both icons
    // share one set of positions.
    auto place = [&](double x, double size) {
        const double left = rtl ? width() - x - size : x;
        return QRectF(left, box.center().y() - size / 2, size, size);
    };
    if (!_leading.isNull())
        paintKestroIcon(painter, place(sidePadding, leadingIconSize), _leading, leadingIconSize, _foreground);
    paintKestroIcon(painter, place(width() - sidePadding - chevronSize, chevronSize), KestroIcons::expandMore,
                    chevronSize, _foreground);
}

void KestroSelectorControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLabel();
}

void KestroSelectorControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A control created without a parent first sees its real theme when it is put into one. The
    // style comes before the layout because the label's height follows the text size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) {
        applyStyle();
        updateGeometry();
        layoutLabel();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        layoutLabel();
    }
}

} // namespace kestro

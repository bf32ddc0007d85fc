/*
 * Measures and paints a button with a label and an optional icon. sizeHint() and paintEvent()
 * share labelFont() and the icon constants, so the space asked for matches what is drawn. Painting
 * goes from the background, which depends on the look and the control state, to one foreground
 * colour for icon and label.
 */
#include "startup/startup_button.h"

#include "core/theme/app_theme_context.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace kestro {

namespace {
constexpr double kIconSize = 18;
constexpr double kIconGap = 8;
constexpr double kMinimumHeight = 44;
} // namespace

StartupButton::StartupButton(QString label, Look look, KestroIcon icon, QWidget *parent)
    : KestroPressable(parent), _label(std::move(label)), _look(look), _icon(icon)
{
    setLabelForTools(_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont StartupButton::labelFont() const
{
    return AppThemeContext::textTheme(this).labelLarge.withWeight(800).font();
}

// Width is the label plus the theme's side padding, plus 18 + 8 = 26 with an icon. Height does not
// fall below 44, however small the font and padding are. Both round up so that the label is not
// short of a fraction of a pixel.
QSize StartupButton::sizeHint() const
{
    const AppTheme theme = AppThemeContext::of(this);
    const QFontMetricsF metrics(labelFont());
    double width = metrics.horizontalAdvance(_label) + theme.filledButton.padding.left() + theme.filledButton.padding.right();
    if (!_icon.isNull())
        width += kIconSize + kIconGap;
    const double height = std::max(kMinimumHeight, metrics.height() + theme.filledButton.padding.top() +
                                                       theme.filledButton.padding.bottom());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// The hint is computed from the font, so the layout has to ask for it again when the font changes.
void StartupButton::changeEvent(QEvent *event)
{
    KestroPressable::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
}

void StartupButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppThemeContext::of(this);
    const KestroControlState s = state();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor foreground = theme.tokens.textPrimary;
    if (_look == Look::Filled) {
        KestroControlStyle::button(theme.tokens.accent, theme.tokens.onAccent, true, theme.filledButton.radius)
            .paint(painter, box, s);
        // The text look has no background at rest; hover, focus or press gives it one, and focus
        // alone adds the border of width 2.
        foreground = theme.tokens.onAccent;
    } else if (s.hovered || s.focused || s.pressed) {
        paintKestroBox(painter, box, theme.filledButton.radius, theme.tokens.hoverFill,
                       {s.focused ? theme.tokens.focusBorder : QColor(Qt::transparent), s.focused ? 2.0 : 0.0});
    }
    // Comes after the look's own colour so that disabled wins for both looks.
    if (s.disabled)
        foreground = theme.tokens.disabled;

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(_label);
    const double contentWidth = textWidth + (_icon.isNull() ? 0 : kIconSize + kIconGap);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Icon and label are centred as one group. With the centre at 100, a label 60 wide and an
    // icon, the content is 86 wide and starts at 57: icon from 57 to 75, label from 83 to 143.
    // Right-to-left the label runs from 57 to 117 and the icon from 125 to 143.
    double x = box.center().x() - contentWidth / 2;
    QRectF iconRect, textRect;
    if (rtl) {
        textRect = QRectF(x, box.top(), textWidth, box.height());
        iconRect = QRectF(x + textWidth + kIconGap, box.center().y() - kIconSize / 2, kIconSize, kIconSize);
    } else {
        iconRect = QRectF(x, box.center().y() - kIconSize / 2, kIconSize, kIconSize);
        textRect = QRectF(x + (_icon.isNull() ? 0 : kIconSize + kIconGap), box.top(), textWidth, box.height());
    }
    if (!_icon.isNull())
        paintKestroIcon(painter, iconRect, _icon, kIconSize, foreground);
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, _label);
}

} // namespace kestro

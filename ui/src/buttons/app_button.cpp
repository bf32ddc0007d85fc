/*
 * Lays out and paints a centred row made of an optional leading mark and a label. The label takes
 * one of two paths: normally a child AppMarqueeText shows it and layoutContent places that child,
 * while a single-line label is drawn and scaled in paintEvent. Size hints, layout and painting
 * share the numbers from metrics, which keeps mark and label aligned. Setters store a value, then
 * refresh what depends on it. Loading swaps the mark for a spinner and withholds the press action
 * without losing it.
 */
#include "buttons/app_button.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "core/window_resize_watcher.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace kestro {

AppButton::AppButton(const QString &label, AppButtonVariant variant, std::function<void()> onPressed,
                     QWidget *parent)
    : KestroPressable(parent), _label(label), _variant(variant), _onPressed(std::move(onPressed))
{
    // The fixed vertical policy holds the button to the height in sizeHint, so a new height takes
    // effect through updateGeometry.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _spinTimer.setInterval(16);
    // Each tick adds 8 degrees, so a full turn takes 45 ticks of 16 ms, about 720 ms.
    connect(&_spinTimer, &QTimer::timeout, this, [this] {
        _spinAngle = (_spinAngle + 8) % 360;
        update();
    });
    setAccessibleName(label);
    // The compact form follows the window's size.
    new WindowResizeWatcher(this, [this] { layoutContent(); });
    rebuildLabel();
    applyPressAction();
}

// Defined here because the header only forward-declares QSvgRenderer, and the unique_ptr needs the
// complete type to delete it.
AppButton::~AppButton() = default;

void AppButton::setLabel(const QString &label)
{
    if (label == _label)
        return;
    _label = label;
    setAccessibleName(label);
    rebuildLabel();
}

void AppButton::setVariant(AppButtonVariant variant)
{
    // The fill is read afresh at paint time, but the label colour is stored in the marquee's style
    // and has to be pushed there.
    _variant = variant;
    applyLabelStyle();
    update();
}

void AppButton::setIcon(KestroIcon icon)
{
    _icon = icon;
    updateGeometry();
    layoutContent();
    update();
}

void AppButton::setSvgIcon(const QByteArray &svg)
{
    if (svg.isEmpty()) {
        _svg.reset();
    } else {
        _svg = std::make_unique<QSvgRenderer>(svg);
        // Data that does not parse is dropped, so hasLeading and paintEvent fall back to the plain
        // icon, if there is one.
        if (!_svg->isValid())
            _svg.reset();
    }
    updateGeometry();
    layoutContent();
    update();
}

void AppButton::setOnPressed(std::function<void()> onPressed)
{
    _onPressed = std::move(onPressed);
    applyPressAction();
}

void AppButton::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    // The flag changes first because the press action, the spinner and the metrics all read it.
    // The row may change width too: a spinner takes 18 where an icon takes 20.
    _loading = loading;
    applyPressAction();
    updateSpinner();
    updateGeometry();
    layoutContent();
}

void AppButton::setSingleLine(bool singleLine)
{
    if (singleLine == _singleLine)
        return;
    _singleLine = singleLine;
    rebuildLabel();
}

void AppButton::setButtonHeight(std::optional<double> height)
{
    _height = height;
    updateGeometry();
    layoutContent();
}

void AppButton::setFill(std::optional<QColor> fill)
{
    _fill = std::move(fill);
    update();
}

// The base class is named explicitly because AppButton::setOnPressed calls this method; an
// unqualified call would recurse without end.
void AppButton::applyPressAction()
{
    // A loading button has no press action: it shows as disabled and ignores presses.
    KestroPressable::setOnPressed(_loading ? std::function<void()>{} : _onPressed);
}

bool AppButton::isCompact() const
{
    return AppLayout::of(this).compact();
}

QColor AppButton::variantFill(AppButtonVariant variant, const QWidget *context)
{
    switch (variant) {
    case AppButtonVariant::primary:
        return AppThemeContext::appTokens(context).accent;
    case AppButtonVariant::destructive:
        return QColor::fromRgba(destructiveFill);
    case AppButtonVariant::youtube:
        return QColor::fromRgba(youtubeFill);
    case AppButtonVariant::secondary:
    case AppButtonVariant::tertiary:
    case AppButtonVariant::text:
        break;
    }
    return QColor::fromRgba(neutralFill);
}

QColor AppButton::variantForeground(AppButtonVariant variant, const QWidget *context)
{
    switch (variant) {
    case AppButtonVariant::primary:
        return AppThemeContext::appTokens(context).onAccent;
    case AppButtonVariant::destructive:
    case AppButtonVariant::youtube:
        return Qt::white;
    case AppButtonVariant::secondary:
    case AppButtonVariant::tertiary:
    case AppButtonVariant::text:
        break;
    }
    return AppThemeContext::appTokens(context).textPrimary;
}

QColor AppButton::fill() const
{
    return _fill.value_or(variantFill(_variant, this));
}

QColor AppButton::foreground() const
{
    return variantForeground(_variant, this);
}

QColor AppButton::contentColor() const
{
    const KestroControlState s = state();
    // Tested before focus, so a button that is both disabled and focused keeps the disabled
    // colour.
    if (s.disabled)
        return AppThemeContext::appTokens(this).disabled;
    if (s.focused)
        return Qt::white;
    return foreground();
}

KestroBorderSide AppButton::border() const
{
    const QColor f = fill();
    // Compares the colour, not the variant, so a neutral colour given through setFill also gets
    // the plain control border.
    if (f.rgba() == neutralFill)
        return KestroControlStyle::side(state());
    return kestroButtonBorder(f, state());
}

QFont AppButton::labelFont() const
{
    AppTextStyle style = AppThemeContext::textTheme(this).labelLarge;
    style.size = _compact ? 12 : 14;
    style.weight = 600;
    style.letterSpacing = 0;
    return style.font();
}

void AppButton::rebuildLabel()
{
    // The child exists only for a non-empty label outside single-line mode; it is created or
    // deleted here as either condition changes.
    const bool wantMarquee = !_singleLine && !_label.isEmpty();
    if (!wantMarquee && _marquee) {
        delete _marquee;
        _marquee = nullptr;
    } else if (wantMarquee && !_marquee) {
        _marquee = new AppMarqueeText(_label, this);
        _marquee->setObjectName(QStringLiteral("button-label"));
        _marquee->setTextAlign(Qt::AlignCenter);
        _marquee->setStartDelay(std::chrono::milliseconds(3000));
        _marquee->setMinimumCycle(std::chrono::milliseconds(6000));
        // Lets presses on the text reach the button underneath.
        _marquee->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not show a child added to an already visible parent by itself, as happens when
        // an empty label gets text later.
        _marquee->show();
    }
    if (_marquee)
        _marquee->setText(_label);
    // The style goes in before the layout, because metrics takes the label's size from the
    // marquee's styled text.
    applyLabelStyle();
    updateGeometry();
    layoutContent();
    update();
}

void AppButton::applyLabelStyle()
{
    if (!_marquee)
        return;
    AppTextStyle style = AppThemeContext::textTheme(this).labelLarge;
    style.size = _compact ? 12 : 14;
    style.weight = 600;
    style.letterSpacing = 0;
    style.lineHeight = 1.2;
    style.color = contentColor();
    // State changes come through here often, so the marquee is touched only when the style really
    // differs.
    if (_marquee->resolvedStyle() != style)
        _marquee->setTextStyle(style);
}

void AppButton::stateChanged()
{
    applyLabelStyle();
}

bool AppButton::hasLeading() const
{
    return _loading || _svg || !_icon.isNull();
}

AppButton::Metrics AppButton::metrics() const
{
    Metrics m;
    m.padH = _compact ? 10 : 16;
    m.padV = _compact ? 6 : 10;
    if (hasLeading())
        m.leadWidth = _loading ? spinnerSize : iconSize;
    // The gap needs both neighbours: an icon without a label, or a label without an icon, gets
    // none.
    if (hasLeading() && !_label.isEmpty())
        m.gap = iconGap;
    if (_marquee) {
        m.labelWidth = _marquee->textSize().width();
        m.labelHeight = _marquee->textSize().height();
    } else if (!_label.isEmpty()) {
        const QFontMetricsF fm(labelFont());
        m.labelWidth = fm.horizontalAdvance(_label);
        m.labelHeight = fm.height();
    }
    return m;
}

double AppButton::contentScale() const
{
    if (!_singleLine)
        return 1;
    const Metrics m = metrics();
    const double available = width() - 2 * m.padH;
    // An empty row returns here, which also avoids dividing by zero. For example, with padding 16,
    // a 130 wide row in a 120 wide button has 88 available and is scaled to about 0.68.
    if (m.contentWidth() <= 0 || available >= m.contentWidth())
        return 1;
    return std::max(0.0, available / m.contentWidth());
}

QSize AppButton::sizeHint() const
{
    const Metrics m = metrics();
    const double h = _height.value_or(defaultHeight);
    // A 20 wide icon, the gap of 10 and a 100 wide label with padding 16 give 162; an empty button
    // gives 32, raised to 44.
    const double w = std::max(minimumWidth, std::ceil(2 * m.padH + m.contentWidth()));
    return QSize(static_cast<int>(w), static_cast<int>(std::lround(h)));
}

QSize AppButton::minimumSizeHint() const
{
    // The minimum width ignores the content, so a layout may squeeze the button below its row; the
    // label then scrolls or is scaled.
    return QSize(static_cast<int>(minimumWidth), sizeHint().height());
}

void AppButton::layoutContent()
{
    const bool compact = isCompact();
    // Geometry is announced only when the compact form flips, so an ordinary resize does not ask
    // the parent for another layout.
    if (compact != _compact) {
        _compact = compact;
        applyLabelStyle();
        updateGeometry();
    }
    if (!_marquee)
        return;
    const Metrics m = metrics();
    const double available = std::max(0.0, width() - 2 * m.padH);
    // The mark keeps its width and the label gives way. In a 120 wide button with padding 16, a 20
    // wide icon and a 100 wide label, 88 is available, the label gets 58 and starts at x 46; right
    // to left it is mirrored to 16.
    const double labelWidth = std::clamp(available - m.leadWidth - m.gap, 0.0, m.labelWidth);
    const double rowWidth = m.leadWidth + m.gap + labelWidth;
    const double start = (width() - rowWidth) / 2;
    double x = start + m.leadWidth + m.gap;
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - labelWidth;
    const double h = std::ceil(m.labelHeight);
    _marquee->setGeometry(static_cast<int>(std::floor(x)), static_cast<int>(std::floor((height() - h) / 2)),
                          static_cast<int>(std::ceil(labelWidth)), static_cast<int>(h));
}

void AppButton::updateSpinner()
{
    // Visibility counts as well, so a button set loading while hidden starts spinning from
    // showEvent.
    if (_loading && isVisible())
        _spinTimer.start();
    else
        _spinTimer.stop();
    update();
}

void AppButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KestroControlState s = state();
    paintKestroBox(painter, QRectF(rect()), radius, kestroButtonFill(fill(), s), border());
    // The marquee child paints its own text, so without a leading mark nothing is left to draw.
    if (!hasLeading() && _marquee)
        return;

    const Metrics m = metrics();
    const QColor color = contentColor();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double scale = contentScale();
    painter.save();
    // The row is centred; a single-line row that is too wide is scaled down around the centre.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    // Must clamp the label exactly as layoutContent does, or the mark drawn here drifts away from
    // the marquee. Coordinates are relative to the centre: a row of 88 starts at -44.
    const double rowWidth = _marquee ? m.leadWidth + m.gap +
                                           std::clamp(width() - 2 * m.padH - m.leadWidth - m.gap, 0.0, m.labelWidth)
                                     : m.contentWidth();
    double leadX = -rowWidth / 2;
    double labelX = leadX + m.leadWidth + m.gap;
    if (rtl) {
        leadX = rowWidth / 2 - m.leadWidth;
        labelX = -rowWidth / 2;
    }
    if (hasLeading()) {
        const QRectF box(leadX, -m.leadWidth / 2, m.leadWidth, m.leadWidth);
        if (_loading) {
            QPen pen(color, 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree and positive means counter-clockwise, so the
            // negated start turns the 270 degree arc clockwise. The box is inset by 1, half the
            // pen width, to keep the stroke inside it.
            painter.drawArc(box.adjusted(1, 1, -1, -1), -_spinAngle * 16, 270 * 16);
        } else if (_svg) {
            _svg->render(&painter, box);
        } else {
            paintKestroIcon(painter, box, _icon, iconSize, color);
        }
    }
    if (!_marquee && !_label.isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(color);
        QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(labelX, -m.labelHeight / 2, m.labelWidth + 1, m.labelHeight), _label, option);
    }
    painter.restore();
}

void AppButton::resizeEvent(QResizeEvent *event)
{
    KestroPressable::resizeEvent(event);
    layoutContent();
}

void AppButton::showEvent(QShowEvent *event)
{
    KestroPressable::showEvent(event);
    layoutContent();
    updateSpinner();
}

void AppButton::hideEvent(QHideEvent *event)
{
    KestroPressable::hideEvent(event);
    updateSpinner();
}

void AppButton::changeEvent(QEvent *event)
{
    KestroPressable::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        // Text size and mirroring both depend on these changes, so the style, the size hint and
        // the label's position are redone in that order.
        applyLabelStyle();
        updateGeometry();
        layoutContent();
        break;
    default:
        break;
    }
}

} // namespace kestro

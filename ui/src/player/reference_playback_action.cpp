/*
 * Sizes and paints a player button from three inputs: its own flags, the defaults of the nearest
 * scope above it, and the width of its window. A scope hangs on a container as a dynamic property
 * and is found by walking up the parents, so buttons need no pointer handed to them. attach()
 * resolves scope and window on show and on reparenting; after that a scope change or a window
 * resize asks for new geometry and a repaint. Sizes are computed on demand, so a button that has
 * found no scope falls back to its own defaults.
 */
#include "player/reference_playback_action.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_context.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
constexpr const char *scopeProperty = "_kestro_playback_action_scope";
constexpr double labelledPadding = 14;
constexpr double iconLabelGap = 8;
} // namespace

ReferencePlaybackActionScope *ReferencePlaybackActionScope::install(QWidget *container, Values values)
{
    // An unset property converts to a null pointer, so the first install creates the scope. Later
    // installs reuse it, which keeps buttons already connected to it informed.
    auto *scope = qobject_cast<ReferencePlaybackActionScope *>(container->property(scopeProperty).value<QObject *>());
    if (!scope) {
        scope = new ReferencePlaybackActionScope(container);
        container->setProperty(scopeProperty, QVariant::fromValue<QObject *>(scope));
    }
    scope->setValues(values);
    return scope;
}

ReferencePlaybackActionScope *ReferencePlaybackActionScope::of(const QWidget *widget)
{
    // parentWidget() also crosses window borders, so a button in a dialog can find a scope on the
    // widget that owns the dialog.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<ReferencePlaybackActionScope *>(w->property(scopeProperty).value<QObject *>()))
            return scope;
    return nullptr;
}

void ReferencePlaybackActionScope::setValues(Values values)
{
    // Equal values emit nothing, so a repeated install does not start another round of geometry
    // updates in the buttons.
    if (values == _values)
        return;
    _values = values;
    emit changed();
}

ReferencePlaybackAction::ReferencePlaybackAction(const QString &label, KestroIcon icon, QWidget *parent)
    : KestroPressable(parent), _icon(icon)
{
    // With a fixed policy a layout gives the button exactly its sizeHint, so each setter that
    // alters the size has to call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
}

void ReferencePlaybackAction::setLabel(const QString &label)
{
    _label = label;
    setLabelForTools(label);
    updateGeometry();
    update();
}

void ReferencePlaybackAction::setIcon(KestroIcon icon)
{
    _icon = icon;
    update();
}

void ReferencePlaybackAction::setIconOnly(bool on)
{
    _iconOnly = on;
    updateGeometry();
    update();
}

void ReferencePlaybackAction::setSelected(bool on)
{
    _selected = on;
    update();
}

void ReferencePlaybackAction::setAlwaysShowLabel(bool on)
{
    _alwaysShowLabel = on;
    updateGeometry();
    update();
}

void ReferencePlaybackAction::setNeutral(bool on)
{
    _neutral = on;
    update();
}

void ReferencePlaybackAction::setIconScale(double scale)
{
    _iconScale = scale;
    update();
}

double ReferencePlaybackAction::scaleFor(double windowWidth)
{
    // A window 900 wide gives 0.75, raised to 1.0; 1500 gives 1.25; from 1620 on the factor stays
    // at 1.35.
    return std::clamp(windowWidth / 1200.0, 1.0, 1.35);
}

double ReferencePlaybackAction::windowWidth() const
{
    const QWidget *w = window();
    return w ? w->width() : width();
}

bool ReferencePlaybackAction::showsIconOnly() const
{
    if (_alwaysShowLabel)
        return false;
    if (_iconOnly || (_scope && _scope->values().iconOnly))
        return true;
    return windowWidth() < iconOnlyBelowWidth;
}

double ReferencePlaybackAction::fitFactor() const
{
    return _scope ? _scope->values().fit : 1.0;
}

double ReferencePlaybackAction::buttonHeight() const
{
    // A scope height replaces the window scaling but not the fit: 36 with a fit of 0.5 gives 18.
    if (_scope && _scope->values().height)
        return *_scope->values().height * fitFactor();
    return 44 * scaleFor(windowWidth()) * fitFactor();
}

double ReferencePlaybackAction::iconSize() const
{
    const double h = buttonHeight();
    if (!showsIconOnly())
        return 18 * scaleFor(windowWidth()) * fitFactor();
    const double scale = _scope && _scope->values().iconScale ? *_scope->values().iconScale : _iconScale;
    // The icon keeps 8 pixels free on each side. With scale 0.62 a height of 44 gives 27.28, but a
    // height of 36 gives 22.32, cut to 20. The inner max keeps the upper bound from going below 0,
    // which std::clamp does not allow.
    return std::clamp(scale * h, 0.0, std::max(0.0, h - 16));
}

QColor ReferencePlaybackAction::fill() const
{
    if (!_neutral && _selected)
        return AppThemeContext::appTokens(this).accent;
    return QColor::fromRgba(KestroControlStyle::neutralFill);
}

QFont ReferencePlaybackAction::labelFont() const
{
    AppTextStyle style;
    style.size = 12 * scaleFor(windowWidth()) * fitFactor();
    style.weight = 600;
    return style.font();
}

QSize ReferencePlaybackAction::sizeHint() const
{
    const double h = buttonHeight();
    if (showsIconOnly())
        return QSize(static_cast<int>(std::lround(h)), static_cast<int>(std::lround(h)));
    const double labelWidth = _label.isEmpty() ? 0 : QFontMetricsF(labelFont()).horizontalAdvance(_label);
    const double content = (_icon.isNull() ? 0 : iconSize()) +
                           (_icon.isNull() || _label.isEmpty() ? 0 : iconLabelGap * fitFactor()) + labelWidth;
    // At window width 1200 and fit 1, an icon with a label 50 wide needs 18 + 8 + 50 + 28 = 104. A
    // very short label still gets a button at least as wide as it is high.
    const double w = std::max(h, content + 2 * labelledPadding * fitFactor());
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::lround(h)));
}

void ReferencePlaybackAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor fillColour = fill();
    const bool neutralFill = fillColour == QColor::fromRgba(KestroControlStyle::neutralFill);
    const KestroButtonStyle style = KestroControlStyle::button(fillColour, Qt::white, neutralFill, 11);
    const KestroControlState s = state();
    style.paint(painter, QRectF(rect()), s);
    const QColor fg = s.disabled ? AppThemeContext::appTokens(this).disabled : style.foreground;
    if (showsIconOnly()) {
        paintKestroIcon(painter, QRectF(rect()), _icon, iconSize(), fg);
        return;
    }
    const double icon = _icon.isNull() ? 0 : iconSize();
    const double gap = _icon.isNull() || _label.isEmpty() ? 0 : iconLabelGap * fitFactor();
    const QFontMetricsF metrics(labelFont());
    const double labelWidth = metrics.horizontalAdvance(_label);
    const double content = icon + gap + labelWidth;
    // Icon and label are centred as one block. At width 104 with a 50 wide label x is 14: the icon
    // starts at 14 and the label at 40, or mirrored at 72 and 14 in right-to-left layouts.
    double x = (width() - content) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconRect(rtl ? width() - x - icon : x, 0, icon, height());
    paintKestroIcon(painter, iconRect, _icon, icon, fg);
    x += icon + gap;
    const QRectF labelRect(rtl ? width() - x - labelWidth : x, 0, labelWidth + 1, height());
    painter.setFont(labelFont());
    painter.setPen(fg);
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, _label);
}

void ReferencePlaybackAction::attach()
{
    // Can run any number of times, since connections and filters move only when the target
    // differs. The old scope is disconnected first, or it would go on triggering updates here.
    ReferencePlaybackActionScope *scope = ReferencePlaybackActionScope::of(this);
    if (scope != _scope) {
        if (_scope)
            disconnect(_scope, nullptr, this, nullptr);
        _scope = scope;
        if (scope)
            connect(scope, &ReferencePlaybackActionScope::changed, this, [this] {
                updateGeometry();
                update();
            });
    }
    QWidget *w = window();
    if (w != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = w;
        // A button without a parent is its own window and needs no filter on itself.
        if (w && w != this)
            w->installEventFilter(this);
    }
    updateGeometry();
}

void ReferencePlaybackAction::changeEvent(QEvent *event)
{
    KestroPressable::changeEvent(event);
    // This event reaches only the widget that was itself reparented. When an ancestor moves to
    // another window, the attach in showEvent catches up.
    if (event->type() == QEvent::ParentChange)
        attach();
}

void ReferencePlaybackAction::showEvent(QShowEvent *event)
{
    KestroPressable::showEvent(event);
    attach();
}

bool ReferencePlaybackAction::eventFilter(QObject *watched, QEvent *event)
{
    // The window can change width without this button being resized, yet scale and icon-only mode
    // depend on that width. The event is only observed and goes on to the window.
    if (watched == _window && event->type() == QEvent::Resize) {
        updateGeometry();
        update();
    }
    return KestroPressable::eventFilter(watched, event);
}

} // namespace kestro

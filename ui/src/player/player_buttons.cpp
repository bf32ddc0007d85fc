/*
 * Provides the busy spinner, the square control button, the episode offer, the resolution badge
 * and the dock button used around the video. The dock button wraps a control button and resizes it
 * with the window, and the control button in turn owns a spinner while it is busy. The control
 * button looks up its interaction state while painting, and a change found there starts a fade
 * whose steps ask for further repaints. The badge takes its scale from an enclosing action scope,
 * so its hint and its painting both go through the same fit value.
 */
#include "player/player_buttons.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
constexpr QRgb controlFill = 0xFF141824;
constexpr QRgb badgeFill = 0xFF6D4AFF;
constexpr QRgb badgeBorder = 0xFFC1AFFF;
constexpr double badgePaddingX = 10;
constexpr double badgePaddingY = 5;
} // namespace

// Sets up the timer but does not start it; showEvent does that. At 12 degrees per 33 ms, a full
// turn takes 30 steps, about one second.
PlayerBusySpinner::PlayerBusySpinner(double size, QColor color, QWidget *parent)
    : QWidget(parent), _size(size), _color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _frames.setInterval(33);
    connect(&_frames, &QTimer::timeout, this, [this] {
        _angle = (_angle + 12) % 360;
        update();
    });
}

QSize PlayerBusySpinner::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(_size));
    return {side, side};
}

void PlayerBusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(2.0, _size / 10);
    // The square is centred because the widget can be larger than the spinner, and inset by half
    // the stroke so the pen stays within the size. A 22 spinner in a 48 button has stroke 2.2, so
    // the box starts at 14.1 and is 19.8 wide.
    const QRectF box(QPointF((width() - _size) / 2 + stroke / 2, (height() - _size) / 2 + stroke / 2),
                     QSizeF(_size - stroke, _size - stroke));
    painter.setPen(QPen(_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise; the minus sign makes the
    // three-quarter arc turn clockwise.
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void PlayerBusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _frames.start();
}

void PlayerBusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _frames.stop();
}

PlayerControlButton::PlayerControlButton(KestroIcon icon, double size, QWidget *parent)
    : KestroPressable(parent), _icon(icon), _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _fade.setDuration(stateAnimationMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Starting with both ends of the fade equal lets the first paint show the current state
    // without a fade, unless the state has changed by then.
    _to = state();
    _from = _to;
}

void PlayerControlButton::setIcon(KestroIcon icon)
{
    _icon = icon;
    update();
}

void PlayerControlButton::setButtonSize(double size)
{
    _size = size;
    updateGeometry();
    update();
}

void PlayerControlButton::setIconSize(double size)
{
    _iconSize = size;
    update();
}

// The spinner pointer is the busy flag itself, so it must be null again after the delete. A call
// that repeats the current state returns early, and a different spinner size is then ignored.
void PlayerControlButton::setBusy(bool busy, double spinnerSize)
{
    if (busy == isBusy())
        return;
    if (busy) {
        _spinner = new PlayerBusySpinner(spinnerSize, Qt::white, this);
        _spinner->setGeometry(rect());
        // A child added to a parent already on screen stays hidden until shown, and showing it
        // also starts its timer.
        _spinner->show();
    } else {
        delete _spinner;
        _spinner = nullptr;
    }
    update();
}

QColor PlayerControlButton::iconColor() const
{
    return state().disabled ? withOpacity(Qt::white, 0.38) : QColor(Qt::white);
}

QSize PlayerControlButton::sizeHint() const
{
    const int side = static_cast<int>(std::lround(_size));
    return {side, side};
}

void PlayerControlButton::resizeEvent(QResizeEvent *event)
{
    KestroPressable::resizeEvent(event);
    // The spinner is in no layout, so the button has to resize it by hand.
    if (_spinner)
        _spinner->setGeometry(rect());
}

// Called from paintEvent with the state just read. An unchanged target returns at once, so the
// repaints made by the fade do not restart it.
void PlayerControlButton::animateTo(const KestroControlState &next)
{
    if (next == _to)
        return;
    _from = _to;
    _to = next;
    // Starting a running animation does nothing in Qt, so it is stopped first to begin again from
    // 0.
    _fade.stop();
    _fade.start();
}

void PlayerControlButton::paintEvent(QPaintEvent *)
{
    const KestroControlState s = state();
    animateTo(s);
    // When no fade is running, t is 1 and the target look is drawn in full.
    const double t = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toDouble() : 1.0;
    const QColor base = QColor::fromRgba(controlFill);
    const QColor fill = lerpColor(kestroButtonFill(base, _from), kestroButtonFill(base, _to), t);
    // Begins as the target's outline, and just colour and width are blended: from width 1 to 2 at
    // t 0.25 gives 1.25.
    KestroBorderSide side = KestroControlStyle::side(_to);
    const KestroBorderSide fromSide = KestroControlStyle::side(_from);
    side.color = lerpColor(fromSide.color, side.color, t);
    side.width = fromSide.width + (side.width - fromSide.width) * t;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintKestroBox(painter, box, 10, fill, side);
    // The veil follows the pressed state directly, without fading, and lies under the icon.
    if (s.pressed) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, withOpacity(Qt::white, 0.12));
    }
    if (!_spinner)
        paintKestroIcon(painter, box, _icon, _iconSize.value_or(std::min(width(), height())), iconColor());
}

PlayerEpisodeButton::PlayerEpisodeButton(const QString &label, std::function<void()> onPressed, KestroIcon icon,
                                         QWidget *parent)
    : ReferencePlaybackAction(label, icon, parent)
{
    setSelected(true);
    setAlwaysShowLabel(true);
    setIconScale(0.45);
    setOnPressed(std::move(onPressed));
}

// The fixed direction keeps "1920 × 1080" in order inside a right-to-left page.
PlayerResolutionBadge::PlayerResolutionBadge(const QString &text, std::optional<double> height, double fontSize,
                                             QWidget *parent)
    : QWidget(parent), _text(text), _height(height), _fontSize(fontSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLayoutDirection(Qt::LeftToRight);
}

void PlayerResolutionBadge::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

void PlayerResolutionBadge::setBadgeHeight(std::optional<double> height)
{
    _height = height;
    updateGeometry();
    update();
}

void PlayerResolutionBadge::setFontSize(double size)
{
    _fontSize = size;
    updateGeometry();
    update();
}

double PlayerResolutionBadge::fit() const
{
    const ReferencePlaybackActionScope *scope = ReferencePlaybackActionScope::of(this);
    return scope ? scope->values().fit : 1.0;
}

// The font size is multiplied by the fit, while the absolute letter spacing stays at 0.4 pixels.
QFont PlayerResolutionBadge::badgeFont() const
{
    AppTextStyle style;
    style.size = _fontSize * fit();
    style.weight = 800;
    style.letterSpacing = 0.4;
    style.lineHeight = 1.2;
    QFont font = style.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

// Without a set height, the box is the font height plus padding. With one, the fit scales it:
// height 28 at fit 0.5 gives 14, with 5 of padding on each side instead of 10.
QSize PlayerResolutionBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    const double f = fit();
    const double w = metrics.horizontalAdvance(_text) + 2 * badgePaddingX * f;
    const double h = _height ? *_height * f : metrics.height() + 2 * badgePaddingY * f;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::lround(h))};
}

void PlayerResolutionBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintKestroBox(painter, QRectF(rect()), 6, QColor::fromRgba(badgeFill), {QColor::fromRgba(badgeBorder), 1});
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    const double padding = badgePaddingX * fit();
    painter.drawText(QRectF(rect()).adjusted(padding, 0, -padding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, _text);
}

// The callback is moved into the member first and handed on from there, so onPressed() can still
// return it. The button must exist before applySize, which replaces its initial 48.
PlaybackDockButton::PlaybackDockButton(PlaybackIcon icon, const QString &label, std::function<void()> onPressed,
                                       QWidget *parent)
    : QWidget(parent), _icon(icon), _label(label), _onPressed(std::move(onPressed))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _button = new PlayerControlButton(playbackGlyph(icon), 48, this);
    _button->setLabel(label);
    _button->setOnPressed(_onPressed);
    layout->addWidget(_button);
    applySize();
}

// A 1280 by 720 window gives 52 and a 900 by 500 one gives 48.
double PlaybackDockButton::roundButtonSize(QSizeF windowSize)
{
    const double shorter = std::min(windowSize.width(), windowSize.height());
    return std::clamp(shorter >= 600 ? 52.0 : 48.0, 44.0, 88.0);
}

void PlaybackDockButton::setBusy(bool busy)
{
    _button->setBusy(busy, 22);
}

void PlaybackDockButton::applySize()
{
    const QWidget *w = window();
    // With no parent the widget is its own window, and its own size says nothing about the space
    // around it, so 1200 by 800 stands in and gives 52.
    const double size = roundButtonSize(w && w != this ? QSizeF(w->size()) : QSizeF(1200, 800));
    _button->setButtonSize(size);
    _button->setIconSize(0.48 * size);
    updateGeometry();
}

QSize PlaybackDockButton::sizeHint() const
{
    return _button->sizeHint();
}

// The top-level window can change when the widget is moved to another parent, so the resize filter
// is moved here, on show. The guarded pointer turns null if the old window is destroyed, which the
// test before removing the filter relies on.
void PlaybackDockButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *w = window();
    if (w != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = w;
        if (w && w != this)
            w->installEventFilter(this);
    }
    applySize();
}

bool PlaybackDockButton::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives. The event is not consumed, so
    // the window still handles it.
    if (watched == _window && event->type() == QEvent::Resize)
        applySize();
    return QWidget::eventFilter(watched, event);
}

} // namespace kestro

/*
 * Implements two layers of player controls, a full chrome and a smaller preview, with the tap and
 * fade helpers they share. Each layer keeps its controls in a child that is faded and then hidden,
 * while an event filter on the layer itself tells single from double taps. Callers hand in widgets
 * through setters, which store them in guarded pointers and then call relayout(). That method
 * places everything by hand from size hints, and runs again on resizes and layout requests. In the
 * full chrome the episode offers sit outside the faded child, so they stay usable while the
 * controls are hidden.
 */
#include "player/reference_playback_chrome.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/player_fit_row.h"
#include "player/player_text.h"
#include "ports/timer_scheduler.h"
#include "text/app_marquee_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr QRgb liveRed = 0xFFE53935;
constexpr QRgb lightViolet = 0xFFC1AFFF;
constexpr QRgb darkViolet = 0xFF2A1F5C;

// Uses the same factor as the buttons, so parts sized with it grow in step with them.
double windowScale(const QWidget *widget)
{
    const QWidget *w = widget->window();
    return ReferencePlaybackAction::scaleFor(w ? w->width() : widget->width());
}

// Puts `widget` (if any) into `slot` as a shown child of `parent`, hiding the one it replaces.
void fillSlot(QPointer<QWidget> &slot, QWidget *widget, QWidget *parent)
{
    // The replaced widget is hidden but neither deleted nor detached. Passing the same widget
    // again skips the hide and so avoids a flicker.
    if (slot && slot != widget)
        slot->hide();
    slot = widget;
    if (widget) {
        widget->setParent(parent);
        // A change of parent leaves a widget hidden, so it has to be shown explicitly.
        widget->show();
    }
}

// A widget that paints with a function and takes no pointer input.
class PaintedBox : public QWidget {
public:
    PaintedBox(QWidget *parent, std::function<void(QPainter &, const QWidget &)> paint)
        : QWidget(parent), _paint(std::move(paint))
    {
        // Presses fall through to the widget behind, so a tap on the scrim or the titles still
        // travels up to the tap gesture. The attribute also cuts off child widgets, so a box that
        // holds buttons must switch it back off.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    std::function<QSize()> hint;
    QSize sizeHint() const override { return hint ? hint() : QWidget::sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, *this);
    }

private:
    std::function<void(QPainter &, const QWidget &)> _paint;
};

} // namespace

// The wait before a single tap is reported equals the system's double-click interval, because only
// after it can a double click be ruled out. The gesture is a child of its target and dies with it.
PlayerTapGesture::PlayerTapGesture(QWidget *target)
    : QObject(target), _target(target), _delay(std::chrono::milliseconds(QApplication::doubleClickInterval()))
{
    target->installEventFilter(this);
}

bool PlayerTapGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _target)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            _pressed = true;
            // Consumed so that the press does not travel on to the widgets behind the target.
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        // A release counts only after a press seen here. Presses that a child button accepts do
        // not arrive, so pressing a control is not also a tap on the view.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || !_pressed)
            break;
        _pressed = false;
        // With no double tap to wait for, the tap is reported on release without delay.
        if (!_onDoubleTap) {
            if (_onTap)
                _onTap();
            return true;
        }
        if (_pendingTap && _pendingTap->isActive())
            return true; // the second tap of a double tap is handled by the double-click event
        TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
        // The scheduled callback may fire after the gesture is gone, hence the guarded pointer. It
        // reads _onTap when it fires, so a handler replaced in the meantime is the one called.
        QPointer<PlayerTapGesture> alive(this);
        _pendingTap = timers.start(_delay, [alive] {
            if (alive && alive->_onTap)
                alive->_onTap();
        });
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The second click of a double click whose first click was elsewhere (the card that opened
            // this page) is a press here like any other: a double tap is two taps on this view.
            if (_onDoubleTap && !(_pendingTap && _pendingTap->isActive())) {
                // The release that follows then takes the normal path and starts the wait for a
                // single tap.
                _pressed = true;
                return true;
            }
            // Clearing the flag makes the release after a double click fall through, so it does
            // not start another tap. The waiting single tap is cancelled before the handler runs,
            // so one gesture does not report both.
            _pressed = false;
            if (_pendingTap)
                _pendingTap->cancel();
            _pendingTap.reset();
            if (_onDoubleTap)
                _onDoubleTap();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

PlayerControlsFade::PlayerControlsFade(QWidget *faded) : QObject(faded), _faded(faded)
{
    // The effect is enabled only while a fade runs, because it makes the whole subtree render
    // through an offscreen image. setGraphicsEffect hands its ownership to the faded widget.
    _effect = new QGraphicsOpacityEffect(faded);
    _effect->setOpacity(1.0);
    _effect->setEnabled(false);
    faded->setGraphicsEffect(_effect);
    _animation.setDuration(durationMs);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _effect->setOpacity(value.toDouble()); });
    // A fade out hides the widget only here, at its end; hiding it earlier would cut the animation
    // short.
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        _effect->setEnabled(false);
        _faded->setVisible(_visible);
        emit settled();
    });
}

double PlayerControlsFade::opacity() const
{
    // Outside a running fade the effect is disabled and its stored opacity may be stale, so the
    // answer comes from the target state.
    if (_animation.state() == QAbstractAnimation::Running)
        return _effect->opacity();
    return _visible ? 1.0 : 0.0;
}

void PlayerControlsFade::setVisible(bool visible, bool animate)
{
    if (visible == _visible)
        return;
    // Must be read before the animation is stopped. Reversing a fade out that has reached 0.4
    // starts the fade in at 0.4 instead of jumping to 0. An interrupted fade does not reach
    // finished, so settled is emitted only for the change that replaces it.
    const double from = _animation.state() == QAbstractAnimation::Running ? _effect->opacity() : (visible ? 0.0 : 1.0);
    _visible = visible;
    _animation.stop();
    // Hidden controls take no pointer from the moment they start to fade.
    _faded->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // Without animation settled is emitted before this call returns, so listeners run inside the
    // caller's stack.
    if (!animate || _animation.duration() <= 0) {
        _effect->setEnabled(false);
        _faded->setVisible(visible);
        emit settled();
        return;
    }
    _effect->setEnabled(true);
    // The start opacity is set before the widget is shown, or a fade in could flash at full
    // strength. For a fade out the show changes nothing, as the widget has to stay visible until
    // the end.
    _effect->setOpacity(from);
    _faded->setVisible(true);
    _animation.setStartValue(from);
    _animation.setEndValue(visible ? 1.0 : 0.0);
    _animation.start();
}

ReferencePlaybackChrome::ReferencePlaybackChrome(QWidget *parent) : QWidget(parent)
{
    // Siblings stack in the order they are created, so the scrim made first lies behind the bars
    // and rows that follow.
    _faded = new QWidget(this);
    _scrim = new PaintedBox(_faded, [](QPainter &painter, const QWidget &w) {
        QLinearGradient gradient(0, 0, 0, w.height());
        gradient.setColorAt(0, QColor(0, 0, 0, 150));
        gradient.setColorAt(0.45, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 235));
        painter.fillRect(w.rect(), gradient);
    });

    _topBar = new QWidget(_faded);
    _topBar->setObjectName(QStringLiteral("playback-top-bar"));
    // The bar keeps its back button on the left in right-to-left languages too, which matches
    // relayout(), where this bar is not mirrored.
    _topBar->setLayoutDirection(Qt::LeftToRight);
    // The stored handler is looked up at click time, so setOnBack can replace it without touching
    // the button.
    _back = new KestroBackButton([this] {
        if (_onBack)
            _onBack();
    }, _topBar);
    _heading = new QWidget(_topBar);
    auto *live = new PaintedBox(_heading, [](QPainter &painter, const QWidget &w) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(liveRed));
        painter.drawRoundedRect(QRectF(w.rect()), 4, 4);
        QFont font = playerTextStyle(10, 700, Qt::white).font();
        const QString text = QStringLiteral("• ") + liveWord(&w);
        const double wanted = QFontMetricsF(font).horizontalAdvance(text) + 8;
        // Shrinks the text to the badge: a wanted width of 60 in a badge 48 wide gives 10 * 48 /
        // 60 = 8 pixels. The lower bound of 1 is there because a pixel size of 0 is invalid.
        if (wanted > w.width())
            font.setPixelSize(std::max(1, int(10 * w.width() / wanted)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(w.rect(), Qt::AlignCenter, text);
    });
    live->setObjectName(QStringLiteral("playback-live-marker"));
    _liveBadge = live;
    _liveBadge->hide();
    _title = makePlayerMarquee(_heading, playerTextStyle(22, 700));
    _title->setObjectName(QStringLiteral("playback-heading"));
    _subtitle = makePlayerMarquee(_heading, playerTextStyle(13, 500));
    _subtitle->setObjectName(QStringLiteral("playback-subheading"));
    _subtitle->hide();

    _topRight = new PlayerFitRow(_topBar);
    _topRight->setObjectName(QStringLiteral("playback-top-actions"));
    _topRight->setScopeDefaults({.iconOnly = true, .height = std::nullopt, .iconScale = 0.62});
    _badge = new PlayerResolutionBadge({}, std::nullopt, 18, _topRight);
    _badge->hide();

    _bottomRow = new PlayerFitRow(_faded);
    _bottomRow->setObjectName(QStringLiteral("playback-bottom-row"));
    _transportRow = new PlayerFitRow(_faded);
    _transportRow->setObjectName(QStringLiteral("playback-transport-row"));
    _utilityBox = new QWidget(_faded);
    _utilityBox->setObjectName(QStringLiteral("playback-utility-lines"));

    // A child of the chrome and not of _faded, so hiding the controls leaves the episode offers on
    // screen.
    _episodes = new QWidget(this);
    _episodes->setObjectName(QStringLiteral("episode-actions-overlay"));
    _episodes->hide();

    _fade = new PlayerControlsFade(_faded);
    connect(_fade, &PlayerControlsFade::settled, this, &ReferencePlaybackChrome::applyPointerPolicy);
    _gesture = new PlayerTapGesture(this);
    relayout();
}

ReferencePlaybackChrome::~ReferencePlaybackChrome() = default;

QWidget *ReferencePlaybackChrome::bottomRow() const
{
    return _bottomRow;
}

double ReferencePlaybackChrome::sideInset() const
{
    // A width of 1000 gives 28. Below about 429 the inset stays at 12, above about 1571 at 44.
    return std::clamp(0.028 * width(), 12.0, 44.0);
}

void ReferencePlaybackChrome::setTitle(const QString &title)
{
    // Needs no relayout: the heading's height comes from the text style and its width from the
    // space left over, not from the text.
    _title->setText(title);
}

void ReferencePlaybackChrome::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    relayout();
}

void ReferencePlaybackChrome::setResolutionLabel(std::optional<QString> label)
{
    _badge->setText(label.value_or(QString()));
    const bool shown = label.has_value();
    // isHidden() tells the badge's own state even while the whole chrome is invisible, which
    // isVisible() would not. The top group is rebuilt only when this state flips, because the
    // badge belongs to it only while shown.
    if (shown != !_badge->isHidden()) {
        _badge->setVisible(shown);
        // Passes a copy of the list, since setTopActions clears _topActions before it fills it
        // again.
        setTopActions(QList<QWidget *>(_topActions.begin(), _topActions.end()));
    }
}

void ReferencePlaybackChrome::setLive(bool live)
{
    _live = live;
    _liveBadge->setVisible(live);
    relayout();
}

void ReferencePlaybackChrome::setControlsVisible(bool visible, bool animate)
{
    _fade->setVisible(visible, animate);
    // Applied at once as well, because an animated change emits settled only at its end and hidden
    // controls must let the pointer through from the start.
    applyPointerPolicy();
}

void ReferencePlaybackChrome::applyPointerPolicy()
{
    // While hidden only the episode offers take the pointer: taps elsewhere reach the view below.
    if (_fade->isShown()) {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    } else if (!_episodeActions.isEmpty() && _episodes->isVisible()) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // The transparent attribute would take the offers along with the rest, so the chrome is
        // instead cut down to their rectangle. The mask is a copy of the geometry and has to be
        // set again whenever the offers move.
        setMask(QRegion(_episodes->geometry()));
    } else {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
}

void ReferencePlaybackChrome::setOnTap(std::function<void()> onTap)
{
    _gesture->setOnTap(std::move(onTap));
}

void ReferencePlaybackChrome::setOnDoubleTap(std::function<void()> onDoubleTap)
{
    _gesture->setOnDoubleTap(std::move(onDoubleTap));
}

void ReferencePlaybackChrome::setOnBack(std::function<void()> onBack)
{
    _onBack = std::move(onBack);
}

void ReferencePlaybackChrome::setTimerScheduler(TimerScheduler *timers)
{
    _gesture->setTimerScheduler(timers);
}

// Swaps the widgets in a slot. Those dropped are hidden but not deleted, those in both lists are
// left alone, and null entries are skipped. A null parent means the widgets are only recorded
// here, and parenting and showing them is left to the later layout step.
void ReferencePlaybackChrome::adopt(QList<QPointer<QWidget>> &slot, const QList<QWidget *> &next, QWidget *parent)
{
    for (const auto &old : std::as_const(slot))
        if (old && !next.contains(old.data()))
            old->hide();
    slot.clear();
    for (QWidget *w : next) {
        if (!w)
            continue;
        slot << w;
        if (parent && w->parentWidget() != parent)
            w->setParent(parent);
        if (parent)
            w->show();
    }
}

void ReferencePlaybackChrome::setCenterControl(QWidget *control)
{
    fillSlot(_center, control, _faded);
    relayout();
}

void ReferencePlaybackChrome::setTransportActions(const QList<QWidget *> &actions)
{
    adopt(_transport, actions, nullptr);
    relayout();
}

void ReferencePlaybackChrome::setUtilityActions(const QList<QWidget *> &actions)
{
    adopt(_utility, actions, nullptr);
    relayout();
}

void ReferencePlaybackChrome::setTopActions(const QList<QWidget *> &actions)
{
    adopt(_topActions, actions, nullptr);
    QList<QWidget *> group;
    // While shown, the badge comes before the actions in the same group, so both share the width
    // given to the row.
    if (!_badge->isHidden())
        group << _badge;
    for (const auto &w : std::as_const(_topActions))
        group << w.data();
    _topRight->setGroups({group});
    relayout();
}

void ReferencePlaybackChrome::setEpisodeActions(const QList<QWidget *> &actions)
{
    adopt(_episodeActions, actions, _episodes);
    _episodes->setVisible(!_episodeActions.isEmpty());
    // Comes before the pointer policy, which builds its mask from the geometry set here.
    relayout();
    applyPointerPolicy();
}

void ReferencePlaybackChrome::setProgress(QWidget *progress)
{
    fillSlot(_progress, progress, _faded);
    relayout();
}

bool ReferencePlaybackChrome::event(QEvent *event)
{
    // Qt posts this when a direct child changes its size hint or is shown or hidden. The chrome
    // has no QLayout to answer it, so the manual layout does.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

void ReferencePlaybackChrome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReferencePlaybackChrome::relayout()
{
    // Showing, reparenting and resizing children below can lead back here; the flag turns such a
    // nested call into a no-op.
    if (_laying)
        return;
    _laying = true;
    const int W = width();
    const int H = height();
    const bool compact = isCompactLayout();
    const bool isShort = isShortLayout();
    const double a = sideInset();
    const double s = windowScale(this);
    const int edge = isShort ? 8 : 24;
    _faded->setGeometry(rect());
    _scrim->setGeometry(rect());

    // Top bar.
    _badge->setBadgeHeight(44 * s);
    _badge->setFontSize(compact ? 16 : 18);
    _topRight->setAvailableWidth((compact ? 0.56 : 0.5) * W);
    const QSize backHint = _back->sizeHint();
    const QSize rightHint = _topRight->isEmpty() ? QSize(0, 0) : _topRight->sizeHint();
    // In wide layouts the title is a 48th of the width: 1200 gives 25, up to 1056 it stays at 22
    // and from 1536 at 32.
    AppTextStyle titleStyle = playerTextStyle(compact ? 18 : std::clamp(W / 48.0, 22.0, 32.0), 700, Qt::white);
    _title->setTextStyle(titleStyle);
    // A title of 25 gives a subtitle of 13.75; a compact title of 18 would give 9.9, raised to 12.
    _subtitle->setTextStyle(playerTextStyle(std::max(12.0, titleStyle.size * 0.55), 500,
                                      AppThemeContext::appTokens(this).textMuted));
    const double titleHeight = titleStyle.size * titleStyle.lineHeight;
    const double subtitleHeight = _subtitle->isHidden() ? 0 : _subtitle->sizeHint().height();
    const double headingHeight = titleHeight + subtitleHeight;
    const int barWidth = std::max(0, static_cast<int>(W - 2 * a));
    // The bar is as high as the tallest of back button, heading and actions, and each of them is
    // centred in it.
    const int barHeight = static_cast<int>(std::ceil(std::max({double(backHint.height()), headingHeight,
                                                               double(rightHint.height())})));
    _topBar->setGeometry(static_cast<int>(a), edge, barWidth, barHeight);
    _back->setGeometry(0, (barHeight - backHint.height()) / 2, backHint.width(), backHint.height());
    _topRight->setGeometry(barWidth - rightHint.width(), (barHeight - rightHint.height()) / 2, rightHint.width(),
                           rightHint.height());
    const int headingLeft = backHint.width() + 12;
    // The heading gets what is left between its neighbours, with gaps of 12. A bar of 1000 with a
    // back button of 44 and actions of 200 leaves 1000 - 56 - 212 = 732.
    const int headingWidth = std::max(0, barWidth - headingLeft - (rightHint.width() > 0 ? rightHint.width() + 12 : 0));
    _heading->setGeometry(headingLeft, static_cast<int>((barHeight - headingHeight) / 2), headingWidth,
                          static_cast<int>(std::ceil(headingHeight)));
    int titleLeft = 0;
    if (_live) {
        // The marker takes at most 30 % of the heading so that the title keeps some room: a
        // heading of 100 gives a marker of 30 and a title starting at 38.
        const double liveWidth = std::min(48.0, 0.3 * headingWidth);
        _liveBadge->setGeometry(0, static_cast<int>((titleHeight - 18) / 2), static_cast<int>(liveWidth), 18);
        titleLeft = static_cast<int>(liveWidth) + 8;
    }
    _title->setGeometry(titleLeft, 0, std::max(0, headingWidth - titleLeft), static_cast<int>(std::ceil(titleHeight)));
    if (!_subtitle->isHidden())
        _subtitle->setGeometry(0, static_cast<int>(titleHeight), headingWidth, static_cast<int>(subtitleHeight));

    // Centre control.
    if (_center) {
        _center->setVisible(!isShort);
        const QSize hint = _center->sizeHint();
        _center->setGeometry((W - hint.width()) / 2, (H - hint.height()) / 2, hint.width(), hint.height());
    }

    // Bottom block, from the bottom edge upwards.
    const int blockWidth = barWidth;
    // The running upper edge of what has been placed so far. Each block subtracts its height and
    // gap, then sits at the result, so the order of the blocks below is their order on screen from
    // bottom to top.
    double bottom = H - edge;
    QList<QWidget *> transport;
    for (const auto &w : std::as_const(_transport))
        if (w)
            transport << w.data();
    QList<QWidget *> utility;
    for (const auto &w : std::as_const(_utility))
        if (w)
            utility << w.data();
    // Wide or short layouts put transport and utility actions in one row. Tall compact ones stack
    // them, with the transport row above centred lines of utility actions.
    if (!compact || isShort) {
        // The row not in use is emptied before the other takes the buttons, so they are not listed
        // in both.
        _transportRow->setGroups({});
        _utilityBox->hide();
        _bottomRow->show();
        _bottomRow->setGroups({transport, utility});
        _bottomRow->setAvailableWidth(blockWidth, true);
        const QSize hint = _bottomRow->sizeHint();
        bottom -= hint.height();
        _bottomRow->setGeometry(static_cast<int>(a), static_cast<int>(bottom), blockWidth, hint.height());
    } else {
        _bottomRow->setGroups({});
        _bottomRow->hide();
        _utilityBox->show();
        for (QWidget *w : utility) {
            if (w->parentWidget() != _utilityBox)
                w->setParent(_utilityBox);
            w->show();
        }
        // The lines are laid out from 0,0 in the box's own coordinates. The rectangle is merely
        // tall enough not to limit them, and the returned height then decides where the box goes.
        const double linesHeight = layoutCentredLines(utility, QRect(0, 0, blockWidth, 10000), 8);
        bottom -= linesHeight;
        _utilityBox->setGeometry(static_cast<int>(a), static_cast<int>(bottom), blockWidth,
                                 static_cast<int>(std::ceil(linesHeight)));
        _transportRow->setGroups({transport});
        _transportRow->setAvailableWidth(blockWidth);
        const QSize hint = _transportRow->sizeHint();
        // The gap of 10 exists only above utility lines. With a height of 800 and an edge of 24,
        // lines of 92 start at 684, and a transport row of 44 starts at 630 and ends at 674.
        bottom -= hint.height() + (utility.isEmpty() ? 0 : 10);
        _transportRow->setGeometry(static_cast<int>(a + (blockWidth - hint.width()) / 2.0), static_cast<int>(bottom),
                                   hint.width(), hint.height());
    }
    if (_progress) {
        // A progress widget may need more height when it is narrow, so its height is asked for at
        // the actual block width.
        const int height = _progress->hasHeightForWidth() ? _progress->heightForWidth(blockWidth)
                                                          : _progress->sizeHint().height();
        bottom -= height + 12;
        _progress->setGeometry(static_cast<int>(a), static_cast<int>(bottom), blockWidth, height);
    }
    if (!_episodeActions.isEmpty()) {
        // Right-aligned lines of offers.
        QList<QWidget *> offers;
        for (const auto &w : std::as_const(_episodeActions))
            if (w)
                offers << w.data();
        double lineWidth = 0;
        double height = 0;
        for (QWidget *w : offers) {
            // The gap is added only from the second offer on: widths of 120 and 100 give 230.
            lineWidth += w->sizeHint().width() + (lineWidth > 0 ? 10 : 0);
            height = std::max(height, double(w->sizeHint().height()));
        }
        const int width = static_cast<int>(std::min<double>(lineWidth, blockWidth));
        bottom -= height + 12;
        _episodes->setGeometry(static_cast<int>(a + blockWidth - width), static_cast<int>(bottom), width,
                               static_cast<int>(height));
        // Filled from the right edge leftwards, so the first offer ends up rightmost. With widths
        // of 120 and 100 in a line of 230, the first starts at 110 and the second at 0.
        double x = width;
        for (QWidget *w : offers) {
            const QSize hint = w->sizeHint();
            x -= hint.width();
            w->setGeometry(static_cast<int>(x), 0, hint.width(), hint.height());
            x -= 10;
        }
        // Keeps the offers in front of the faded controls, so they get the clicks where the two
        // overlap.
        _episodes->raise();
    }
    _laying = false;
    // The offers may have moved, so the mask that follows them is refreshed. Shown controls use no
    // mask and need nothing here.
    if (!_fade->isShown())
        applyPointerPolicy();
}

ReferenceVideoPreview::ReferenceVideoPreview(QWidget *parent) : QWidget(parent)
{
    // The fixed height of 36 keeps scoped buttons here from growing with the window, in line with
    // the fixed bar and button sizes used in relayout().
    ReferencePlaybackActionScope::install(this, {.iconOnly = true, .height = 36.0, .iconScale = std::nullopt});
    _faded = new QWidget(this);
    auto *live = new PaintedBox(_faded, [](QPainter &painter, const QWidget &w) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(darkViolet));
        painter.drawRoundedRect(QRectF(w.rect()), 6, 6);
        painter.setFont(playerTextStyle(10, 800, Qt::white).font());
        painter.setPen(QColor::fromRgba(lightViolet));
        painter.drawText(w.rect(), Qt::AlignCenter, liveWord(&w));
    });
    live->setObjectName(QStringLiteral("preview-live-badge"));
    _liveBadge = live;
    _liveBadge->hide();
    _topRight = new PlayerFitRow(_faded);
    _topRight->setScopeDefaults({.iconOnly = true, .height = 36.0, .iconScale = std::nullopt});
    _badge = new PlayerResolutionBadge({}, std::nullopt, 16, _topRight);
    _badge->setObjectName(QStringLiteral("stream-resolution"));
    _badge->hide();
    _bar = new PaintedBox(_faded, [](QPainter &painter, const QWidget &w) {
        painter.fillRect(w.rect(), AppThemeContext::appTokens(&w).paneFill);
    });
    // Undoes what PaintedBox sets for itself: the bar holds real buttons, and the attribute would
    // keep the mouse from them as well.
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _bar->setObjectName(QStringLiteral("preview-bar"));
    _playPause = new PlayerControlButton(playbackGlyph(PlaybackIcon::play), 36, _bar);
    _playPause->setIconSize(22);
    _playPause->setObjectName(QStringLiteral("preview-play-pause"));
    // The texts are read while painting and shortened to the width at hand, so the title setters
    // only have to request a repaint.
    _titles = new PaintedBox(_bar, [this](QPainter &painter, const QWidget &w) {
        const bool rtl = w.layoutDirection() == Qt::RightToLeft;
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const QFont titleFont = playerTextStyle(13, 700, Qt::white).font();
        const QFont subFont = playerTextStyle(11, 400, Qt::white).font();
        const QFontMetricsF tm(titleFont);
        const QFontMetricsF sm(subFont);
        const double total = tm.height() + (_subtitleText.isEmpty() ? 0 : sm.height());
        double y = (w.height() - total) / 2;
        painter.setFont(titleFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, y, w.width(), tm.height()), side | Qt::AlignVCenter | Qt::TextSingleLine,
                         tm.elidedText(_titleText, Qt::ElideRight, w.width()));
        if (!_subtitleText.isEmpty()) {
            y += tm.height();
            painter.setFont(subFont);
            painter.setPen(AppThemeContext::appTokens(&w).textMuted);
            painter.drawText(QRectF(0, y, w.width(), sm.height()), side | Qt::AlignVCenter | Qt::TextSingleLine,
                             sm.elidedText(_subtitleText, Qt::ElideRight, w.width()));
        }
    });
    _titles->setObjectName(QStringLiteral("preview-titles"));
    _fullscreen = new PlayerControlButton(playbackGlyph(PlaybackIcon::fullscreen), 36, _bar);
    _fullscreen->setIconSize(22);
    _fullscreen->setObjectName(QStringLiteral("preview-fullscreen"));
    _fade = new PlayerControlsFade(_faded);
    // Watches the preview itself and not the faded child, so taps still arrive while the controls
    // are hidden.
    _gesture = new PlayerTapGesture(this);
    applyPlayPause();
}

ReferenceVideoPreview::~ReferenceVideoPreview() = default;

void ReferenceVideoPreview::setTitle(const QString &title)
{
    _titleText = title;
    _titles->update();
}

void ReferenceVideoPreview::setSubtitle(const QString &subtitle)
{
    _subtitleText = subtitle;
    _titles->update();
}

void ReferenceVideoPreview::setResolutionLabel(std::optional<QString> label)
{
    _badge->setText(label.value_or(QString()));
    _badge->setVisible(label.has_value());
    // Runs even when the badge stays as it was, because a new text can change its width and with
    // it the row.
    setTopActions(QList<QWidget *>(_topActions.begin(), _topActions.end()));
}

void ReferenceVideoPreview::setLabels(const QString &play, const QString &pause, const QString &fullscreen)
{
    _playLabel = play;
    _pauseLabel = pause;
    _fullscreen->setLabel(fullscreen);
    applyPlayPause();
}

void ReferenceVideoPreview::setLive(bool live)
{
    _liveBadge->setVisible(live);
    relayout();
}

void ReferenceVideoPreview::setControlsVisible(bool visible, bool animate)
{
    _fade->setVisible(visible, animate);
}

void ReferenceVideoPreview::setPlaying(bool playing)
{
    _playing = playing;
    applyPlayPause();
}

void ReferenceVideoPreview::setShowPlayPause(bool show)
{
    _showPlayPause = show;
    applyPlayPause();
    relayout();
}

void ReferenceVideoPreview::setOnPlayPause(std::function<void()> onPlayPause)
{
    _onPlayPause = std::move(onPlayPause);
    applyPlayPause();
}

// The one place that brings the button in line with the stored state. The setters only store their
// value and call it, so they can be used in any order. Icon and label name the next action: pause
// while playing, play otherwise.
void ReferenceVideoPreview::applyPlayPause()
{
    _playPause->setVisible(_showPlayPause);
    _playPause->setIcon(playbackGlyph(_playing ? PlaybackIcon::pause : PlaybackIcon::play));
    _playPause->setLabel(_playing ? _pauseLabel : _playLabel);
    _playPause->setOnPressed(_onPlayPause);
}

void ReferenceVideoPreview::setOnEnterFullscreen(std::function<void()> onEnterFullscreen)
{
    // The button gets a copy first and the gesture then takes the original; the other way round
    // the button would receive an emptied function. An empty handler also ends the double-tap
    // wait, so single taps are reported on release.
    _fullscreen->setOnPressed(onEnterFullscreen);
    _gesture->setOnDoubleTap(std::move(onEnterFullscreen));
}

void ReferenceVideoPreview::setOnTap(std::function<void()> onTap)
{
    _gesture->setOnTap(std::move(onTap));
}

void ReferenceVideoPreview::setTimerScheduler(TimerScheduler *timers)
{
    _gesture->setTimerScheduler(timers);
}

void ReferenceVideoPreview::setTopActions(const QList<QWidget *> &actions)
{
    _topActions.clear();
    QList<QWidget *> group;
    if (!_badge->isHidden())
        group << _badge;
    for (QWidget *w : actions)
        if (w) {
            _topActions << w;
            group << w;
        }
    _topRight->setGroups({group});
    relayout();
}

void ReferenceVideoPreview::setVolumeControls(QWidget *volume)
{
    fillSlot(_volume, volume, _bar);
    relayout();
}

bool ReferenceVideoPreview::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

void ReferenceVideoPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReferenceVideoPreview::relayout()
{
    if (_laying)
        return;
    _laying = true;
    const int W = width();
    const int H = height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _faded->setGeometry(rect());
    const int inset = 10;
    const QFontMetricsF live(playerTextStyle(10, 800, Qt::white).font());
    // Measured with the same font the badge paints with, plus 8 pixels on each side, so translated
    // words fit.
    const int liveWidth = static_cast<int>(std::ceil(live.horizontalAdvance(liveWord(this)))) + 16;
    _liveBadge->setGeometry(rtl ? W - inset - liveWidth : inset, inset, liveWidth, 22);
    _topRight->setLayoutDirection(layoutDirection());
    // The cap of 60 % leaves room at the start side for the live badge. It has to be set before
    // the size hint is read.
    _topRight->setAvailableWidth(W * 0.6);
    const QSize right = _topRight->sizeHint();
    _topRight->setGeometry(rtl ? inset : W - inset - right.width(), inset, right.width(), right.height());

    const int barHeight = 52;
    _bar->setGeometry(0, H - barHeight, W, barHeight);
    // The bar's items from the start side: play/pause, titles, volume, fullscreen.
    int x = inset;
    // x counts from the start side, and only this step mirrors it. In a preview 400 wide the play
    // button sits at 10, or at 354 in right-to-left layouts, and x moves on to 54 in both cases.
    auto place = [&](QWidget *w, int width) {
        const int h = w->sizeHint().height();
        w->setGeometry(rtl ? W - x - width : x, (barHeight - h) / 2, width, h);
        x += width + 8;
    };
    if (_showPlayPause)
        place(_playPause, 36);
    const int volumeWidth = _volume ? _volume->sizeHint().width() : 0;
    // Reserves the space behind the titles so the fullscreen button ends one inset before the
    // edge. At 400 wide with the play button and a volume control of 80, trailing is 134 and the
    // titles get 204. Volume then starts at 266 and fullscreen at 354, ending at 390.
    const int trailing = 36 + inset + (volumeWidth > 0 ? volumeWidth + 8 : 0);
    // In a very narrow preview the titles shrink to nothing before the buttons give up any width.
    const int titlesWidth = std::max(0, W - x - trailing - 8);
    _titles->setGeometry(rtl ? W - x - titlesWidth : x, 0, titlesWidth, barHeight);
    x += titlesWidth + 8;
    if (_volume)
        place(_volume, volumeWidth);
    place(_fullscreen, 36);
    _laying = false;
}

} // namespace kestro

/*
 * Puts a trigger button in the page and floats a panel above it, over the window. Opening computes
 * the placement, adds a barrier that closes the panel on a press outside, asks a builder for the
 * content and moves the focus in; closing hides both, deletes them later and gives the focus back.
 * The volume and speed controls wrap this trigger and supply their own content. Panel and barrier
 * are children of the window, not of the control, so their closing callbacks reach it through
 * guarded pointers.
 */
#include "player/player_popovers.h"

#include "controls/kestro_pressable.h"
#include "core/theme/app_theme.h"
#include "kit/kit_text.h"
#include "player/playback_icon.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr const char *focusFirstProperty = "_kestro_popover_focus_first";
constexpr QRgb panelFill = 0xFF141824;
constexpr QRgb panelBorder = 0xFF262B3E;
constexpr QRgb currentRowFill = 0x147C4DFF;
constexpr double edge = 8;

// Returns the widget marked by markPlayerPopoverFocus(), trying the root before its descendants,
// or null if none is marked; open() then focuses the panel itself.
QWidget *firstFocus(QWidget *root)
{
    if (root->property(focusFirstProperty).toBool())
        return root;
    for (QWidget *child : root->findChildren<QWidget *>())
        if (child->property(focusFirstProperty).toBool())
            return child;
    return nullptr;
}

// A plain icon button of a panel: no inner margin, the icon at 20, a light veil on hover and focus.
class PanelIconButton : public KestroPressable {
public:
    PanelIconButton(KestroIcon icon, const QString &tooltip, QWidget *parent) : KestroPressable(parent), _icon(icon)
    {
        setLabelForTools(tooltip);
    }
    void setIcon(KestroIcon icon)
    {
        _icon = icon;
        update();
    }
    void setTooltip(const QString &tooltip) { setLabelForTools(tooltip); }
    KestroIcon icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KestroControlState s = state();
        if (s.hovered || s.focused || s.pressed) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, withOpacity(Qt::white, s.pressed ? 0.16 : 0.08));
        }
        paintKestroIcon(painter, QRectF(rect()), _icon, 20,
                        s.disabled ? withOpacity(Qt::white, 0.38) : QColor(Qt::white));
    }

private:
    KestroIcon _icon;
};

// One row of the speed list.
class SpeedRow : public KestroPressable {
public:
    // The current flag is fixed for the life of a row, because buildPanel() makes new rows each
    // time the panel opens.
    SpeedRow(double rate, bool current, QWidget *parent) : KestroPressable(parent), _current(current)
    {
        _text = PlayerSpeedControl::speedText(rate);
        setLabelForTools(_text);
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (current)
            setAccessibleDescription(QStringLiteral("selected"));
    }
    bool isCurrent() const { return _current; }
    QSize sizeHint() const override { return {80, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = kestroButtonFill(QColor::fromRgba(_current ? currentRowFill : panelFill), state());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
        AppTextStyle style;
        style.size = 14;
        style.weight = _current ? 700 : 500;
        painter.setFont(style.font());
        painter.setPen(Qt::white);
        const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.drawText(inner, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, _text);
        if (_current) {
            // The check stands at the far end from the text. In a row 88 wide the inner area runs
            // from 12 to 76, so the check takes 56 to 76, or 12 to 32 right to left.
            const QRectF check(rtl ? inner.left() : inner.right() - 20, 0, 20, height());
            paintKestroIcon(painter, check, PlayerGlyphs::check, 20, Qt::white);
        }
    }

private:
    QString _text;
    bool _current;
};

} // namespace

void markPlayerPopoverFocus(QWidget *widget)
{
    // The mark has to be set before open() looks for it, so a builder sets it while making the
    // content.
    widget->setProperty(focusFirstProperty, true);
}

// Places a panel above its trigger, centred on it but kept 8 pixels inside the safe area. The
// result holds the left side, the distance of the panel's lower edge from the overlay's bottom,
// the width and the height limit. In an 800 by 600 overlay without insets, a 40 by 40 trigger at
// 760, 540 gives width 52; its centre 780 is pulled back to 766, so left is 740, bottom is 68 and
// the height limit is 200.
PlayerPopoverPlacement placePlayerPopover(QSizeF overlay, QMarginsF safe, QRectF trigger,
                                          std::optional<double> panelWidth, std::optional<double> panelMaxHeight)
{
    const double W = overlay.width();
    const double H = overlay.height();
    // The floor at 0 keeps the upper bound of the clamp below from dropping under its lower one,
    // which std::clamp does not allow.
    const double maxWidth = std::max(0.0, W - safe.right() - edge - (safe.left() + edge));
    const double width = std::clamp(panelWidth.value_or(trigger.width() + 12), 0.0, maxWidth);
    const double lowest = safe.left() + edge + width / 2;
    const double highest = W - safe.right() - edge - width / 2;
    // With no room at all the bounds cross; the left bound wins.
    const double centre = std::max(lowest, std::min(trigger.center().x(), highest));
    // The 16 covers the 8 pixel gap to the trigger and 8 pixels kept free at the safe top. Even an
    // infinite height limit is cut to this room.
    const double room = std::max(0.0, trigger.top() - safe.top() - 16);
    const double maxHeight = std::clamp(panelMaxHeight.value_or(5 * trigger.height()), 0.0, room);
    return {centre - width / 2, H - trigger.top() + edge, width, maxHeight};
}

// The floating surface of a panel: its own focus scope, Escape closes it.
class PlayerPopoverPanel : public QWidget {
public:
    PlayerPopoverPanel(QWidget *overlay, std::function<void()> onEscape)
        : QWidget(overlay), _onEscape(std::move(onEscape))
    {
        setAttribute(Qt::WA_StyledBackground, false);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // The content has to be set before layoutPanel() runs, which takes the panel's height from it.
    void setContent(QWidget *content)
    {
        _content = content;
        content->setParent(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(content);
    }
    QWidget *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A soft shadow under the surface stands for its elevation.
        for (int i = 3; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(rect()).adjusted(-i, -i + 2, i, i + 2), 11 + i, 11 + i);
            painter.fillPath(shadow, QColor(0, 0, 0, 18));
        }
        paintKestroBox(painter, QRectF(rect()), 11, QColor::fromRgba(panelFill), {QColor::fromRgba(panelBorder), 1});
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            // A held Escape is accepted but closes nothing more. The callback is copied first
            // because it gives up this panel, and the copy stays valid for the whole call.
            if (!event->isAutoRepeat() && _onEscape) {
                const auto onEscape = _onEscape;
                onEscape();
            }
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // The release is accepted as well, or it would go on to the parent widget.
            event->accept();
            return;
        }
        QWidget::keyReleaseEvent(event);
    }

    // Tab stays among the panel's own controls.
    bool focusNextPrevChild(bool next) override
    {
        // The stops are gathered afresh on each Tab, in child order, so hidden and disabled
        // controls are skipped. If the focus is on none of them the first is taken; otherwise the
        // index wraps: with three stops, going back from 0 gives (0 + 2) % 3 = 2.
        QList<QWidget *> stops;
        for (QWidget *w : findChildren<QWidget *>())
            if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                stops << w;
        // Returning true without any stop still keeps Tab from moving the focus out of the panel.
        if (stops.isEmpty())
            return true;
        qsizetype at = stops.indexOf(QApplication::focusWidget());
        at = at < 0 ? 0 : (at + (next ? 1 : stops.size() - 1)) % stops.size();
        stops[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    std::function<void()> _onEscape;
    QWidget *_content = nullptr;
};

namespace {

// An unpainted sheet over the whole overlay, below the panel. It accepts mouse presses outside the
// panel, so the widgets beneath do not receive them.
class PopoverBarrier : public QWidget {
public:
    PopoverBarrier(QWidget *overlay, std::function<void()> onTap) : QWidget(overlay), _onTap(std::move(onTap))
    {
        setAccessibleName(kitText(overlay, QStringLiteral("Dismiss"), QStringLiteral("Fermer"),
                                  QStringLiteral("Descartar"), QStringLiteral("إغلاق")));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (_onTap) {
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

PlayerAnchoredControl::PlayerAnchoredControl(const QString &label, KestroIcon icon, PanelBuilder panelBuilder,
                                             std::function<void(bool)> onOpenChanged, QWidget *parent)
    : QWidget(parent), _label(label), _builder(std::move(panelBuilder)), _onOpenChanged(std::move(onOpenChanged))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _trigger = new ReferencePlaybackAction(label, icon, this);
    _trigger->setIconOnly(true);
    _trigger->setIconScale(0.45);
    layout->addWidget(_trigger);
    setControlEnabled(true);
}

PlayerAnchoredControl::~PlayerAnchoredControl()
{
    // No notification may go out from here. When a wrapping control is deleted, this one goes as
    // its child, after that control's own members, which the callback would read. The panel
    // belongs to the window and so has to be closed explicitly.
    _disposed = true;
    closePanel(false);
}

void PlayerAnchoredControl::setLabel(const QString &label)
{
    _label = label;
    _trigger->setLabel(label);
    // An open panel is renamed too, since its object name carries the label.
    if (_panel)
        _panel->setObjectName(QStringLiteral("player-popover-") + label);
}

void PlayerAnchoredControl::setIcon(KestroIcon icon)
{
    _trigger->setIcon(icon);
}

// A disabled control has no press handler, and open() refuses as well. A panel that is open at
// that moment is closed with the usual notification.
void PlayerAnchoredControl::setControlEnabled(bool enabled)
{
    _enabled = enabled;
    if (enabled)
        _trigger->setOnPressed([this] { toggle(); });
    else
        _trigger->setOnPressed({});
    if (!enabled && isOpen())
        close();
}

QWidget *PlayerAnchoredControl::panel() const
{
    return _panel;
}

PlayerPopoverPlacement PlayerAnchoredControl::placement() const
{
    QWidget *overlay = _overlay ? _overlay.data() : window();
    // The trigger is measured in the overlay's coordinates, because the panel and the barrier are
    // placed as children of the overlay.
    const QRectF trigger(QPointF(_trigger->mapTo(overlay, QPoint(0, 0))), QSizeF(_trigger->size()));
    return placePlayerPopover(QSizeF(overlay->size()), _safe, trigger, _panelWidth, _panelMaxHeight);
}

void PlayerAnchoredControl::toggle()
{
    if (isOpen())
        close();
    else
        open();
}

// Builds the panel anew on each opening. The order matters: the overlay is set first because
// placement() measures against it, the content has to exist before layoutPanel() sizes it, and the
// focus search needs the finished panel. The notification comes last, when the panel is already
// up.
void PlayerAnchoredControl::open()
{
    if (isOpen() || !_enabled)
        return;
    _overlay = window();
    const PlayerPopoverPlacement place = placement();
    // The barrier and the panel live until their deferred deletion and may outlast this control,
    // so their callbacks check it first.
    QPointer<PlayerAnchoredControl> alive(this);
    _barrier = new PopoverBarrier(_overlay, [alive] {
        if (alive)
            alive->close();
    });
    _barrier->setObjectName(QStringLiteral("player-popover-barrier"));
    auto *panel = new PlayerPopoverPanel(_overlay, [alive] {
        if (alive)
            alive->close();
    });
    _panel = panel;
    _panel->setObjectName(QStringLiteral("player-popover-") + _label);
    // The builder is told the width and the greatest height it may use, so it can choose its
    // controls to suit.
    QWidget *content = _builder ? _builder(QSizeF(place.width, place.maxHeight), [alive] {
        if (alive)
            alive->close();
    })
                                : new QWidget;
    panel->setContent(content);
    _overlay->installEventFilter(this);
    layoutPanel();
    // Raised in this order, the panel ends up above the barrier and the barrier above the rest of
    // the overlay.
    _barrier->show();
    _barrier->raise();
    _panel->show();
    _panel->raise();
    if (QWidget *first = firstFocus(_panel))
        first->setFocus(Qt::PopupFocusReason);
    else
        _panel->setFocus(Qt::PopupFocusReason);
    if (_onOpenChanged)
        _onOpenChanged(true);
}

// Keeps the lower edge fixed above the trigger and lets the height grow upwards. In an overlay 600
// high with a bottom distance of 68 the edge is at 532, so content that wants 150 starts at 382.
void PlayerAnchoredControl::layoutPanel()
{
    if (!_panel || !_overlay)
        return;
    const PlayerPopoverPlacement place = placement();
    _barrier->setGeometry(_overlay->rect());
    QWidget *content = static_cast<PlayerPopoverPanel *>(_panel.data())->content();
    const int width = static_cast<int>(std::lround(place.width));
    const double wanted = content ? (content->hasHeightForWidth() ? content->heightForWidth(width)
                                                                  : content->sizeHint().height())
                                  : 0;
    // Rounded down so that the panel does not exceed the height limit by a fraction.
    const int height = static_cast<int>(std::floor(std::min(wanted, place.maxHeight)));
    const int bottom = static_cast<int>(std::lround(_overlay->height() - place.bottom));
    _panel->setGeometry(static_cast<int>(std::lround(place.left)), bottom - height, width, height);
}

void PlayerAnchoredControl::close()
{
    closePanel(true);
}

void PlayerAnchoredControl::closePanel(bool notify)
{
    if (!_panel)
        return;
    if (_overlay)
        _overlay->removeEventFilter(this);
    // The members are cleared before anything is hidden, so a nested close finds no panel and
    // returns. Deletion is deferred because the call may come from a handler of the panel, the
    // barrier or a row inside the panel, which is still running.
    QPointer<QWidget> panel = _panel;
    QPointer<QWidget> barrier = _barrier;
    _panel.clear();
    _barrier.clear();
    for (QWidget *w : {panel.data(), barrier.data()}) {
        if (!w)
            continue;
        w->hide();
        w->deleteLater();
    }
    if (!notify || _disposed)
        return;
    // The callback may delete this control, so the pointer is checked before the focus goes back
    // to the trigger. A control that is not visible does not take the focus.
    QPointer<PlayerAnchoredControl> alive(this);
    if (_onOpenChanged)
        _onOpenChanged(false);
    if (alive && !alive->_disposed && alive->isVisible())
        alive->_trigger->setFocus(Qt::PopupFocusReason);
}

bool PlayerAnchoredControl::eventFilter(QObject *watched, QEvent *event)
{
    // The trigger may have moved with the new window size, so the placement is worked out again;
    // the content is not rebuilt.
    if (watched == _overlay && event->type() == QEvent::Resize)
        layoutPanel();
    return QWidget::eventFilter(watched, event);
}

PlayerVolumeSlider::PlayerVolumeSlider(QWidget *parent) : KestroPointerSlider(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("player-volume-slider"));
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(24);
    // With this mark the volume panel opens with the focus on the slider.
    markPlayerPopoverFocus(this);
}

// Turns a pointer position into 0 to 100, the inverse of the mapping in paintEvent(). The track
// stops 6 pixels short of both ends, which is the radius of the knob: at height 112, y 6 gives
// 100, y 31 gives 75 and y 106 gives 0. Positions beyond the track are clamped.
int PlayerVolumeSlider::valueAt(QPointF position) const
{
    // At least 1, so a slider only 12 pixels tall does not divide by zero.
    const double span = std::max(1.0, height() - 12.0);
    const double t = std::clamp((height() - 6 - position.y()) / span, 0.0, 1.0);
    return static_cast<int>(std::lround(t * 100));
}

void PlayerVolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = width() / 2.0;
    const double top = 6;
    const double bottom = height() - 6;
    // The centre of the knob: value 75 at height 112 lies at 106 - 75 = 31, where valueAt() reads
    // 75 again.
    const double y = bottom - (bottom - top) * (value() / 100.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(panelBorder));
    painter.drawRoundedRect(QRectF(x - 2, top, 4, bottom - top), 2, 2);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(x - 2, y, 4, bottom - y), 2, 2);
    if (hasFocus()) {
        painter.setBrush(withOpacity(Qt::white, 0.18));
        painter.drawEllipse(QPointF(x, y), 11, 11);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(x, y), 6, 6);
}

// The content of the volume panel. Which controls it has depends on the height offered and is
// settled in the constructor; a later resize changes only its size. A room 180 high gets the
// percentage and, if wanted, the mute button, but no step buttons, which need 220. The slider is
// there at any height and takes what is left over.
class PlayerVolumePanel : public QWidget {
public:
    PlayerVolumePanel(PlayerVolumeControl *owner, QSizeF room, bool withMute, const QString &muteTooltip)
        : _owner(owner), _room(room)
    {
        const double h = room.height();
        // The column's margins of 6 on both sides take up the 12 pixels.
        const int buttonWidth = std::max(0, static_cast<int>(room.width()) - 12);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        if (h >= 140) {
            _percent = new QWidget(this);
            _percent->setObjectName(QStringLiteral("player-volume-percent"));
            _percent->setFixedHeight(18);
            column->addWidget(_percent);
            _percent->installEventFilter(this);
        }
        auto addButton = [&](KestroIcon icon, const QString &tooltip, std::function<void()> action) {
            auto *button = new PanelIconButton(icon, tooltip, this);
            button->setFixedSize(buttonWidth, 36);
            button->setOnPressed(std::move(action));
            column->addWidget(button, 0, Qt::AlignHCenter);
            return button;
        };
        if (h >= 220)
            _plus = addButton(PlayerGlyphs::add, QStringLiteral("+5%"), [this] { _owner->step(5); });
        _slider = new PlayerVolumeSlider(this);
        column->addWidget(_slider, 1, Qt::AlignHCenter);
        connect(_slider, &QAbstractSlider::sliderPressed, this, [this] { _owner->sliderPressed(_slider->value()); });
        connect(_slider, &QAbstractSlider::sliderReleased, this, [this] { _owner->sliderReleased(); });
        // sync() moves the slider too, and that must not count as a change made by the user.
        connect(_slider, &QAbstractSlider::valueChanged, this, [this](int v) {
            if (!_syncing)
                _owner->changeTo(v);
        });
        if (h >= 220)
            _minus = addButton(PlayerGlyphs::remove, QStringLiteral("-5%"), [this] { _owner->step(-5); });
        if (h >= 100 && withMute)
            _mute = addButton(playbackGlyph(PlaybackIcon::volume), muteTooltip, [this] { _mute_pressed(); });
        // The mute button was made with the plain volume icon; this call corrects it when the
        // volume is 0.
        sync(_owner->shownVolume(), muteTooltip);
    }

    // Shows a volume without reporting it as a change. The slider holds whole numbers, so 42.6
    // sets it to 43; without _syncing its valueChanged would send 43 back through changeTo() and
    // replace the finer value.
    void sync(double volume, const QString &muteTooltip)
    {
        _syncing = true;
        _slider->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 100.0))));
        _slider->setAccessibleDescription(QString::number(std::lround(volume)) + QLatin1Char('%'));
        _syncing = false;
        _text = QString::number(std::lround(volume)) + QLatin1Char('%');
        if (_percent)
            _percent->update();
        if (_mute) {
            _mute->setIcon(playbackGlyph(volume == 0 ? PlaybackIcon::volumeOff : PlaybackIcon::volume));
            _mute->setTooltip(muteTooltip);
        }
    }

    QString percentText() const { return _percent ? _text : QString(); }
    bool hasSteps() const { return _plus != nullptr; }
    bool hasMute() const { return _mute != nullptr; }
    PlayerVolumeSlider *slider() const { return _slider; }
    // Asks for all the room offered, so the volume panel is as tall as the placement allows.
    QSize sizeHint() const override { return {static_cast<int>(_room.width()), static_cast<int>(_room.height())}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The percentage is a bare widget painted from this filter. Returning true keeps its own
        // paint handler from running afterwards.
        if (watched == _percent && event->type() == QEvent::Paint) {
            QPainter painter(_percent);
            AppTextStyle style;
            style.size = 12;
            style.weight = 600;
            QFont font = style.font();
            // Scaled down to fit the panel's width.
            const double wanted = QFontMetricsF(font).horizontalAdvance(_text);
            // Text 32 wide in a widget 24 wide gets a font of 12 * 24 / 32 = 9 pixels.
            if (wanted > _percent->width() && wanted > 0)
                font.setPixelSize(std::max(1, static_cast<int>(12 * _percent->width() / wanted)));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(_percent->rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void _mute_pressed();

    PlayerVolumeControl *_owner;
    QSizeF _room;
    QWidget *_percent = nullptr;
    PanelIconButton *_plus = nullptr;
    PanelIconButton *_minus = nullptr;
    PanelIconButton *_mute = nullptr;
    PlayerVolumeSlider *_slider = nullptr;
    QString _text;
    bool _syncing = false;

    friend class PlayerVolumeControl;
};

PlayerVolumeControl::PlayerVolumeControl(Fields fields, QWidget *parent) : QWidget(parent), _fields(std::move(fields))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set before the trigger is made, since volumeIcon() reads it. Mute counts as a shown volume
    // of 0, while the fields keep the volume they were given.
    _volume = _fields.isMuted ? 0 : _fields.volume;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _anchored = new PlayerAnchoredControl(
        _fields.label, volumeIcon(),
        [this](QSizeF room, std::function<void()>) {
            auto *panel = new PlayerVolumePanel(this, room, static_cast<bool>(_fields.onToggleMute), _fields.muteTooltip);
            _panel = panel;
            return panel;
        },
        [this](bool open) {
            // Opening the panel starts an interaction and closing it ends one, both with the
            // volume shown at that moment.
            if (open) {
                if (_fields.onInteractionStart)
                    _fields.onInteractionStart(_volume);
            } else if (_fields.onInteractionEnd) {
                _fields.onInteractionEnd(_volume);
            }
        },
        this);
    layout->addWidget(_anchored);
    applyFields();
}

PlayerVolumeControl::~PlayerVolumeControl() = default;

void PlayerVolumeControl::setFields(Fields fields)
{
    // Only a difference from the previous fields resets the shown volume. If the user has moved it
    // from 50 to 70 and new fields still say 50, it stays at 70, so an unrelated update does not
    // undo the change.
    const bool reset = fields.volume != _fields.volume || fields.isMuted != _fields.isMuted;
    _fields = std::move(fields);
    if (reset)
        _volume = _fields.isMuted ? 0 : _fields.volume;
    applyFields();
}

KestroIcon PlayerVolumeControl::volumeIcon() const
{
    return playbackGlyph(_volume == 0 ? PlaybackIcon::volumeOff : PlaybackIcon::volume);
}

// Passes the fields on to the trigger and the panel. Without onChanged the control counts as
// disabled, which also closes an open panel.
void PlayerVolumeControl::applyFields()
{
    _anchored->setLabel(_fields.label);
    _anchored->setIcon(volumeIcon());
    if (PlayerVolumePanel *panel = volumePanel())
        panel->sync(_volume, _fields.muteTooltip);
    _anchored->setControlEnabled(_fields.enabled && static_cast<bool>(_fields.onChanged));
}

// Slider and step buttons both change the volume through here. Trigger and panel are updated
// before onChanged runs, and the panel's _syncing flag keeps the update from looping back.
void PlayerVolumeControl::changeTo(double volume)
{
    _volume = std::clamp(volume, 0.0, 100.0);
    _anchored->setIcon(volumeIcon());
    if (PlayerVolumePanel *panel = volumePanel())
        panel->sync(_volume, _fields.muteTooltip);
    if (_fields.onChanged)
        _fields.onChanged(_volume);
}

// Treats one press as a finished interaction and then starts another, as the panel stays open. At
// 98, step(5) sends start 98, change 100, end 100 and start 100. Starts are therefore not paired
// one to one with ends.
void PlayerVolumeControl::step(double delta)
{
    if (_fields.onInteractionStart)
        _fields.onInteractionStart(_volume);
    changeTo(_volume + delta);
    if (_fields.onInteractionEnd)
        _fields.onInteractionEnd(_volume);
    if (_fields.onInteractionStart)
        _fields.onInteractionStart(_volume);
}

void PlayerVolumeControl::sliderPressed(double value)
{
    if (_fields.onInteractionStart)
        _fields.onInteractionStart(value);
}

// A release sends start again, with the volume reached; the end follows when the panel closes or a
// step button is pressed.
void PlayerVolumeControl::sliderReleased()
{
    if (_fields.onInteractionStart)
        _fields.onInteractionStart(_volume);
}

// The open panel floats in the window and adds nothing to this size.
QSize PlayerVolumeControl::sizeHint() const
{
    return _anchored->sizeHint();
}

void PlayerVolumePanel::_mute_pressed()
{
    _owner->toggleMute();
}

// Only reports the press. The shown volume follows when setFields() brings a changed mute state.
void PlayerVolumeControl::toggleMute()
{
    if (_fields.onToggleMute)
        _fields.onToggleMute();
}

PlayerVolumePanel *PlayerVolumeControl::volumePanel() const
{
    // The cast holds because the panel builder in the constructor stores a PlayerVolumePanel here.
    return static_cast<PlayerVolumePanel *>(_panel.data());
}

const QList<double> &PlayerSpeedControl::speeds()
{
    static const QList<double> list{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    return list;
}

QString PlayerSpeedControl::speedText(double rate)
{
    // QString::number() drops trailing zeros, so 1.0 reads 1x and 1.25 reads 1.25x.
    return QString::number(rate) + QLatin1Char('x');
}

PlayerSpeedControl::PlayerSpeedControl(const QString &label, double rate, std::function<void(double)> onSelected,
                                       std::function<void(bool)> onOpenChanged, QWidget *parent)
    : QWidget(parent), _rate(rate), _onSelected(std::move(onSelected))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _anchored = new PlayerAnchoredControl(
        label, PlayerGlyphs::speed, [this](QSizeF, std::function<void()> close) { return buildPanel(std::move(close)); },
        std::move(onOpenChanged), this);
    _anchored->setPanelWidth(100);
    // Lifts the default limit of five trigger heights; placePlayerPopover() still cuts the height
    // to the room above the trigger.
    _anchored->setPanelMaxHeight(std::numeric_limits<double>::infinity());
    layout->addWidget(_anchored);
}

QWidget *PlayerSpeedControl::buildPanel(std::function<void()> close)
{
    // The list is as tall as its rows and scrolls when the room above the trigger is smaller.
    class SpeedList : public QScrollArea {
    public:
        QSize sizeHint() const override { return {100, contentHeight}; }
        int contentHeight = 0;
    };
    auto *scroll = new SpeedList;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Transparent backgrounds let the surface painted by the panel show through the scroll area
    // and the list.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setPalette(clear);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    QPointer<PlayerSpeedControl> alive(this);
    for (double speed : speeds()) {
        // The comparison is exact: a rate that is not in speeds(), such as 1.1, marks no row, and
        // the focus then goes to the panel itself.
        auto *row = new SpeedRow(speed, speed == _rate, list);
        row->setObjectName(QStringLiteral("player-speed-") + speedText(speed));
        // The choice is reported before the panel closes, so it comes ahead of the open-changed
        // callback and the return of the focus. If the callback deletes the control, close() finds
        // it gone and does nothing.
        row->setOnPressed([alive, speed, close] {
            if (alive && alive->_onSelected)
                alive->_onSelected(speed);
            close();
        });
        if (row->isCurrent())
            markPlayerPopoverFocus(row);
        column->addWidget(row);
    }
    // Seven rows of 40 and margins of 12 make 292. With only 200 of room the panel is 200 tall and
    // the list scrolls; the minimum height keeps the resizable scroll area from squeezing the rows
    // instead.
    scroll->contentHeight = static_cast<int>(speeds().size()) * 40 + 12;
    list->setMinimumHeight(scroll->contentHeight);
    scroll->setWidget(list);
    return scroll;
}

QSize PlayerSpeedControl::sizeHint() const
{
    return _anchored->sizeHint();
}

} // namespace kestro

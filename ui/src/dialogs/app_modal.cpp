/*
 * Turns an application dialog's options into a KestroModal, shows built dialogs as modal routes
 * and implements the selectable row. In the row, applyStyle either starts the box colours fading
 * or jumps them to their targets. While a fade runs, a timer asks the box to repaint, and the box
 * reads the current colours back from the row. The clock and the frame interval of both fades come
 * from the HoverLift that holds the box.
 */
#include "dialogs/app_modal.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "grid/grid_geometry.h"
#include "kit/kestro_icon_view.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

using namespace std::chrono_literals;

// Two passes keep the caller's order within each group, and null entries match neither test, so
// they are dropped. For example, [Save, Cancel (secondary), null, Help] becomes [Cancel, Save,
// Help].
QList<QWidget *> AppModal::orderedActions(const QList<QWidget *> &actions)
{
    QList<QWidget *> ordered;
    for (QWidget *action : actions)
        if (action && action->property(appModalSecondaryProperty).toBool())
            ordered.append(action);
    for (QWidget *action : actions)
        if (action && !action->property(appModalSecondaryProperty).toBool())
            ordered.append(action);
    return ordered;
}

KestroModal::Options AppModal::frameOptions(const QWidget *context, AppModalOptions options)
{
    KestroModal::Options frame;
    frame.backButton = options.backButton;
    frame.count = options.count;
    frame.title = options.title;
    frame.icon = options.icon;
    frame.body = options.body;
    frame.actions = orderedActions(options.actions);
    frame.maxWidth = options.maxWidth;
    frame.maxHeight = options.maxHeight;
    frame.scrollable = options.scrollable;
    frame.expand = options.expand;
    frame.showClose = options.showClose;
    frame.bare = options.bare;
    // The comparison is exact, so a maxWidth of 1119 keeps the frame's default reference width and
    // is not tied to the card grid here.
    if (options.maxWidth == kestroModalGridWidth)
        frame.gridReferenceWidth = KestroGridGeometry::desktopBrowserWidth(context);
    if (AppLayout::of(context).ultrawide())
        frame.gridColumns = 6;
    // The scale is captured by value, so the callback does not depend on context staying alive
    // when a later resize asks for new metrics. In return, a change of text scale does not reach
    // the callback of a modal that is already built.
    const double textScale = KestroGridGeometry::textScaleOf(context);
    frame.gridMetrics = [textScale](QSizeF window, double referenceWidth) {
        const KestroGridGeometry grid = KestroGridGeometry::of(window, textScale);
        return KestroGridMetrics{grid.browserCardWidth(referenceWidth), grid.spacing};
    };
    return frame;
}

KestroModal *AppModal::create(const QWidget *context, AppModalOptions options)
{
    auto *modal = new KestroModal(frameOptions(context, std::move(options)));
    modal->setObjectName(QStringLiteral("app-modal"));
    return modal;
}

// A null context, or one without a navigator, completes at once with no value and never runs
// builder. Callers cannot tell that from a dismissed dialog.
QCoro::Task<std::optional<std::any>> AppModal::show(QWidget *context, RouteBuilder builder)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto route = ModalRoute::create(std::move(builder));
    auto pending = navigator->push(std::move(route));
    std::optional<std::any> result = co_await std::move(pending);
    co_return result;
}

// The option's box: the selection fill and border, fading between states.
class AppModalOption::Box final : public QWidget {
public:
    explicit Box(AppModalOption *option) : _option(option) {}

protected:
    // Keeps no colours of its own and asks the option on each paint, so one update call is enough
    // to show the next step of a fade.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroBox(painter, QRectF(rect()), 8, _option->currentBoxFill(),
                       {_option->currentBoxBorder(), 2});
    }

private:
    AppModalOption *_option;
};

AppModalOption::AppModalOption(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    auto *box = new Box(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    if (!_options.icon.isNull()) {
        _icon = new KestroIconView(_options.icon, 24);
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    _title = new AppMarqueeText(_options.title);
    _title->setObjectName(QStringLiteral("option-title"));
    _title->setStartDelay(3s);
    _title->setMinimumCycle(6s);
    column->addWidget(_title);
    // A subtitle of blanks counts as none. _subtitle then stays null, which applyStyle checks and
    // users of subtitleText must expect.
    if (!_options.subtitle.trimmed().isEmpty()) {
        _subtitle = new AppMarqueeText(_options.subtitle);
        _subtitle->setObjectName(QStringLiteral("option-subtitle"));
        _subtitle->setStartDelay(3s);
        _subtitle->setMinimumCycle(6s);
        column->addWidget(_subtitle);
    }
    row->addLayout(column, 1);
    row->addSpacing(12);
    _check = new KestroIconView({}, 24);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _lift = new HoverLift(box, _options.onTap, 8);
    _lift->setAccessibleName(_options.title);
    _lift->setAnnouncedSelected(_options.selected);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 4);
    outer->addWidget(_lift);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each tick requests a repaint before it tests for the end, so the tick that finds both fades
    // finished still gets their final colours drawn before the timer stops.
    connect(&_boxFrames, &QTimer::timeout, this, [this] {
        _lift->child()->update();
        const Instant t = _lift->now();
        if (!_boxFill.isRunning(t) && !_boxBorder.isRunning(t))
            _boxFrames.stop();
    });
    // Comes last because applyStyle uses the lift, the texts and the check view. It jumps rather
    // than fades, as there is no earlier look to start from.
    applyStyle(false);
}

// Changes the look and the announced state without calling onTap. The early return keeps a
// repeated value from restarting the fade.
void AppModalOption::setSelected(bool selected)
{
    if (_options.selected == selected)
        return;
    _options.selected = selected;
    _lift->setAnnouncedSelected(selected);
    applyStyle(true);
}

QColor AppModalOption::targetBoxFill() const
{
    return _options.selected ? withOpacity(AppThemeContext::appTokens(this).selectionAccent, 0.18)
                             : QColor(Qt::transparent);
}

QColor AppModalOption::targetBoxBorder() const
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    return _options.selected ? tokens.selectionAccent : tokens.outline;
}

QColor AppModalOption::currentBoxFill() const
{
    return _boxFill.value(_lift->now());
}

QColor AppModalOption::currentBoxBorder() const
{
    return _boxBorder.value(_lift->now());
}

// The targets depend on _options.selected, so that must be set before the call. Only the box's
// fill and border fade; the icon, text and check colours switch at once in both modes.
void AppModalOption::applyStyle(bool animate)
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    if (animate) {
        _boxFill.setTarget(targetBoxFill(), _lift->now(), HoverLift::transitionDuration);
        _boxBorder.setTarget(targetBoxBorder(), _lift->now(), HoverLift::transitionDuration);
        _boxFrames.setInterval(static_cast<int>(_lift->frameInterval().count()));
        _boxFrames.start();
    } else {
        _boxFill.jumpTo(targetBoxFill());
        _boxBorder.jumpTo(targetBoxBorder());
    }
    if (_icon)
        _icon->setColor(tokens.selectionAccent);
    _title->setTextStyle(text.titleSmall.withColor(tokens.textPrimary).withWeight(600));
    if (_subtitle)
        _subtitle->setTextStyle(text.bodySmall.withColor(tokens.textMuted).withWeight(700));
    _check->setIcon(_options.selected ? KestroIcons::checkCircle : KestroIcons::circleOutline);
    _check->setColor(_options.selected ? tokens.selectionAccent : tokens.textMuted);
    // The jump path starts no timer, so this update is what brings its new colours to the screen.
    _lift->child()->update();
}

void AppModalOption::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can bring another theme with it, and a font change can affect the text styles,
    // so everything is read again. It jumps because the selection itself has not changed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        applyStyle(false);
}

} // namespace kestro

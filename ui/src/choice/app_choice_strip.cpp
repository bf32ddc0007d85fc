/*
 * Shows a list of labels as buttons in a row that scrolls sideways with its scroll bar hidden. A
 * press reports the chip's index through the callback and leaves the selection alone; the owner
 * moves it with setSelectedIndex. Changed labels go through rebuild, which reuses chips, renews
 * the spacing and reapplies the selection. Changes of the scroll range and of the size feed
 * updateOverflow, whose flag decides whether the wheel belongs to the strip.
 */
#include "choice/app_choice_strip.h"

#include "buttons/app_button.h"
#include "grid/overlay_scroll_bar_style.h"
#include "motion/scroll_into_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace kestro {

QEasingCurve AppChoiceStrip::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

namespace {

// The standard "ease" curve of scrolling something into view.
QEasingCurve ease()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1), QPointF(1, 1));
    return curve;
}

} // namespace

AppChoiceStrip::AppChoiceStrip(QStringList labels, int selectedIndex, std::function<void(int)> onSelected,
                               QWidget *parent)
    : QScrollArea(parent), _labels(std::move(labels)), _selectedIndex(selectedIndex),
      _onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("choice-strip"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, the bar still holds the offset and range that the wheel, the overflow test and
    // offset() work with.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::install(this);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(_row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The row and its layout must be in place before rebuild, which fetches the layout from the
    // row.
    setWidget(_row);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &AppChoiceStrip::updateOverflow);
    rebuild();
}

void AppChoiceStrip::setLabels(const QStringList &labels)
{
    if (labels == _labels)
        return;
    _labels = labels;
    rebuild();
}

// The callback is not run. An index that matches no chip, such as -1, leaves every chip in the
// secondary look.
void AppChoiceStrip::setSelectedIndex(int index)
{
    if (index == _selectedIndex)
        return;
    _selectedIndex = index;
    applySelection();
}

void AppChoiceStrip::rebuild()
{
    auto *layout = static_cast<QHBoxLayout *>(_row->layout());
    // Chips are kept and relabelled; new ones are added when the list grows.
    while (_chips.size() > _labels.size()) {
        // Chips leave from the end of the list, so the index captured by each remaining chip's
        // callback still matches its label.
        AppButton *chip = _chips.takeLast();
        layout->removeWidget(chip);
        // Deletion waits for the event loop, because new labels may be set from within this chip's
        // own press callback.
        chip->deleteLater();
    }
    for (qsizetype i = 0; i < _labels.size(); ++i) {
        if (i < _chips.size()) {
            _chips[i]->setLabel(_labels[i]);
            continue;
        }
        const int index = static_cast<int>(i);
        auto *chip = new AppButton(_labels[i], AppButtonVariant::secondary, [this, index] {
            if (_onSelected)
                _onSelected(index);
        });
        chip->setObjectName(QStringLiteral("choice-chip-%1").arg(index));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->installEventFilter(this);
        layout->insertWidget(static_cast<int>(i), chip);
        _chips.append(chip);
    }
    // The space after each chip, the last one included, lies on the end side.
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i)->spacerItem())
            delete layout->takeAt(i--);
    // Going backwards keeps the positions still to come valid: with three chips the spaces go in
    // at 3, 2 and 1, each landing right behind a chip.
    for (qsizetype i = _chips.size(); i > 0; --i)
        layout->insertSpacing(static_cast<int>(i), chipSpacing);
    layout->addStretch(1);
    applySelection();
    // The tallest chip sets the height; with no labels the strip is 0 high.
    int height = 0;
    for (AppButton *chip : _chips)
        height = std::max(height, chip->sizeHint().height());
    setFixedHeight(height);
}

void AppChoiceStrip::applySelection()
{
    for (qsizetype i = 0; i < _chips.size(); ++i)
        _chips[i]->setVariant(i == _selectedIndex ? AppButtonVariant::primary : AppButtonVariant::secondary);
}

int AppChoiceStrip::offset() const
{
    return horizontalScrollBar()->value();
}

int AppChoiceStrip::maxScrollExtent() const
{
    return horizontalScrollBar()->maximum();
}

void AppChoiceStrip::updateOverflow()
{
    // A single pixel of excess still counts as fitting. The signal is sent when the answer
    // changes, not at each new range.
    const bool overflowing = maxScrollExtent() > 1;
    if (overflowing == _overflowing)
        return;
    _overflowing = overflowing;
    emit overflowChanged(overflowing);
}

void AppChoiceStrip::resizeEvent(QResizeEvent *event)
{
    // The base class brings the scroll range up to date first, so the test below sees the new
    // extent.
    QScrollArea::resizeEvent(event);
    updateOverflow();
}

void AppChoiceStrip::animateTo(int target)
{
    ScrollIntoViewOptions options;
    options.duration = animatedScrollDuration;
    options.curve = easeOut();
    options.clock = _clock;
    options.frameInterval = _frameInterval;
    KestroScrollAnimator::of(this)->animateTo(Qt::Horizontal, target, options);
}

void AppChoiceStrip::wheelEvent(QWheelEvent *event)
{
    if (!_overflowing) {
        event->ignore();
        return;
    }
    // The wheel's delta in scrolling terms (positive: further along), in pixels where the device gives
    // them, else in the wheel's own units.
    const QPoint raw = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // Qt reports a wheel turned towards the user as negative, hence the sign change: an angle
    // delta of -120 gives +120, or -120 in a right-to-left layout.
    const int dy = -raw.y();
    const int dx = -raw.x();
    int delta = dy != 0 ? dy : dx;
    if (isRightToLeft())
        delta = -delta;
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
    // Accepted even when the offset is already at an end, so the surrounding list does not start
    // to move there.
    event->accept();
}

bool AppChoiceStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // The membership test leaves out a chip that rebuild has removed but the event loop has
        // not yet deleted.
        if (auto *chip = qobject_cast<AppButton *>(watched); chip && _chips.contains(chip)) {
            ScrollIntoViewOptions options;
            options.duration = chipScrollDuration;
            options.curve = ease();
            options.policy = ScrollIntoViewPolicy::Minimal;
            options.clock = _clock;
            options.frameInterval = _frameInterval;
            scrollIntoView(chip, options);
        }
    }
    // The base class watches the content widget through this same filter, and the chip still has
    // to receive its focus event.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kestro

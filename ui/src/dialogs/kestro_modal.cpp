/*
 * Builds a modal of header, divider, body and optional footer, and sizes it from the window around
 * it. sizing gathers the window size, the insets and the options, kestroModalSizing turns them
 * into measures, and applySizing writes those onto the widgets the constructor made. That path
 * runs again when the window resizes, when the keyboard height or safe insets change, and when the
 * modal lands in another window. A plain dialog surface, a row of actions and a confirmation
 * dialog stand beside it.
 */
#include "dialogs/kestro_modal.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_header.h"
#include "grid/grid_geometry.h"
#include "kit/kestro_drop_shadow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

constexpr QRgb frameFill = 0xFF191F2D;
constexpr QRgb frameBorder = 0xFF292F40;

// Rounds to the nearest pixel, with halves going away from zero: 10.5 becomes 11 where a plain
// cast would give 10.
int px(double v)
{
    return static_cast<int>(std::lround(v));
}

// The dialog's surface under the modal's frame, and the frame itself, as they paint each other: the shape
// the modal casts its shadow with.
void paintModalSilhouette(QPainter &painter, const QRectF &rect)
{
    // Repeats the radius and border of KestroDialog and the fill of ModalFrame. Change them
    // together, or the shadow no longer matches the shape on screen.
    paintKestroBox(painter, rect, 16, Qt::transparent, {QColor::fromRgba(frameBorder), 1});
    paintKestroBox(painter, rect, 16, QColor::fromRgba(frameFill), {QColor::fromRgba(frameBorder), 1});
}

class ModalFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroBox(painter, QRectF(rect()), 16, QColor::fromRgba(frameFill), {QColor::fromRgba(frameBorder), 1});
    }
};

class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(frameBorder));
    }
};

// The body's scroll area. Its size hint follows the body as it is now (QScrollArea keeps the first
// one it measured), so that a body that grows makes the dialog grow before a scroll bar shows.
class BodyScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        QSize hint = QScrollArea::sizeHint();
        // The cap is 24 text lines. With a font height of 16 that is 384, so a body of 300 asks
        // for 300 and one of 500 asks for 384 and scrolls unless the layout gives it more. Without
        // a body the base hint stands.
        if (const QWidget *body = widget())
            hint.setHeight(std::min(body->sizeHint().height() + 2 * frameWidth(), 24 * fontMetrics().height()));
        return hint;
    }
};

} // namespace

KestroDialog::KestroDialog(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("kestro-dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    setMinimumWidth(280);
}

void KestroDialog::setBackgroundColor(const QColor &color)
{
    _background = color;
    update();
}

void KestroDialog::setUnboundedConstraints(bool unbounded)
{
    // Restores the constructor's minimum of 280 or lifts it. KestroModal lifts it for grid-wide
    // modals, whose width comes from the card grid.
    setMinimumWidth(unbounded ? 0 : 280);
}

void KestroDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKestroBox(painter, QRectF(rect()), 16, _background, {QColor::fromRgba(frameBorder), 1});
}

KestroModal::KestroModal(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("kestro-modal"));
    _frame = new ModalFrame;
    _frame->setObjectName(QStringLiteral("modal-frame"));
    _column = new QVBoxLayout(_frame);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _headerBox = new QWidget(_frame);
    auto *headerLayout = new QVBoxLayout(_headerBox);
    _header = new KestroDialogHeader(_options.title, _options.icon, _options.showClose, _options.count,
                                     _options.backButton, _headerBox);
    headerLayout->addWidget(_header);
    _column->addWidget(_headerBox);
    _column->addWidget(new Divider(_frame));

    // A null body becomes an empty widget, so the code below needs no special case.
    QWidget *body = _options.body ? _options.body : new QWidget;
    _bodyBox = new QWidget;
    auto *bodyLayout = new QVBoxLayout(_bodyBox);
    bodyLayout->addWidget(body);
    if (_options.scrollable) {
        auto *scroll = new BodyScroll(_frame);
        scroll->setObjectName(QStringLiteral("modal-body-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        _bodyBox->setAutoFillBackground(false);
        scroll->setWidget(_bodyBox);
        // The scroll area hides a change of the body's size from the layouts around it: a message shown
        // in the body would only add a scroll bar. Told here, the dialog grows (up to its maximum) instead.
        _bodyBox->installEventFilter(this);
        _column->addWidget(scroll, _options.expand ? 1 : 0);
    } else {
        _bodyBox->setParent(_frame);
        _column->addWidget(_bodyBox, _options.expand ? 1 : 0);
    }
    if (!_options.expand)
        _column->addStretch(0);

    if (!_options.actions.isEmpty()) {
        _footer = new QWidget(_frame);
        _footer->setObjectName(QStringLiteral("modal-actions-footer"));
        auto *row = new QHBoxLayout(_footer);
        row->setSpacing(8);
        for (QWidget *action : _options.actions) {
            action->setParent(_footer);
            // The ignored width policy drops each button's own width hint, so the equal stretch
            // factors give equal widths: three buttons in 616 with two gaps of 8 get 200 each.
            // Entries must not be null here; AppModal::orderedActions has already removed such
            // ones.
            action->setSizePolicy(QSizePolicy::Ignored, action->sizePolicy().verticalPolicy());
            row->addWidget(action, 1, Qt::AlignBottom);
        }
        _column->addWidget(_footer);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A bare modal has neither the dialog surface nor a shadow. _dialog is then null, and
    // applySizing skips the margin.
    if (_options.bare) {
        _frame->setParent(this);
        outer->addWidget(_frame);
    } else {
        _dialog = new KestroDialog(_frame, this);
        _dialog->setUnboundedConstraints(_options.maxWidth == kestroModalGridWidth);
        outer->addWidget(_dialog);
        new KestroDropShadow(this, shadowStyle(), {paintModalSilhouette, 16});
    }
    // Must come after the header, body, footer and dialog exist, since it writes to all of them.
    applySizing();
}

void KestroModal::setKeyboardHeight(double height)
{
    _keyboard = height;
    applySizing();
}

void KestroModal::setVerticalSafeInsets(double insets)
{
    _safe = insets;
    applySizing();
}

QSizeF KestroModal::windowSize() const
{
    const QWidget *w = window();
    // Until the modal is placed inside a window, window() returns the modal itself. Its own size
    // is a result of this sizing, so feeding it back would be circular, and a fixed 1280 by 800
    // stands in.
    if (!w || w == this)
        return QSizeF(1280, 800);
    return w->size();
}

KestroModalSizing KestroModal::sizing() const
{
    KestroModalSizingInput in;
    in.window = windowSize();
    in.keyboardHeight = _keyboard;
    in.verticalSafeInsets = _safe;
    in.maxWidth = _options.maxWidth;
    in.maxHeight = _options.maxHeight;
    in.expand = _options.expand;
    in.gridReferenceWidth = _options.gridReferenceWidth;
    in.gridColumns = _options.gridColumns;
    // Grid metrics are worked out only when a reference width is set. A supplied callback takes
    // precedence, as with modals from AppModal; otherwise the text scale is read from this widget
    // at each sizing.
    if (_options.gridReferenceWidth) {
        if (_options.gridMetrics) {
            in.grid = _options.gridMetrics(in.window, *_options.gridReferenceWidth);
        } else {
            // The library grid of this window: its card width for the browsing width, and its spacing.
            const KestroGridGeometry geometry = KestroGridGeometry::of(in.window, KestroGridGeometry::textScaleOf(this));
            in.grid = KestroGridMetrics{geometry.browserCardWidth(*_options.gridReferenceWidth), geometry.spacing};
        }
    }
    return kestroModalSizing(in);
}

void KestroModal::applySizing()
{
    const KestroModalSizing s = sizing();
    const int hp = px(s.headerPadding);
    _headerBox->layout()->setContentsMargins(hp, hp, hp, hp);
    const QMarginsF b = s.bodyPadding;
    _bodyBox->layout()->setContentsMargins(px(b.left()), px(b.top()), px(b.right()), px(b.bottom()));
    if (_footer) {
        const int o = px(s.footerPadding);
        _footer->layout()->setContentsMargins(o, 8, o, o);
    }
    // The width is fixed while the height may move between the two limits, which leaves room for
    // the body to grow. updateGeometry at the end makes the surrounding layout ask for sizeHint
    // again.
    setFixedWidth(px(s.width));
    setMaximumHeight(px(s.maxHeight));
    setMinimumHeight(px(s.minHeight));
    if (_dialog)
        _dialog->setInset(s.margin);
    updateGeometry();
}

QSize KestroModal::sizeHint() const
{
    const KestroModalSizing s = sizing();
    const int content = layout() ? layout()->sizeHint().height() : 0;
    // A positive minimum height is used as it is, whatever the content needs. Otherwise the
    // content decides up to the maximum: with a maximum of 640, content of 300 gives 300 and
    // content of 900 gives 640.
    const int h = s.minHeight > 0 ? px(s.minHeight) : std::min(content, px(s.maxHeight));
    return QSize(px(s.width), h);
}

// Moves the resize filter from the old window to the current one and sizes the modal for it. It
// does nothing while the modal is its own window or the window is unchanged, so repeated calls are
// harmless.
void KestroModal::watchWindow()
{
    QWidget *w = window();
    if (w == _window || w == this)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = w;
    w->installEventFilter(this);
    applySizing();
}

void KestroModal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends ParentChange only to the widget that is reparented. When an ancestor moves to
    // another window instead, the modal learns of it here, at its next show.
    watchWindow();
}

void KestroModal::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        watchWindow();
}

bool KestroModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize)
        applySizing();
    // A layout request reaches the body box when something inside it changes its size needs.
    // Updating the scroll area's geometry makes the outer layouts ask BodyScroll::sizeHint again.
    if (watched == _bodyBox && event->type() == QEvent::LayoutRequest)
        if (QWidget *scroll = findChild<QScrollArea *>(QStringLiteral("modal-body-scroll")))
            scroll->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

KestroDialogActions::KestroDialogActions(const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dialog-actions"));
    // The size is fixed and the actions share the width equally: two of them with a gap of 12 get
    // (400 - 12) / 2 = 194 each.
    setFixedSize(400, 56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (QWidget *action : actions) {
        action->setParent(this);
        action->setSizePolicy(QSizePolicy::Ignored, action->sizePolicy().verticalPolicy());
        row->addWidget(action, 1, Qt::AlignBottom);
    }
}

// The dialog becomes the parent of the title, the content and the actions through its layouts.
// Unlike in KestroDialogActions, the actions keep their own widths, and the leading stretch pushes
// them to the end of the row.
KestroConfirmationDialog::KestroConfirmationDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("confirmation-dialog"));
    setFixedWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(20, 20, 20, 8);
    titleBox->addWidget(title);
    column->addLayout(titleBox);
    auto *contentBox = new QVBoxLayout;
    contentBox->setContentsMargins(20, 0, 20, 12);
    contentBox->addWidget(content);
    column->addLayout(contentBox);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 12);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget *action : actions)
        row->addWidget(action);
    column->addLayout(row);
}

void KestroConfirmationDialog::paintEvent(QPaintEvent *)
{
    // Read at each paint, so a changed theme shows at the next repaint without any stored colours
    // to refresh.
    const AppDialogTheme dialog = AppThemeContext::of(this).dialog;
    QPainter painter(this);
    paintKestroBox(painter, QRectF(rect()), dialog.radius, dialog.fill, {dialog.border, 1});
}

} // namespace kestro

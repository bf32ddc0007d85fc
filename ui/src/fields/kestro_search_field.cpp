/*
 * Paints a search box with an icon and places a line edit, a hint and a clear button inside it.
 * The controller is the meeting point for the text: typing writes to it, and its change signal
 * leads to syncFromController(), which updates the input, swaps hint and clear button, and lays
 * the children out again. User edits are reported through onChanged, while text set through the
 * controller is not. Density changes the padding, from which the size hints and all child
 * positions follow.
 */
#include "fields/kestro_search_field.h"

#include "controls/kestro_control_style.h"
#include "controls/kestro_plain_icon_button.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icons.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace kestro {

KestroSearchField::KestroSearchField(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("search-field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An infinite maximum means no limit and cannot be converted to an int, so it is skipped; a
    // negative one becomes 0.
    if (std::isfinite(_options.maxWidth))
        setMaximumWidth(static_cast<int>(std::floor(std::max(0.0, _options.maxWidth))));
    _controller = _options.controller ? _options.controller : new KestroTextController({}, this);

    _input = new QLineEdit(this);
    _input->setFrame(false);
    _input->setObjectName(_options.fieldKey.isEmpty() ? QStringLiteral("search-input") : _options.fieldKey);
    _input->setText(_controller->text());
    _input->installEventFilter(this);
    // textEdited fires for user edits and not for setText(), so text arriving from the controller
    // does not loop back or call onChanged.
    connect(_input, &QLineEdit::textEdited, this, [this](const QString &text) {
        _controller->setText(text);
        if (_options.onChanged)
            _options.onChanged(text);
    });
    connect(_controller, &KestroTextController::textChanged, this, &KestroSearchField::syncFromController);

    _hint = new AppMarqueeText(_options.hint, this);
    _hint->setObjectName(QStringLiteral("search-hint"));
    // The hint lies over the input in the same rectangle, so clicks have to pass through it to
    // place the cursor.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *clear = new KestroPlainIconButton(KestroIcons::close, iconSize, AppThemeContext::of(this).colors.onSurfaceVariant,
                                            static_cast<int>(clearButtonSize), this);
    clear->setObjectName(QStringLiteral("search-clear-button"));
    clear->setLabel(_options.clearTooltip);
    clear->setOnPressed([this] { clearPressed(); });
    _clear = clear;

    applyStyle();
    // Has to come last: it uses the hint and the clear button, and sets their first visibility
    // from the text the controller already holds.
    syncFromController(_controller->text());
}

KestroSearchField::~KestroSearchField() = default;

void KestroSearchField::setDense(bool dense)
{
    if (dense == _options.dense)
        return;
    _options.dense = dense;
    // The padding feeds the size hint, the child positions and the painted icon, so each of the
    // three is refreshed.
    updateGeometry();
    layoutChildren();
    update();
}

void KestroSearchField::setClearTooltip(const QString &tooltip)
{
    _options.clearTooltip = tooltip;
    _clear->setLabel(tooltip);
}

void KestroSearchField::setHint(const QString &hint)
{
    _options.hint = hint;
    _hint->setText(hint);
}

void KestroSearchField::syncFromController(const QString &text)
{
    // After typing, the input already holds this text; setting it again would move the cursor to
    // the end and drop the undo history.
    if (_input->text() != text)
        _input->setText(text);
    const bool empty = text.isEmpty();
    _hint->setVisible(empty);
    _clear->setVisible(!empty);
    layoutChildren();
}

// An onClear callback replaces the default action completely: the controller is not cleared here
// and onChanged is not called, so the callback has to empty the text itself.
void KestroSearchField::clearPressed()
{
    if (_options.onClear) {
        _options.onClear();
        return;
    }
    _controller->clear();
    // Clearing in code raises no textEdited, so the listener is told by hand.
    if (_options.onChanged)
        _options.onChanged(QString());
}

QMarginsF KestroSearchField::padding() const
{
    return _options.dense ? QMarginsF(10, 10, 10, 10) : QMarginsF(16, 14, 16, 14);
}

double KestroSearchField::lineHeight() const
{
    return std::ceil(AppThemeContext::textTheme(this).bodyMedium.lineHeightPixels());
}

void KestroSearchField::applyStyle()
{
    const AppTheme theme = AppThemeContext::of(this);
    const AppTextStyle body = theme.text.bodyMedium;
    _input->setFont(body.font());
    QPalette palette = _input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.colors.onSurface);
    palette.setColor(QPalette::Highlight, withOpacity(theme.colors.primary, 0.5));
    _input->setPalette(palette);
    AppTextStyle hint = body;
    hint.color = theme.colors.onSurfaceVariant;
    _hint->setTextStyle(hint);
    _hint->setStartDelay(std::chrono::milliseconds(3000));
    _hint->setMinimumCycle(std::chrono::milliseconds(6000));
}

// The taller of text line and icon sets the height. With a line of 24 that is at least as tall as
// the icon, the result is 44 when dense and 52 otherwise. The width is 320 unless a smaller
// maximum applies.
QSize KestroSearchField::sizeHint() const
{
    const QMarginsF p = padding();
    const double h = p.top() + p.bottom() + std::max(lineHeight(), iconSize);
    double w = 320;
    if (std::isfinite(_options.maxWidth))
        w = std::min(w, _options.maxWidth);
    return QSize(static_cast<int>(w), static_cast<int>(std::ceil(h)));
}

QSize KestroSearchField::minimumSizeHint() const
{
    const QMarginsF p = padding();
    // Leaves room for the paddings, the icon and the clear button, but none for text.
    return QSize(static_cast<int>(p.left() + p.right() + iconSize + iconGap + clearButtonSize), sizeHint().height());
}

// Positions are worked out from left to right and mirrored at the end. The clear button takes room
// from the text only while there is text, the same condition that makes it visible.
void KestroSearchField::layoutChildren()
{
    const QMarginsF p = padding();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double line = lineHeight();
    const double textStart = p.left() + iconSize + iconGap;
    const double clearSpace = _controller->text().isEmpty() ? 0 : clearButtonSize;
    // Lets the button sit nearer the edge than the text padding: 10 from it normally, and 4 when
    // dense.
    const double clearInset = std::max(4.0, p.right() - 6);
    const double textEnd = width() - (clearSpace > 0 ? clearInset + clearButtonSize + 4 : p.right());
    const double textWidth = std::max(0.0, textEnd - textStart);
    const double y = (height() - line) / 2;
    // Reflects a span within the width: in a field 300 wide, a span at 40 that is 200 wide moves
    // to 60 in a right-to-left layout.
    auto mirrored = [&](double x, double w) { return rtl ? width() - x - w : x; };
    const QRect textRect(static_cast<int>(std::floor(mirrored(textStart, textWidth))), static_cast<int>(std::floor(y)),
                         static_cast<int>(std::ceil(textWidth)), static_cast<int>(line));
    _input->setGeometry(textRect);
    _hint->setGeometry(textRect);
    const double clearX = width() - clearInset - clearButtonSize;
    _clear->move(static_cast<int>(std::floor(mirrored(clearX, clearButtonSize))),
                 static_cast<int>(std::floor((height() - clearButtonSize) / 2)));
}

void KestroSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppTheme theme = AppThemeContext::of(this);
    const QColor fill = theme.colors.surfaceContainerHigh.isValid() ? theme.colors.surfaceContainerHigh
                                                                    : theme.colors.surface;
    const bool focused = _input->hasFocus();
    const KestroBorderSide side = focused ? KestroBorderSide{theme.colors.primary, 2}
                                          : KestroBorderSide{theme.colors.outlineVariant, 1};
    paintKestroBox(painter, QRectF(rect()), radius, fill, side);
    const QMarginsF p = padding();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon is painted and not a child widget, so it needs its own mirroring to stay on the
    // side where layoutChildren() leaves space for it.
    const double x = rtl ? width() - p.left() - iconSize : p.left();
    paintKestroIcon(painter, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), KestroIcons::search, iconSize,
                    theme.colors.onSurfaceVariant);
}

void KestroSearchField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void KestroSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutChildren();
    // Focus is taken on the first show only, so hiding and showing the field again does not pull
    // it away from another widget.
    if (_options.autofocus && !_autofocusDone) {
        _autofocusDone = true;
        _input->setFocus(Qt::OtherFocusReason);
    }
}

void KestroSearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) {
        // Fonts and colours come before the geometry, because the line height may differ under the
        // new theme or parent.
        applyStyle();
        updateGeometry();
        layoutChildren();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        layoutChildren();
    }
}

bool KestroSearchField::eventFilter(QObject *watched, QEvent *event)
{
    // The border is painted here but depends on the focus of the child, so a focus change there
    // has to repaint this widget.
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace kestro

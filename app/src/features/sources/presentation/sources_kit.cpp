/*
 * Builds small form widgets and keeps their label text in step with the window's display scale.
 * Labels made here get a helper object that filters their events, listens to the window's theme
 * and resizes the font when either reports a change. The text field wraps one Qt input,
 * single-line or multi-line, but has its rounded box and focus border painted in its own paint
 * event, so it watches the input's focus to know when to repaint. The spinner runs a Qt timer
 * between its show and hide events, and each tick advances the angle that the next paint reads.
 */
#include "features/sources/presentation/sources_kit.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "identity/kestro_copy_button.h"
#include "kit/kit_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// Draws three quarters of a ring. Qt counts arc angles in sixteenths of a degree,
// counter-clockwise from three o'clock, so the negated start makes a growing angle turn clockwise.
// The rectangle shrinks by the stroke on each side because the pen is centred on the arc and would
// otherwise be cut off at the edge.
void paintSpinnerArc(QPainter &painter, const QRectF &rect, int angle, const QColor &color, double stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = rect.adjusted(stroke, stroke, -stroke, -stroke);
    painter.drawArc(ring, -angle * 16, 270 * 16);
    painter.restore();
}

} // namespace

AppButton *makeAppButton(const QString &label, AppButtonVariant variant, KestroIcon icon,
                         std::function<void()> onPressed, QWidget *parent)
{
    auto *button = new AppButton(label, variant, std::move(onPressed), parent);
    if (!icon.isNull())
        button->setIcon(icon);
    return button;
}

namespace {

// Keeps a label's text at its size times the window's display scale, as the theme's texts are, also
// when the scale changes while the label shows (the window's font changes with it).
class DisplayScaledFont final : public QObject {
public:
    // The label becomes the parent of this object, so callers create it with new and keep no
    // pointer: it goes when the label does.
    DisplayScaledFont(QLabel *label, int pixelSize) : QObject(label), _label(label), _pixelSize(pixelSize)
    {
        label->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new parent or a show can put the label under another window's theme, and a font change
        // can undo the size. Returning false lets the label handle the event as well.
        if (watched == _label && (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange ||
                                  event->type() == QEvent::Show))
            apply();
        return false;
    }

private:
    void apply()
    {
        // The window's theme tells when its scale changes (the label's own font hides it from Qt's font
        // propagation); the theme is the one of the window the label is in now.
        if (AppThemeContext *theme = AppThemeContext::find(_label); theme != _theme) {
            // Lets go of the former window's theme, so that its later changes no longer reach this
            // label.
            if (_theme)
                disconnect(_theme, nullptr, this, nullptr);
            _theme = theme;
            if (theme)
                connect(theme, &AppThemeContext::changed, this, [this] { apply(); });
        }
        // Rounds to whole pixels, so 12 at a scale of 1.25 gives 15, and stays at 1 or more
        // because Qt rejects a pixel size of zero or less.
        const int size = std::max(1, int(std::lround(_pixelSize * AppThemeContext::displayScale(_label))));
        // Ends the recursion: setFont below sends a FontChange that the filter turns into another
        // apply, which finds the size already right and returns here.
        if (_label->font().pixelSize() == size)
            return;
        QFont font = _label->font();
        font.setPixelSize(size);
        _label->setFont(font);
    }

    QLabel *_label;
    int _pixelSize;
    // Becomes null when the theme is destroyed, so apply does not disconnect from a dead object.
    QPointer<AppThemeContext> _theme;
};

} // namespace

// ---- SourcesTextField

SourcesTextField::SourcesTextField(const QString &label, Kind kind, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _label = new QLabel(label, this);
    _label->setTextFormat(Qt::PlainText);
    QFont labelFont = _label->font();
    labelFont.setWeight(QFont::DemiBold);
    _label->setFont(labelFont);
    new DisplayScaledFont(_label, 12);
    QPalette labelPalette = _label->palette();
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgba(0xFFADB1C0));
    _label->setPalette(labelPalette);
    column->addWidget(_label);

    _box = new QWidget(this);
    auto *inner = new QHBoxLayout(_box);
    inner->setContentsMargins(12, 6, 12, 6);
    QPalette palette = _box->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.textPrimary);
    palette.setColor(QPalette::PlaceholderText, tokens.textMuted);
    QWidget *input = nullptr;
    if (kind == Kind::multiLine) {
        _multi = new QPlainTextEdit(_box);
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->setPlaceholderText(hint);
        _multi->setTabChangesFocus(true);
        _multi->setPalette(palette);
        // Two to four lines plus 12 pixels: a line spacing of 16 gives a height between 44 and 76.
        const int line = _multi->fontMetrics().lineSpacing();
        _multi->setMinimumHeight(2 * line + 12);
        _multi->setMaximumHeight(4 * line + 12);
        connect(_multi, &QPlainTextEdit::textChanged, this, &SourcesTextField::textChanged);
        input = _multi;
    } else {
        _line = new QLineEdit(_box);
        _line->setFrame(false);
        _line->setPlaceholderText(hint);
        _line->setPalette(palette);
        _line->setMinimumHeight(32);
        if (kind == Kind::password)
            _line->setEchoMode(QLineEdit::Password);
        if (kind == Kind::readOnly)
            _line->setReadOnly(true);
        connect(_line, &QLineEdit::textChanged, this, &SourcesTextField::textChanged);
        input = _line;
    }
    input->installEventFilter(this);
    inner->addWidget(input);
    column->addWidget(_box);
    // As tall as the label and the input, never stretched by the form around it.
    setSizePolicy(QSizePolicy::Preferred, kind == Kind::multiLine ? QSizePolicy::Maximum : QSizePolicy::Fixed);
}

QString SourcesTextField::text() const
{
    // The constructor creates exactly one of the two inputs, so a null _line means that _multi is
    // set.
    return _line ? _line->text() : _multi->toPlainText();
}

void SourcesTextField::setText(const QString &text)
{
    // Setting equal text again would move the cursor and, in the multi-line input, emit
    // textChanged without a change.
    if (text == this->text())
        return;
    if (_line)
        _line->setText(text);
    else
        _multi->setPlainText(text);
}

void SourcesTextField::setLabel(const QString &label)
{
    _label->setText(label);
}

QWidget *SourcesTextField::input() const
{
    return _line ? static_cast<QWidget *>(_line) : _multi;
}

// QLabel mirrors left and right in a right-to-left layout. AlignAbsolute switches that off, so the
// side chosen here is the side shown.
void SourcesTextField::changeEvent(QEvent *event)
{
    // The labels are fixed English texts: they still start on the page's reading side.
    if (event->type() == QEvent::LayoutDirectionChange)
        _label->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute
                             | Qt::AlignVCenter);
    QWidget::changeEvent(event);
}

bool SourcesTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::eventFilter(watched, event);
}

void SourcesTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const bool focused = input()->hasFocus();
    // Half a pixel in on each side puts the edges on pixel centres: a box of 100 by 40 becomes 99
    // by 39.
    const QRectF box = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintKestroBox(painter, box, 8, tokens.controlFill,
                   KestroBorderSide{focused ? tokens.focusBorder : QColor::fromRgba(0xFF394258), focused ? 2.0 : 1.0});
}

// ---- SourcesSpinner

SourcesSpinner::SourcesSpinner(double size, QWidget *parent) : QWidget(parent), _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SourcesSpinner::sizeHint() const
{
    return {int(_size), int(_size)};
}

void SourcesSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinnerArc(painter, QRectF(rect()), _angle, AppThemeContext::appTokens(this).accent, 3);
}

void SourcesSpinner::timerEvent(QTimerEvent *)
{
    // Twelve degrees every 33 milliseconds is 30 steps, or about one second, for a full turn; 348
    // wraps to 0.
    _angle = (_angle + 12) % 360;
    update();
}

void SourcesSpinner::showEvent(QShowEvent *)
{
    // Zero means that no timer runs, so a repeated show does not start a second one.
    if (!_timer)
        _timer = startTimer(33);
}

void SourcesSpinner::hideEvent(QHideEvent *)
{
    if (_timer)
        killTimer(_timer);
    // Without this reset the next showEvent would take the killed timer for a running one and the
    // ring would stand still.
    _timer = 0;
}

QLabel *sourcesLabel(QWidget *parent, int pixelSize, int weight, const QColor &color, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    new DisplayScaledFont(label, pixelSize);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace kestro

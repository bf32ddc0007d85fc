/*
 * Draws a PIN box around a frameless line edit and keeps that edit in step with a text controller.
 * Typed text passes the validator, then goes to the controller; a change of the controller comes
 * back through the same filter. The box, label and error are painted by the parent, while the
 * child draws the bullets, so both take their positions from boxHeight(). Whatever changes the
 * font or the parent has to run applyStyle() and then layoutInput().
 */
#include "fields/app_pin_field.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>

#include <cmath>

namespace kestro {

namespace {

constexpr double floatingLabelSize = 12;
constexpr double errorSize = 12;

// Obscures with the bullet "•" whatever the platform style would choose.
class BulletEchoStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        // No delay means that a typed digit is masked at once instead of showing briefly in clear.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

AppTextStyle textStyle(const QWidget *widget)
{
    AppTextStyle style = AppThemeContext::textTheme(widget).bodyLarge;
    style.color = Qt::white;
    return style;
}

} // namespace

// Rewrites the input in place and reports it as Acceptable, even when it is short or empty, so a
// caller that needs a full PIN has to check the length itself. The one refusal is an overlong edit
// of a field that is already full.
QValidator::State DigitsOnlyFilter::validate(QString &input, int &pos) const
{
    QString digits;
    digits.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
            // The cursor moves back by the number of characters dropped before it: "12a3" with the
            // cursor at 3 becomes "123" with the cursor at 2.
            if (i < pos)
                ++newPos;
        }
    }
    if (digits.size() > _maxLength) {
        // Must be tested before _acceptedLength is updated below. With a limit of 6, a seventh
        // digit typed into "123456" is refused, while pasting "12345678" into an empty field
        // leaves "123456".
        if (_acceptedLength >= _maxLength)
            return Invalid;
        digits.truncate(_maxLength);
    }
    _acceptedLength = static_cast<int>(digits.size());
    input = digits;
    pos = std::min(newPos, static_cast<int>(digits.size()));
    return Acceptable;
}

AppPinField::AppPinField(KestroTextController *controller, const QString &label, std::optional<QString> errorText,
                         QWidget *parent)
    : QWidget(parent), _label(label), _error(std::move(errorText))
{
    setObjectName(QStringLiteral("pin-field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A controller made here is a child of the field and goes with it; one passed in is not
    // reparented.
    _controller = controller ? controller : new KestroTextController({}, this);
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("pin-input"));
    _input->setFrame(false);
    _input->setEchoMode(QLineEdit::Password);
    auto *style = new BulletEchoStyle;
    // setStyle() does not take ownership, so the style is parented to the input to be deleted with
    // it.
    style->setParent(_input);
    _input->setStyle(style);
    _input->setValidator(new DigitsOnlyFilter(maxLength, _input));
    _input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    _input->setAccessibleName(label);
    _input->installEventFilter(this);
    // Text set in code is filtered like a paste into an empty field.
    const auto filtered = [](QString text) {
        int pos = 0;
        // A fresh filter starts with an accepted length of 0, so overlong text is cut here and not
        // refused, whatever the input held before.
        DigitsOnlyFilter(maxLength).validate(text, pos);
        return text;
    };
    _input->setText(filtered(_controller->text()));
    connect(_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        _controller->setText(text);
        update();
    });
    connect(_controller, &KestroTextController::textChanged, this, [this, filtered](const QString &text) {
        // Stops the echo: after typing, the controller reports the text the input already holds,
        // and setting it again would move the cursor to the end.
        if (_input->text() != text)
            _input->setText(filtered(text));
        update();
    });
    applyStyle();
}

void AppPinField::setLabel(const QString &label)
{
    _label = label;
    _input->setAccessibleName(label);
    update();
}

void AppPinField::setErrorText(std::optional<QString> errorText)
{
    _error = std::move(errorText);
    // An error line changes the height hint, so the layout has to ask again. The input stays where
    // it is, because boxHeight() does not depend on the error.
    updateGeometry();
    update();
}

void AppPinField::applyStyle()
{
    const AppTextStyle style = textStyle(this);
    _input->setFont(style.font());
    QPalette palette = _input->palette();
    // The transparent base lets the box painted by the parent show through the input.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, style.color);
    _input->setPalette(palette);
}

bool AppPinField::labelFloats() const
{
    return _input->hasFocus() || !_input->text().isEmpty();
}

// Height of the bordered box alone, without the error line or the space below. A label 15 high and
// a text line of 24 give 24 + 15 + 24 - 4 = 59.
double AppPinField::boxHeight() const
{
    const double label = QFontMetricsF(AppTextStyle{floatingLabelSize}.font()).height();
    const double text = std::ceil(textStyle(this).lineHeightPixels());
    return std::ceil(innerSpace * 2 + label + text - 4);
}

QSize AppPinField::sizeHint() const
{
    double h = boxHeight();
    // An empty error string counts as no error here and in paintEvent(), so it takes no room.
    if (_error && !_error->isEmpty())
        h += 4 + std::ceil(QFontMetricsF(AppTextStyle{errorSize}.font()).height());
    return QSize(240, static_cast<int>(std::ceil(h + spaceBelow)));
}

QSize AppPinField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

void AppPinField::layoutInput()
{
    const double text = std::ceil(textStyle(this).lineHeightPixels());
    // Puts the input 2 below the floating label: in a box of 59 with a label of 15 and a line of
    // 24, the label spans 8 to 23 and the input starts at 25.
    const double top = boxHeight() - innerSpace - text + 2;
    _input->setGeometry(static_cast<int>(innerSpace), static_cast<int>(top),
                        std::max(0, width() - static_cast<int>(2 * innerSpace)), static_cast<int>(text));
}

void AppPinField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppTheme theme = AppThemeContext::of(this);
    const AppThemeTokens &tokens = theme.tokens;
    const bool hasError = _error && !_error->isEmpty();
    const bool focused = _input->hasFocus();
    KestroBorderSide side{theme.input.border, 1};
    if (hasError)
        side = {tokens.danger, focused ? 2.0 : 1.0};
    else if (focused)
        side = {theme.input.focusedBorder, 2};
    const QRectF box(0, 0, width(), boxHeight());
    paintKestroBox(painter, box, radius, tokens.controlFill, side);

    painter.setPen(hasError ? tokens.danger : (focused ? theme.input.focusedBorder.toRgb() : tokens.textMuted));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    if (labelFloats()) {
        AppTextStyle small{floatingLabelSize};
        painter.setFont(small.font());
        const double h = QFontMetricsF(small.font()).height();
        painter.drawText(QRectF(innerSpace, innerSpace - 4, width() - 2 * innerSpace, h), _label, option);
    } else {
        // The label rests in the middle only while the field is empty and unfocused; it is then
        // muted even when there is an error, which overrides the pen set above.
        painter.setPen(tokens.textMuted);
        painter.setFont(textStyle(this).font());
        painter.drawText(QRectF(innerSpace, 0, width() - 2 * innerSpace, box.height()), _label, option);
    }
    if (hasError) {
        AppTextStyle error{errorSize};
        painter.setFont(error.font());
        painter.setPen(tokens.danger);
        const double h = QFontMetricsF(error.font()).height();
        painter.drawText(QRectF(innerSpace, box.height() + 4, width() - 2 * innerSpace, h), *_error, option);
    }
}

void AppPinField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutInput();
}

void AppPinField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme is looked up from this widget, so a new parent may bring other fonts and sizes.
    // applyStyle() sets the font on the child, so it does not trigger this branch again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) {
        applyStyle();
        updateGeometry();
        layoutInput();
    }
}

bool AppPinField::eventFilter(QObject *watched, QEvent *event)
{
    // The focus belongs to the child, but the border and label that show it are painted here. The
    // event is only observed, and still reaches the input.
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace kestro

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

constexpr QRgb kNeutralFill = 0xFF141824;
constexpr QRgb kDestructiveFill = 0xFFC93645;
constexpr QRgb kDisabledText = 0xFF697186;

QColor variantFill(SourcesButtonVariant variant, const AppThemeTokens &tokens)
{
    switch (variant) {
    case SourcesButtonVariant::primary:
        return tokens.accent;
    case SourcesButtonVariant::destructive:
        return QColor::fromRgba(kDestructiveFill);
    case SourcesButtonVariant::secondary:
    case SourcesButtonVariant::tertiary:
        return QColor::fromRgba(kNeutralFill);
    }
    return QColor::fromRgba(kNeutralFill);
}

QColor variantForeground(SourcesButtonVariant variant, const AppThemeTokens &tokens)
{
    return variant == SourcesButtonVariant::primary ? tokens.onAccent : tokens.textPrimary;
}

void paintButtonFace(QPainter &painter, const QRectF &rect, const QColor &fill, KestroControlState state)
{
    const bool neutral = fill.rgba() == kNeutralFill;
    const QColor background = kestroButtonFill(fill, state);
    const KestroBorderSide side = neutral ? KestroControlStyle::side(state) : kestroButtonBorder(fill, state);
    paintKestroBox(painter, rect, 8, background, side);
}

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

// ---- SourcesButton

SourcesButton::SourcesButton(const QString &label, SourcesButtonVariant variant, KestroIcon icon,
                             std::function<void()> onPressed, QWidget *parent)
    : KestroPressable(parent), _label(label), _variant(variant), _icon(icon), _action(std::move(onPressed))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    apply();
}

void SourcesButton::setLabel(const QString &label)
{
    _label = label;
    setLabelForTools(label);
    updateGeometry();
    update();
}

void SourcesButton::setIcon(KestroIcon icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void SourcesButton::setFill(std::optional<QColor> fill)
{
    _fill = std::move(fill);
    update();
}

void SourcesButton::setVariant(SourcesButtonVariant variant)
{
    _variant = variant;
    update();
}

void SourcesButton::setLoading(bool loading)
{
    _loading = loading;
    apply();
}

void SourcesButton::setAction(std::function<void()> onPressed)
{
    _action = std::move(onPressed);
    apply();
}

void SourcesButton::apply()
{
    setOnPressed(_loading ? std::function<void()>() : _action);
    setLabelForTools(_label);
    update();
}

QFont SourcesButton::labelFont() const
{
    QFont font = AppThemeContext::textTheme(this).labelLarge.font();
    font.setPixelSize(AppLayout::of(this).compact() ? 12 : 14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor SourcesButton::fillColor() const
{
    return _fill.value_or(variantFill(_variant, AppThemeContext::appTokens(this)));
}

QSize SourcesButton::sizeHint() const
{
    const bool compact = AppLayout::of(this).compact();
    const QFontMetricsF metrics(labelFont());
    // Rounded up with a little room, so that painting never has to elide the label it was sized for.
    int width = int(std::ceil(metrics.horizontalAdvance(_label))) + 2 + (compact ? 20 : 32);
    if (_loading || !_icon.isNull())
        width += 20 + (_label.isEmpty() ? 0 : 10);
    return {std::max(44, width), 48};
}

// The size follows the window (compact or not) and its font: asked again once the button is placed.
void SourcesButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange)
        updateGeometry();
    KestroPressable::changeEvent(event);
}

void SourcesButton::showEvent(QShowEvent *event)
{
    updateGeometry();
    KestroPressable::showEvent(event);
}

QSize SourcesButton::minimumSizeHint() const
{
    return {44, 48};
}

void SourcesButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KestroControlState s = state();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintButtonFace(painter, box, fillColor(), s);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const QColor foreground = s.disabled && !_loading ? QColor::fromRgba(kDisabledText)
                              : s.focused              ? QColor(Qt::white)
                                                       : variantForeground(_variant, tokens);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const bool compact = AppLayout::of(this).compact();
    const double padding = compact ? 10 : 16;
    const bool leading = _loading || !_icon.isNull();
    const double leadWidth = leading ? 20 + (_label.isEmpty() ? 0 : 10) : 0;
    const double available = width() - 2 * padding - leadWidth;
    const QString text = metrics.elidedText(_label, Qt::ElideRight, std::max(0.0, available));
    const double contentWidth = leadWidth + metrics.horizontalAdvance(text);
    double x = (width() - contentWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl)
        x = width() - x - contentWidth;
    QRectF lead(rtl ? x + contentWidth - 20 : x, (height() - 20) / 2.0, 20, 20);
    if (_loading)
        paintSpinnerArc(painter, lead.adjusted(1, 1, -1, -1), 0, foreground, 2);
    else if (!_icon.isNull())
        paintKestroIcon(painter, lead, _icon, 20, foreground);
    painter.setFont(font);
    painter.setPen(foreground);
    const QRectF textRect(rtl ? x : x + leadWidth, 0, contentWidth - leadWidth, height());
    painter.drawText(textRect, Qt::AlignCenter, text);
}

// ---- SourcesIconButton

SourcesIconButton::SourcesIconButton(KestroIcon icon, const QString &tooltip, SourcesButtonVariant variant,
                                     std::function<void()> onPressed, QWidget *parent)
    : KestroPressable(parent), _icon(icon), _variant(variant)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnPressed(std::move(onPressed));
    setTooltipText(tooltip);
}

void SourcesIconButton::setTooltipText(const QString &tooltip)
{
    setLabelForTools(tooltip);
}

void SourcesIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const KestroControlState s = state();
    QColor fill = variantFill(_variant, tokens);
    if (_variant == SourcesButtonVariant::tertiary)
        fill = tokens.controlFill;
    paintButtonFace(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, s);
    const QColor foreground = s.disabled ? QColor::fromRgba(kDisabledText)
                              : _variant == SourcesButtonVariant::primary ? tokens.onAccent
                                                                           : tokens.textPrimary;
    paintKestroIcon(painter, QRectF(rect()), _icon, 20, foreground);
}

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
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::DemiBold);
    _label->setFont(labelFont);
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
    return _line ? _line->text() : _multi->toPlainText();
}

void SourcesTextField::setText(const QString &text)
{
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
    const QRectF box = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintKestroBox(painter, box, 8, tokens.controlFill,
                   KestroBorderSide{focused ? tokens.focusBorder : QColor::fromRgba(0xFF394258), focused ? 2.0 : 1.0});
}

// ---- SourcesCopyField

SourcesCopyField::SourcesCopyField(const QString &label, const QString &value, bool copyEnabled, QWidget *parent)
    : QWidget(parent)
{
    _copy = new KestroCopyButton(value, {}, std::nullopt, copyEnabled, true, this);
    set(label, value, copyEnabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SourcesCopyField::set(const QString &label, const QString &value, bool copyEnabled)
{
    _label = label;
    _value = value;
    _copy->setText(value);
    _copy->setCopyEnabled(copyEnabled);
    _copy->setToolTip(kitCopyText(this) + u' ' + label);
    update();
}

QSize SourcesCopyField::sizeHint() const
{
    return {200, 56};
}

QRect SourcesCopyField::copyRect() const
{
    const int side = 32;
    const int margin = 10;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? margin : width() - margin - side, (height() - side) / 2, side, side};
}

void SourcesCopyField::resizeEvent(QResizeEvent *event)
{
    _copy->setGeometry(copyRect());
    QWidget::resizeEvent(event);
}

void SourcesCopyField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        _copy->setGeometry(copyRect());
    QWidget::changeEvent(event);
}

void SourcesCopyField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KestroControlStyle::surface(QColor::fromRgba(kNeutralFill), 10).paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int margin = 10;
    const QRect copyRect = this->copyRect();
    const QRectF iconRect(rtl ? width() - margin - 18 : margin, (height() - 18) / 2.0, 18, 18);
    const KestroIcon icon = _value.contains(u':') ? KestroIcons::router : KestroIcons::key;
    paintKestroIcon(painter, iconRect, icon, 18, QColor::fromRgba(0xFFA99BD6));
    const double textLeft = rtl ? copyRect.right() + 8.0 : iconRect.right() + 10;
    const double textRight = rtl ? iconRect.left() - 10 : copyRect.left() - 8.0;
    const QRectF textBox(textLeft, 8, std::max(0.0, textRight - textLeft), height() - 16);
    QFont labelFont = font();
    labelFont.setPixelSize(10);
    painter.setFont(labelFont);
    painter.setPen(QColor::fromRgba(0xFFADB1C0));
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), 14), start | Qt::AlignVCenter,
                     QFontMetricsF(labelFont).elidedText(_label, Qt::ElideRight, textBox.width()));
    // The value is an identifier: always left to right, shrunk to fit rather than cut.
    QFont valueFont = font();
    valueFont.setPixelSize(14);
    valueFont.setBold(true);
    const double natural = QFontMetricsF(valueFont).horizontalAdvance(_value);
    if (natural > textBox.width() && natural > 0)
        valueFont.setPixelSize(std::max(8, int(14 * textBox.width() / natural)));
    painter.setFont(valueFont);
    painter.setPen(Qt::white);
    QTextOption option(start | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(textBox.left(), textBox.top() + 17, textBox.width(), textBox.height() - 17), _value, option);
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
    _angle = (_angle + 12) % 360;
    update();
}

void SourcesSpinner::showEvent(QShowEvent *)
{
    if (!_timer)
        _timer = startTimer(33);
}

void SourcesSpinner::hideEvent(QHideEvent *)
{
    if (_timer)
        killTimer(_timer);
    _timer = 0;
}

// ---- SourcesStateCard

SourcesStateCard::SourcesStateCard(KestroIcon icon, QWidget *parent) : QWidget(parent), _icon(icon)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 80, 24, 24);
    column->setSpacing(8);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("state-card-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("state-card-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    QFont messageFont = _message->font();
    messageFont.setPixelSize(14);
    _message->setFont(messageFont);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.textPrimary);
    _title->setPalette(titlePalette);
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, tokens.textMuted);
    _message->setPalette(messagePalette);
    column->addWidget(_title);
    column->addWidget(_message);
}

void SourcesStateCard::set(const QString &title, const QString &message)
{
    _title->setText(title);
    _message->setText(message);
}

void SourcesStateCard::setButton(QWidget *button)
{
    button->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addSpacing(8);
    static_cast<QVBoxLayout *>(layout())->addWidget(button, 0, Qt::AlignHCenter);
}

QString SourcesStateCard::title() const
{
    return _title->text();
}

QString SourcesStateCard::message() const
{
    return _message->text();
}

void SourcesStateCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, tokens.cardFill,
                   KestroBorderSide{tokens.outline, 1});
    const QRectF badge((width() - 48) / 2.0, 22, 48, 48);
    paintKestroBox(painter, badge, 24, tokens.raisedFill, KestroBorderSide{tokens.outline, 1});
    paintKestroIcon(painter, badge, _icon, 26, QColor::fromRgba(0xFFB9A7FF));
}

QLabel *sourcesLabel(QWidget *parent, int pixelSize, int weight, const QColor &color, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void launchSourcesFlow(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task));
}

// ---- the notification card

namespace {

class SnackCard : public QWidget {
public:
    explicit SnackCard(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-notification-card"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(48, 12, 16, 12);
        _label = new QLabel(text, this);
        _label->setObjectName(QStringLiteral("app-notification-text"));
        _label->setTextFormat(Qt::PlainText);
        _label->setWordWrap(true);
        QFont font = _label->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        _label->setFont(font);
        QPalette palette = _label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        _label->setPalette(palette);
        row->addWidget(_label);
    }
    QString text() const { return _label->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, QColor::fromRgba(0xFF171D2B),
                       KestroBorderSide{QColor::fromRgba(0xFF394258), 1});
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        paintKestroIcon(painter, QRectF(rtl ? width() - 36 : 14, (height() - 22) / 2.0, 22, 22),
                        KestroIcons::checkCircleOutline, 22, QColor::fromRgba(0xFF9E8BFF));
    }

private:
    QLabel *_label;
};

} // namespace

void showSourcesSnackBar(QWidget *context, const QString &text)
{
    if (!context)
        return;
    QWidget *window = context->window();
    for (QWidget *old : window->findChildren<QWidget *>(QStringLiteral("app-notification-card"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *card = new SnackCard(text, window);
    card->setObjectName(QStringLiteral("app-notification-card"));
    const int width = std::min(420, window->width() - 32);
    card->setFixedWidth(width);
    card->adjustSize();
    card->move((window->width() - width) / 2, window->height() - card->height() - 16);
    card->show();
    card->raise();
    QPointer<QWidget> alive(card);
    QTimer::singleShot(3000, card, [alive] {
        if (alive)
            alive->deleteLater();
    });
}

} // namespace kestro

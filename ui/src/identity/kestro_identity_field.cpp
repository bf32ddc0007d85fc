/*
 * Paints an icon, a label and a value by hand and leaves just the copy button to a layout.
 * textStart() and textEnd() measure the text column as if reading left to right, and valueRect()
 * mirrors it for right-to-left layouts; painting and valueScale() both use that rectangle.
 * endWidget() names the button whose width is taken off the column, so text and button do not
 * overlap as long as the paddings here match the layout's margins.
 */
#include "identity/kestro_identity_field.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme.h"
#include "identity/kestro_copy_button.h"
#include "kit/kit_text.h"
#include "text/fitted_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace kestro {

KestroIdentityField::KestroIdentityField(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("identity-field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_options.label + QStringLiteral(": ") + _options.value);
    const bool compact = _options.compact;
    auto *row = new QHBoxLayout(this);
    // The side margins have to equal the pad in textEnd() and sizeHint(), the upper and lower ones
    // padV in sizeHint().
    row->setContentsMargins(compact ? 6 : 10, compact ? 4 : 6, compact ? 6 : 10, compact ? 4 : 6);
    row->setSpacing(0);
    // Pushes the button to the trailing end, which the layout itself moves to the left in
    // right-to-left languages.
    row->addStretch(1);
    // A given button takes precedence over showCopy. _copy stays null then, so setValue() and
    // updateCopyTooltip() leave that button alone.
    if (_options.copyButton) {
        _options.copyButton->setParent(this);
        row->addWidget(_options.copyButton, 0, Qt::AlignVCenter);
    } else if (_options.showCopy) {
        _copy = new KestroCopyButton(_options.value, {}, std::nullopt, _options.copyEnabled, compact, this);
        row->addWidget(_copy, 0, Qt::AlignVCenter);
        updateCopyTooltip();
    }
}

void KestroIdentityField::setValue(const QString &value)
{
    _options.value = value;
    setAccessibleName(_options.label + QStringLiteral(": ") + value);
    if (_copy)
        _copy->setText(value);
    // The size hint depends on the value's width, so the parent layout has to ask again.
    updateGeometry();
    update();
}

void KestroIdentityField::updateCopyTooltip()
{
    if (_copy)
        _copy->setTooltip(kitCopyText(this) + QLatin1Char(' ') + _options.label);
}

QFont KestroIdentityField::labelFont() const
{
    AppTextStyle style;
    style.size = labelSize;
    return style.font();
}

QFont KestroIdentityField::valueFont() const
{
    AppTextStyle style;
    style.size = _options.compact ? 12 : 14;
    style.weight = 700;
    return style.font();
}

double KestroIdentityField::labelHeight() const
{
    return QFontMetricsF(labelFont()).height();
}

double KestroIdentityField::valueHeight() const
{
    return QFontMetricsF(valueFont()).height();
}

QWidget *KestroIdentityField::endWidget() const
{
    return _options.copyButton ? _options.copyButton : _copy;
}

double KestroIdentityField::textStart() const
{
    const double pad = _options.compact ? 6 : 10;
    const double gap = _options.compact ? 6 : 10;
    // 10 + 18 + 10 = 38, or 6 + 18 + 6 = 30 when compact.
    return pad + iconSize + gap;
}

double KestroIdentityField::textEnd() const
{
    const double pad = _options.compact ? 6 : 10;
    const QWidget *end = endWidget();
    // Also counted from the leading edge: in a field 300 wide with a 44-wide button, 300 - 10 - 44
    // = 246.
    return width() - pad - (end ? end->sizeHint().width() : 0);
}

double KestroIdentityField::textTop() const
{
    // Centres label, a gap of 3 and value as one block.
    return (height() - (labelHeight() + 3 + valueHeight())) / 2;
}

QRectF KestroIdentityField::valueRect() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Width 300 with a 44-wide button gives 246 - 38 = 208. Mirrored, x is 300 - 38 - 208 = 54,
    // just past the button and its padding on the left. The max keeps a very narrow field from
    // producing a negative width.
    const double w = std::max(0.0, textEnd() - textStart());
    const double x = rtl ? width() - textStart() - w : textStart();
    return QRectF(x, textTop() + labelHeight() + 3, w, valueHeight());
}

double KestroIdentityField::valueScale() const
{
    const KestroFittedLine line(valueFont(), {{_options.value, Qt::white}});
    // An infinite height leaves width as the one limit. paintEvent() repeats this computation, so
    // the two must change together.
    return line.scaleFor(QSizeF(valueRect().width(), std::numeric_limits<double>::infinity()));
}

QSize KestroIdentityField::sizeHint() const
{
    const double pad = _options.compact ? 6 : 10;
    const double padV = _options.compact ? 4 : 6;
    const QWidget *end = endWidget();
    // The wider of label and value decides, both at full size, so a field given its hint does not
    // have to shrink the value.
    const double text = std::max(QFontMetricsF(labelFont()).horizontalAdvance(_options.label),
                                 QFontMetricsF(valueFont()).horizontalAdvance(_options.value));
    const double w = textStart() + text + (end ? end->sizeHint().width() : 0) + pad;
    const double h = std::max(labelHeight() + 3 + valueHeight(), end ? double(end->sizeHint().height()) : 0.0);
    // Rounded up, since losing a fraction of a pixel would already scale the value down.
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h + 2 * padV)));
}

QSize KestroIdentityField::minimumSizeHint() const
{
    const QWidget *end = endWidget();
    // Leaves no room for the text: without compact and with a 44-wide button, 38 + 44 + 10 = 92.
    // The height does not give way.
    return QSize(static_cast<int>(textStart() + (end ? end->sizeHint().width() : 0) + 10), sizeHint().height());
}

void KestroIdentityField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    KestroControlStyle::surface(QColor::fromRgba(KestroControlStyle::neutralFill), radius).paint(painter, QRectF(rect()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = _options.compact ? 6 : 10;
    const double iconX = rtl ? width() - pad - iconSize : pad;
    paintKestroIcon(painter, QRectF(iconX, (height() - iconSize) / 2, iconSize, iconSize), _options.icon, iconSize,
                    QColor::fromRgba(iconColor));

    const QRectF value = valueRect();
    const QRectF label(value.left(), textTop(), value.width(), labelHeight());
    painter.setFont(labelFont());
    painter.setPen(QColor::fromRgba(labelColor));
    QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Unlike the value, a label that is too long is not shrunk: it stays on one line and is cut by
    // the clip below.
    option.setWrapMode(QTextOption::NoWrap);
    // Keeps the label's clip from applying to the value drawn afterwards.
    painter.save();
    painter.setClipRect(label);
    painter.drawText(label, _options.label, option);
    painter.restore();
    // The value (an identifier, a key) reads left to right in every language, shrunk to fit its width.
    const KestroFittedLine line(valueFont(), {{_options.value, Qt::white}});
    const double scale = line.scaleFor(QSizeF(value.width(), std::numeric_limits<double>::infinity()));
    const QSizeF scaled = line.naturalSize() * scale;
    // At least as high as the scaled line, whose own height can differ from the font's, so
    // centring does not start above the box.
    const QRectF box(value.left(), value.top(), value.width(), std::max(value.height(), scaled.height()));
    // The side is settled here by placing a rectangle of exactly the scaled size; the alignment
    // passed last then has no spare room to act on.
    line.paint(painter, QRectF(alignedOrigin(box, scaled, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                               scaled),
               Qt::AlignLeft | Qt::AlignVCenter);
}

void KestroIdentityField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tooltip's language is looked up through this widget, and a new parent can bring another
    // locale.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        updateCopyTooltip();
}

} // namespace kestro

/*
 * Lays out and paints a strip of four navigation buttons whose labels share one font size. Each
 * change of width mode or label text ends in layoutButtons(), which picks a scale, places the
 * buttons, asks each one through fitLabel() which pixel size its label needs, and hands the
 * smallest answer back to all of them as a limit. Painting then runs fitLabel() again under that
 * limit, so measuring and drawing follow the same rules. A press reports the button's shell tab,
 * not its section index.
 */
#include "widgets/quick_navigation_strip.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "widgets/pixel_rect.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

QuickNavigationButton::QuickNavigationButton(int sectionIndex, QWidget *parent)
    : KestroPressable(parent), _section(sectionIndex)
{
    // The name carries the shell tab: section -1 gives "quick-navigation-0" and section 0 gives
    // "quick-navigation-2".
    setObjectName(QStringLiteral("quick-navigation-%1").arg(shellTab()));
}

void QuickNavigationButton::setLabel(const QString &label)
{
    _label = label;
    setLabelForTools(label);
    update();
}

void QuickNavigationButton::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void QuickNavigationButton::setScale(double scale)
{
    _scale = scale;
    update();
}

void QuickNavigationButton::setPixelSizeLimit(std::optional<int> pixels)
{
    _pixelLimit = pixels;
    update();
}

QFont QuickNavigationButton::labelFont() const
{
    AppTextStyle style = AppThemeContext::of(this).text.labelLarge;
    style.size = textSize;
    return style.font();
}

double QuickNavigationButton::naturalWidth() const
{
    // Measured without _scale on purpose: the strip derives its scale from the sum of these
    // widths.
    return QFontMetricsF(labelFont()).horizontalAdvance(_label) + 2 * horizontalPadding;
}

void QuickNavigationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const KestroControlState s = state();
    QColor fill = _selected ? QColor::fromRgba(selectedFill) : QColor(Qt::transparent);
    // A selected button keeps its accent fill under hover and focus; on the others, focus wins
    // over hover.
    if (!_selected && (s.hovered || s.focused))
        fill = withOpacity(Qt::white, s.focused ? 0.12 : 0.08);
    const KestroBorderSide side = s.focused ? KestroBorderSide{AppThemeContext::appTokens(this).focusBorder, 2}
                                            : KestroBorderSide{Qt::transparent, 0};
    paintKestroBox(painter, box, radius * _scale, fill, side);

    const LabelFit fit = fitLabel(box);
    QFont font = labelFont();
    font.setPixelSize(fit.pixelSize);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(labelColor));
    painter.drawText(box.adjusted(fit.padding * _scale, 2 * _scale, -fit.padding * _scale, -2 * _scale),
                     Qt::AlignCenter | Qt::TextSingleLine, fit.text);
}

QuickNavigationButton::LabelFit QuickNavigationButton::fitLabel(const QRectF &box) const
{
    // A label longer than its button (long translations in the narrowest wide bar) stays on one line:
    // it first gives up most of its padding, then is drawn smaller, down to 8 pixels, and only then
    // shortened with an ellipsis.
    QFont font = labelFont();
    // At scale 0.8 this is 13 * 0.8 = 10.4, rounded to 10. A pixel size must stay above zero,
    // hence the lower bound of 1.
    int largest = std::max(1, static_cast<int>(std::lround(textSize * _scale)));
    if (_pixelLimit)
        largest = std::max(1, std::min(largest, *_pixelLimit));
    // When the scale or the limit already puts the largest size below 8, both bounds are equal and
    // just that one size is tried.
    const int smallest = std::min(largest, 8);
    for (int pixels = largest; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        const double needed = QFontMetricsF(font).horizontalAdvance(_label);
        // Padding gives way before the font size does. For a box 80 wide at scale 1 and a label 70
        // wide at 13 pixels, padding 8 leaves 64.5 and fails, while padding 2 leaves 76.5 and
        // fits, so the label stays at 13 pixels.
        for (double padding : {horizontalPadding, 2.0})
            if (needed <= box.width() - 2 * padding * _scale + 0.5)
                return {pixels, padding, _label};
    }
    font.setPixelSize(smallest);
    // The room left by a padding of 2 on both sides, kept from going negative in a very narrow
    // box.
    const double room = std::max(0.0, box.width() - 4 * _scale);
    return {smallest, 2.0, QFontMetricsF(font).elidedText(_label, Qt::ElideRight, room + 0.5)};
}

QuickNavigationStrip::QuickNavigationStrip(std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), _onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("browser-shortcuts"));
    // This order is also the order on screen, from left to right.
    for (int section : {-1, 0, 1, 2}) {
        auto *button = new QuickNavigationButton(section, this);
        button->setOnPressed([this, button] {
            if (_onSelect)
                _onSelect(button->shellTab());
        });
        _buttons.append(button);
    }
    refreshLabels();
}

void QuickNavigationStrip::setSelectedSection(std::optional<int> section)
{
    // With no section given, the condition is false for each button and nothing stays highlighted.
    for (QuickNavigationButton *button : _buttons)
        button->setSelected(section && button->sectionIndex() == *section);
}

void QuickNavigationStrip::setEqualWidths(double width)
{
    _equal = true;
    _width = width;
    layoutButtons();
}

void QuickNavigationStrip::setNaturalWidths(double maxWidth)
{
    _equal = false;
    _width = maxWidth;
    layoutButtons();
}

void QuickNavigationStrip::refreshLabels()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    for (QuickNavigationButton *button : _buttons)
        button->setLabel(button->sectionIndex() < 0 ? texts.text(AppText::home)
                                                    : texts.sectionLabel(button->sectionIndex()));
    layoutButtons();
}

void QuickNavigationStrip::layoutButtons()
{
    // With four buttons this is 6 * 3 + 2 * 3 = 24.
    const double gaps = spacing * (_buttons.size() - 1) + 2 * innerSpace;
    const double height = QuickNavigationButton::minimumHeight + 2 * innerSpace;
    QList<double> widths;
    if (_equal) {
        _scale = 1;
        // A width of 400 gives each button (400 - 24) / 4 = 94.
        const double each = std::max(0.0, (_width - gaps) / _buttons.size());
        for (int i = 0; i < _buttons.size(); ++i)
            widths.append(each);
        _size = QSizeF(std::max(0.0, _width), height);
    } else {
        double natural = gaps;
        for (QuickNavigationButton *button : _buttons) {
            widths.append(button->naturalWidth());
            natural += widths.last();
        }
        // Shrinks but never enlarges: a natural width of 480 in 360 gives 0.75, and the gaps,
        // heights, corner radius and text size follow the same factor.
        _scale = natural > _width && natural > 0 ? _width / natural : 1;
        for (double &w : widths)
            w *= _scale;
        _size = QSizeF(natural * _scale, height * _scale);
    }
    // Buttons keep their order left to right in every language, as the whole bar does.
    double x = innerSpace * _scale;
    for (int i = 0; i < _buttons.size(); ++i) {
        QuickNavigationButton *button = _buttons[i];
        // Scale and geometry must both be set before the fitting pass below, which reads them.
        button->setScale(_scale);
        button->setGeometry(pixelRect(QRectF(x, innerSpace * _scale, widths[i], QuickNavigationButton::minimumHeight * _scale)));
        x += widths[i] + spacing * _scale;
    }
    // One size for all four labels: a label with room to spare is drawn no larger than the one
    // that had to shrink. A button without a width yet (the bar before its first layout) has no label
    // to fit, and its sizes are not tried one by one.
    std::optional<int> common;
    for (QuickNavigationButton *button : _buttons) {
        // The limit of the previous layout is cleared before measuring; otherwise the labels could
        // shrink but never grow back.
        button->setPixelSizeLimit(std::nullopt);
        if (button->width() <= 0)
            continue;
        const int pixels = button->fitLabel(QRectF(QPointF(0, 0), QSizeF(button->size()))).pixelSize;
        common = std::min(common.value_or(pixels), pixels);
    }
    // A second pass, since the smallest size is known only after all buttons are measured. If none
    // had a width, the limit stays empty.
    for (QuickNavigationButton *button : _buttons)
        button->setPixelSizeLimit(common);
    setFixedSize(_size.toSize());
    update();
}

void QuickNavigationStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KestroControlStyle::surface(QColor::fromRgba(KestroControlStyle::neutralFill), radius * _scale)
        .paint(painter, QRectF(rect()));
}

void QuickNavigationStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // New texts or fonts change the natural widths, so refreshLabels() also lays the buttons out
    // again.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange)
        refreshLabels();
}

} // namespace kestro

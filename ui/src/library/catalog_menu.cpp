/*
 * Shows a selector button that opens a list of labels in a popup window and reports the row
 * picked. KestroCatalogMenuBase stretches a pressable and its face over itself, and a press builds
 * a new CatalogMenuPopup from the options of that moment. The popup paints its own rows; painting,
 * hit testing, wheel and keyboard share one scroll offset. Mouse and keys both end in choose,
 * which closes the list before it calls back.
 */
#include "library/catalog_menu.h"

#include "controls/kestro_control_style.h"
#include "controls/kestro_pressable.h"
#include "controls/kestro_selector_control.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icons.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace kestro {

namespace {

constexpr int sidePadding = 16;
constexpr int checkGap = 4;
constexpr int checkSize = 14;

// The button face: the selector control inside a pressable that opens the list.
class MenuButton : public KestroPressable {
public:
    explicit MenuButton(QWidget *parent) : KestroPressable(parent) {}
    void setTip(const QString &label) { setLabelForTools(label); }
};

} // namespace

// A negative selected row leaves all rows unmarked, while the keyboard highlight still starts at
// row 0.
CatalogMenuPopup::CatalogMenuPopup(QStringList labels, int selected, std::function<void(int)> onChosen, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), _labels(std::move(labels)), _selected(selected),
      _current(std::max(0, selected)), _onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("catalog-menu-popup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves would arrive only while a button is held, and the highlight would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

int CatalogMenuPopup::rowAt(const QPoint &point) const
{
    if (!rect().contains(point))
        return -1;
    // The scroll offset turns a point in the view into one in the whole list: scrolled down by two
    // rows, a point at the very top gives row 2. Space below the last row gives -1, which choose
    // ignores.
    const int row = (point.y() + _scroll) / rowHeight;
    return row < _labels.size() ? row : -1;
}

QFont CatalogMenuPopup::rowFont(int row) const
{
    AppTextStyle style = AppThemeContext::textTheme(this).labelMedium;
    style.weight = row == _selected ? 700 : 500;
    return style.font();
}

QColor CatalogMenuPopup::rowColor(int row) const
{
    const AppTheme theme = AppThemeContext::of(this);
    return row == _selected ? theme.colors.primary : theme.colors.onSurface;
}

void CatalogMenuPopup::choose(int row)
{
    if (row < 0 || row >= _labels.size())
        return;
    // Copied first because closing also schedules the popup's deletion. The callback runs after
    // the close, so it can open other windows without this popup in the way.
    const auto onChosen = _onChosen;
    close();
    if (onChosen)
        onChosen(row);
}

void CatalogMenuPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppThemeContext::of(this);
    const KestroShape shape = KestroControlStyle::shape();
    paintKestroBox(painter, QRectF(rect()), shape.radius, theme.colors.surface, shape.side);
    // Keeps row highlights and text off the one-pixel edge of the box.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int row = 0; row < _labels.size(); ++row) {
        const QRect box(0, row * rowHeight - _scroll, width(), rowHeight);
        if (!box.intersects(rect()))
            continue;
        // _current keeps its value after the pointer leaves, so the highlight is drawn only while
        // the popup has focus or the pointer is over it.
        if (row == _current && (hasFocus() || underMouse()))
            painter.fillRect(box.adjusted(1, 0, -1, 0), withOpacity(theme.colors.onSurface, 0.08));
        const QFont font = rowFont(row);
        painter.setFont(font);
        painter.setPen(rowColor(row));
        // The selected row gives up 18 pixels to the check mark. In a popup 200 wide its text may
        // take 150 pixels, and that of other rows 168, before it is elided.
        const int checkRoom = row == _selected ? checkGap + checkSize : 0;
        QRect textBox = box.adjusted(sidePadding, 0, -sidePadding, 0);
        const QFontMetrics metrics(font);
        const QString text = metrics.elidedText(_labels[row], Qt::ElideRight, textBox.width() - checkRoom);
        const int textWidth = metrics.horizontalAdvance(text);
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(textBox, align, text);
        if (row == _selected) {
            // The mark follows the end of the text, not the edge of the row: text 60 wide puts it
            // at 16 + 60 + 4 = 80. Right to left, it stands to the left of the text.
            const int x = rtl ? textBox.right() - textWidth - checkGap - checkSize : textBox.left() + textWidth + checkGap;
            const QRectF checkBox(x, box.center().y() - checkSize / 2.0, checkSize, checkSize);
            paintKestroIcon(painter, checkBox, KestroIcons::check, checkSize, rowColor(row));
        }
    }
}

void CatalogMenuPopup::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Outside the rows the last highlight stays, so the keyboard continues from there.
    if (row >= 0 && row != _current) {
        _current = row;
        update();
    }
}

void CatalogMenuPopup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        choose(rowAt(event->position().toPoint()));
}

void CatalogMenuPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With no rows the upper bound below would be -1, under the lower one, which std::clamp
        // does not allow. The highlight stops at the ends instead of wrapping round.
        if (!_labels.isEmpty()) {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            _current = std::clamp(_current + step, 0, static_cast<int>(_labels.size()) - 1);
            scrollTo(_current);
            update();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        choose(_current);
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CatalogMenuPopup::wheelEvent(QWheelEvent *event)
{
    // A list that fits gives a negative difference, so the maximum becomes 0 and the wheel moves
    // nothing. A usual wheel notch of 120 scrolls by 60 pixels.
    const int maximum = std::max(0, static_cast<int>(_labels.size()) * rowHeight - height());
    _scroll = std::clamp(_scroll - event->angleDelta().y() / 2, 0, maximum);
    update();
}

// Scrolls by the least that brings the row fully into view: to the top edge if it lies above, to
// the bottom edge if below, and not at all if it is already visible.
void CatalogMenuPopup::scrollTo(int row)
{
    const int top = row * rowHeight;
    if (top < _scroll)
        _scroll = top;
    else if (top + rowHeight > _scroll + height())
        _scroll = top + rowHeight - height();
}

KestroCatalogMenuBase::KestroCatalogMenuBase(Options options, QWidget *parent) : QWidget(parent)
{
    auto *button = new MenuButton(this);
    _button = button;
    // The face starts with empty values, which setOptions fills in below. It lies over the button,
    // so it has to let the mouse through for presses to arrive.
    _face = new KestroSelectorControl({}, Qt::white, {}, _button);
    _face->setAttribute(Qt::WA_TransparentForMouseEvents);
    _button->setOnPressed([this] { open(); });
    setOptions(std::move(options));
}

void KestroCatalogMenuBase::setOptions(Options options)
{
    _options = std::move(options);
    _face->setLabel(_options.label);
    _face->setForeground(_options.foreground);
    _face->setLeadingIcon(_options.icon);
    // The cast holds because the constructor puts a MenuButton into _button.
    static_cast<MenuButton *>(_button)->setTip(_options.label);
    update();
}

QSize KestroCatalogMenuBase::sizeHint() const
{
    return {200, static_cast<int>(KestroSelectorControl::height)};
}

void KestroCatalogMenuBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _button->setGeometry(rect());
    _face->setGeometry(_button->rect());
}

CatalogMenuPopup *KestroCatalogMenuBase::popup() const
{
    // A popup that has closed but is not yet deleted counts as none, so the list can be opened
    // again right away.
    return _popup && _popup->isVisible() ? _popup.data() : nullptr;
}

void KestroCatalogMenuBase::open()
{
    if (popup())
        return;
    const int w = width() > 0 ? width() : 200;
    const QWidget *top = window();
    const bool landscape = top->width() >= top->height();
    // In a window 1000 high the list may take 720 pixels when the window is at least as wide as it
    // is high, otherwise 500. Longer lists scroll.
    const int maxHeight = static_cast<int>(top->height() * (landscape ? 0.72 : 0.5));
    const int contentHeight = static_cast<int>(_options.optionLabels.size()) * CatalogMenuPopup::rowHeight + 2;
    // The popup gets its own copy of the callback, so options set while the list is open do not
    // affect it.
    const auto onSelected = _options.onSelected;
    auto *popup = new CatalogMenuPopup(_options.optionLabels, _options.selected,
                                       [onSelected](int row) {
                                           if (onSelected)
                                               onSelected(row);
                                       },
                                       this);
    // The popup is a window of its own, and Qt does not pass layout direction and locale on to
    // child windows by default.
    popup->setLayoutDirection(layoutDirection());
    popup->setLocale(locale());
    popup->setGeometry(QRect(mapToGlobal(QPoint(0, height() + 4)), QSize(w, std::min(contentHeight, maxHeight))));
    _popup = popup;
    popup->show();
    // Focus is needed for the arrow, Enter and Escape keys to reach the popup.
    popup->setFocus(Qt::PopupFocusReason);
}

} // namespace kestro

/*
 * Shows a closed selector that opens a popup list of options and reports the chosen position to a
 * callback. A press on the menu widget runs openMenu(), which builds a new popup from the current
 * options, places it, shows it and only then hands the focus to an entry. Pressing an entry leads
 * to choose(), which closes the list before it runs the callback. The menu follows the popup
 * through a QPointer that clears itself once the closed popup is deleted. The position of an
 * option in optionLabels links entry, selection and callback.
 */
#include "choice/kestro_catalog_menu.h"

#include "controls/kestro_control_style.h"
#include "controls/kestro_pressable.h"
#include "controls/kestro_selector_control.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_theme_context.h"
#include "focus/focusable_action_detector.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// One option of the open list.
class MenuEntry final : public KestroPressable {
public:
    // Label and selection are fixed here because an entry lives for one opening of the list only.
    // The action must not be empty, or the entry would count as disabled.
    MenuEntry(const QString &label, bool selected, std::function<void()> onPressed) : _label(label), _selected(selected)
    {
        setOnPressed(std::move(onPressed));
        setFixedHeight(KestroCatalogMenuBase::entryHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setLabelForTools(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppTheme theme = AppThemeContext::of(this);
        const KestroControlState s = state();
        // Focus wins when both hold, so the focused entry stands out from one that is merely under
        // the pointer.
        if (s.hovered || s.focused)
            painter.fillRect(rect(), withOpacity(theme.colors.onSurface, s.focused ? 0.12 : 0.08));
        AppTextStyle style = theme.text.labelMedium.withWeight(_selected ? 700 : 500);
        if (_selected)
            style = style.withColor(theme.colors.primary);
        painter.setLayoutDirection(layoutDirection());
        painter.setFont(style.font());
        painter.setPen(style.color);
        const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
        const QFontMetricsF metrics(style.font(), this);
        // The selected entry gives up 4 + 14 = 18 of its text width, so the check mark still fits
        // beside a long label: with an inner width of 174 the text is elided at 156.
        const double check = _selected ? 4 + KestroCatalogMenuBase::checkSize : 0;
        const QString text = metrics.elidedText(_label, Qt::ElideRight, std::max(0.0, inner.width() - check));
        const double textWidth = metrics.horizontalAdvance(text);
        const bool rtl = isRightToLeft();
        // The rectangle is exactly as wide as the elided text, so the check mark can be placed
        // from its edge: after the text, or to its left in a right-to-left layout.
        const QRectF textRect = rtl ? QRectF(inner.right() - textWidth, inner.top(), textWidth, inner.height())
                                    : QRectF(inner.left(), inner.top(), textWidth, inner.height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
        if (_selected) {
            const double x = rtl ? textRect.left() - 4 - KestroCatalogMenuBase::checkSize : textRect.right() + 4;
            paintKestroIcon(painter, QRectF(x, inner.center().y() - 7, 14, 14), KestroIcons::check,
                            KestroCatalogMenuBase::checkSize, style.color);
        }
    }

private:
    QString _label;
    bool _selected;
};

} // namespace

// The open list: a popup window under the face, closed by a choice, Escape or a press outside it.
class KestroCatalogMenuBase::Popup final : public QWidget {
public:
    // The entries are built once from the menu's options at this moment, in option order.
    explicit Popup(KestroCatalogMenuBase *menu) : QWidget(menu, Qt::Popup | Qt::FramelessWindowHint), _menu(menu)
    {
        setObjectName(QStringLiteral("catalog-menu-popup"));
        // Closing only schedules the deletion, so the entry whose press closes the list still
        // exists while its action runs.
        setAttribute(Qt::WA_DeleteOnClose);
        // Lets the corners outside the rounded box stay see-through.
        setAttribute(Qt::WA_TranslucentBackground);
        // A window does not inherit the layout direction of its parent widget, so it is passed on
        // by hand.
        setLayoutDirection(menu->layoutDirection());
        AppThemeContext::install(this, AppThemeContext::of(menu));
        auto *outer = new QVBoxLayout(this);
        // Leaves the outline of width 1, painted by the popup itself, uncovered by the scroll
        // area.
        outer->setContentsMargins(1, 1, 1, 1);
        QScrollArea *scroll = makePageScrollArea();
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const Options &options = menu->options();
        // The entries hold the menu weakly, so a press does nothing if the menu is already gone.
        QPointer<KestroCatalogMenuBase> owner(menu);
        for (qsizetype i = 0; i < options.optionLabels.size(); ++i) {
            const int position = static_cast<int>(i);
            auto *entry = new MenuEntry(options.optionLabels[i], position == options.selected, [owner, position] {
                if (owner)
                    owner->choose(position);
            });
            entry->setObjectName(QStringLiteral("catalog-menu-entry-%1").arg(position));
            entry->installEventFilter(this);
            column->addWidget(entry);
            _entries.append(entry);
        }
        // Takes up spare height so that the entries stay together at the top.
        column->addStretch(1);
        scroll->setWidget(list);
        outer->addWidget(scroll);
    }

    // Focuses the selected entry, or the first one when the selection is out of range, so that the
    // arrow keys have a starting point.
    void takeFocus()
    {
        if (_entries.isEmpty())
            return;
        const int selected = _menu->options().selected;
        QWidget *first = selected >= 0 && selected < _entries.size() ? _entries[selected] : _entries.first();
        first->setFocus(Qt::PopupFocusReason);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppTheme theme = AppThemeContext::of(this);
        const KestroShape shape = KestroControlStyle::shape();
        paintKestroBox(painter, QRectF(rect()), shape.radius, theme.colors.surface, shape.side);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Up and down walk the entries (before the scroll area around them takes the keys); Escape
        // reaches the popup, which closes without a choice.
        if (event->type() == QEvent::KeyPress) {
            const int index = static_cast<int>(_entries.indexOf(static_cast<QWidget *>(watched)));
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (index >= 0 && key == Qt::Key_Down) {
                // At either end of the list the key is still consumed, so the focus stays where it
                // is and neither wraps nor leaves the entries.
                if (index + 1 < _entries.size())
                    _entries[index + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (index >= 0 && key == Qt::Key_Up) {
                if (index > 0)
                    _entries[index - 1]->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    KestroCatalogMenuBase *_menu;
    // The index of an entry is its option position; the widgets belong to the list inside the
    // scroll area.
    QList<QWidget *> _entries;
};

KestroCatalogMenuBase::KestroCatalogMenuBase(Options options, QWidget *parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("catalog-menu"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _face = new KestroSelectorControl(_options.label, _options.foreground, _options.icon);
    // Mouse events must reach the menu widget, which the detector is attached to; the face only
    // displays.
    _face->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_face);
    _detector = new FocusableActionDetector(this, [this] { openMenu(); });
    connect(_detector, &FocusableActionDetector::focusHighlightChanged, this, [this] { update(); });
    connect(_detector, &FocusableActionDetector::hoverChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(_options.label);
    setAccessibleName(_options.label);
}

// The popup is a child and would be deleted by the base class anyway; closing it here hides it
// while the menu is still whole.
KestroCatalogMenuBase::~KestroCatalogMenuBase()
{
    if (_popup)
        _popup->close();
}

// An open list keeps the entries it was built with; new option labels show at the next opening.
void KestroCatalogMenuBase::setOptions(Options options)
{
    _options = std::move(options);
    _face->setLabel(_options.label);
    _face->setForeground(_options.foreground);
    _face->setLeadingIcon(_options.icon);
    setToolTip(_options.label);
    setAccessibleName(_options.label);
    update();
}

QSize KestroCatalogMenuBase::sizeHint() const
{
    return QSize(preferredWidth, _face->sizeHint().height());
}

// Takes the smaller of the full list height and the share of the window's height. In a 1280 × 720
// window the limit is floor(518.4) = 518, so 5 options give 5 × 48 + 2 = 242, while 12 would need
// 578 and get 518 with scrolling. A square window uses the 0.5 factor.
QRect KestroCatalogMenuBase::popupGeometry() const
{
    const QWidget *w = window();
    const QSize windowSize = w->size();
    const double factor = windowSize.width() > windowSize.height() ? 0.72 : 0.5;
    const int maxHeight = static_cast<int>(std::floor(windowSize.height() * factor));
    // The extra 2 is the popup's margin of 1 above and below the entries.
    const int wanted = static_cast<int>(_options.optionLabels.size()) * entryHeight + 2;
    const QPoint topLeft = mapToGlobal(QPoint(0, height() + popupGap));
    return QRect(topLeft, QSize(width(), std::min(wanted, maxHeight)));
}

void KestroCatalogMenuBase::openMenu()
{
    // popup() is null for a list that is closed but not yet deleted, so such a list does not block
    // a new opening.
    if (popup() || _options.optionLabels.isEmpty())
        return;
    // A list closed a moment ago may still wait for its deletion.
    if (_popup)
        _popup->deleteLater();
    auto *popup = new Popup(this);
    _popup = popup;
    popup->setGeometry(popupGeometry());
    popup->show();
    popup->takeFocus();
}

void KestroCatalogMenuBase::closeMenu()
{
    if (_popup)
        _popup->close();
}

// A position out of range still closes the list but reports nothing. The range is checked against
// the current options, which may have been replaced since the list was built.
void KestroCatalogMenuBase::choose(int position)
{
    closeMenu();
    if (_options.onSelected && position >= 0 && position < _options.optionLabels.size()) {
        // The callback may call setOptions() or delete the menu, either of which would destroy the
        // stored function while it runs. A local copy survives that, and no member is touched
        // after the call.
        const std::function<void(int)> callback = _options.onSelected;
        callback(position);
    }
}

void KestroCatalogMenuBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The order is hovered, focused, pressed, disabled; the last two are not tracked here.
    const KestroControlState state{_detector->isHovered(), _detector->showsFocusHighlight(), false, false};
    KestroControlStyle::surface(kestroButtonFill(_options.fill, state)).paint(painter, QRectF(rect()));
    if (state.focused || state.hovered)
        paintKestroBox(painter, QRectF(rect()), 8, Qt::transparent, KestroControlStyle::side(state));
}

} // namespace kestro

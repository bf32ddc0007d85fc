/*
 * Wraps a catalog menu and passes it the items, the selection and the colours as one set of
 * options. The menu is created at construction if there are items; without them it stays null, and
 * the other methods test for that. The options are sent again when the parent changes.
 */
#include "choice/app_dropdown_button.h"

#include "choice/kestro_catalog_menu.h"
#include "core/theme/app_theme_context.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

// With three items, index 7 shows item 2 and index -1 shows item 0. The empty list must return
// first, as the clamp would get an upper bound of -1.
QString AppDropdownButton::shownLabel(const QStringList &items, int selectedIndex)
{
    if (items.isEmpty())
        return {};
    return items.at(std::clamp(selectedIndex, 0, static_cast<int>(items.size()) - 1));
}

AppDropdownButton::AppDropdownButton(QStringList items, int selectedIndex, std::function<void(int)> onSelected,
                                     KestroIcon icon, QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _selectedIndex(selectedIndex), _onSelected(std::move(onSelected)),
      _icon(icon)
{
    setObjectName(QStringLiteral("dropdown-button"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_items.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    _menu = new KestroCatalogMenuBase({});
    layout->addWidget(_menu);
    setMaximumWidth(maximumWidthLimit);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyOptions();
}

void AppDropdownButton::applyOptions()
{
    if (!_menu)
        return;
    KestroCatalogMenuBase::Options options;
    options.label = shownLabel(_items, _selectedIndex);
    options.selected = _selectedIndex; // not clamped: an index out of range marks no entry
    options.optionLabels = _items;
    options.onSelected = _onSelected;
    options.icon = _icon;
    options.fill = QColor::fromRgba(fillColor);
    options.foreground = AppThemeContext::appTokens(this).textPrimary;
    _menu->setOptions(options);
}

QSize AppDropdownButton::sizeHint() const
{
    if (!_menu)
        return QSize(0, 0);
    return QSize(preferredWidth, _menu->sizeHint().height());
}

// A minimum width of 0 lets a layout squeeze the button below its preferred width.
QSize AppDropdownButton::minimumSizeHint() const
{
    if (!_menu)
        return QSize(0, 0);
    return QSize(0, _menu->sizeHint().height());
}

void AppDropdownButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The text colour comes from the theme looked up from this widget, which a new parent can
    // change.
    if (event->type() == QEvent::ParentChange)
        applyOptions();
}

} // namespace kestro

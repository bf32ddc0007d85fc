#pragma once

#include "kit/kestro_icons.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace kestro {

class KestroCatalogMenuBase;

// A drop-down over a list of texts, drawn with the library's catalog menu on the dark control fill. It
// shows the selected item (the index kept within the list), is 180 wide where it may choose its width
// and at most 280 wide where it is given more; with no items it is an empty box of no size.
class AppDropdownButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 180;
    static constexpr int maximumWidthLimit = 280;
    static constexpr QRgb fillColor = 0xFF141824;

    AppDropdownButton(QStringList items, int selectedIndex, std::function<void(int)> onSelected,
                      KestroIcon icon = {}, QWidget *parent = nullptr);

    // The text shown: the item at the selected index kept within 0 .. count - 1.
    static QString shownLabel(const QStringList &items, int selectedIndex);

    KestroCatalogMenuBase *menu() const { return _menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyOptions();

    QStringList _items;
    int _selectedIndex;
    std::function<void(int)> _onSelected;
    KestroIcon _icon;
    KestroCatalogMenuBase *_menu = nullptr;
};

} // namespace kestro

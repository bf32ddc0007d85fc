#pragma once

#include <QSizeF>

class QWidget;

namespace kestro {

// The window-size breakpoints every page frame, top bar, modal and browser asks about. Build one
// where it is needed (AppLayout::of(this) in a resize or paint handler) and never keep it: it is a
// view of the window's current logical size. Exactly at a threshold counts as the larger class.
class AppLayout {
public:
    // The one breakpoint of the interface: a window whose shortest side is below this is compact.
    static constexpr double compactShortestSide = 600;
    static constexpr double sideCategoriesMinWidth = 700;
    static constexpr double wideGutterMinWidth = 1440;

    explicit AppLayout(QSizeF windowSize) : _size(windowSize) {}
    // The layout of the window that holds widget (its top-level widget's size).
    static AppLayout of(const QWidget *widget);

    QSizeF size() const { return _size; }
    double shortestSide() const;
    bool landscape() const { return _size.width() > _size.height(); }

    bool compact() const { return shortestSide() < compactShortestSide; }
    double gap() const { return compact() ? 6 : 14; }
    // Horizontal padding of pages.
    double gutter() const;
    // Categories in a side column rather than behind a picker button.
    bool sideCategories() const { return _size.width() >= sideCategoriesMinWidth; }
    bool ultrawide() const;
    double sidebarWidth() const;
    // Width of the category column beside a browser grid. Only meaningful where sideCategories()
    // holds (below 474 wide the clamp range is empty).
    double browserSidebarWidth() const;

    // The compact test for code that has a size but builds no AppLayout.
    static bool isCompact(QSizeF windowSize) { return AppLayout(windowSize).compact(); }

private:
    QSizeF _size;
};

// Width of the search field in the section top bars: 240, or in a portrait window (height above
// width) half of (width - 40) kept within 100..240.
double browserSearchWidth(QSizeF windowSize);
double browserSearchWidth(const QWidget *widget);

} // namespace kestro

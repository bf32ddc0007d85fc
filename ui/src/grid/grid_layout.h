#pragma once

#include <QRectF>

#include <memory>
#include <utility>

namespace kestro {

// Where each child of a regular grid goes: rows along the main (vertical) axis, columns along the
// cross axis. Offsets are relative to the grid's content box (inside its padding). `leadingOffset`
// is added to every child's cross-axis offset, which lets a grid centre its columns.
struct KestroGridLayout {
    int columns = 1;
    double mainAxisStride = 0;
    double crossAxisStride = 0;
    double childMainAxisExtent = 0;
    double childCrossAxisExtent = 0;
    // Columns run from the right (right-to-left windows).
    bool reverseCrossAxis = false;
    double leadingOffset = 0;

    int rowCount(int itemCount) const;
    // The extent of all rows: no spacing after the last one.
    double mainAxisExtent(int itemCount) const;
    QRectF childRect(int index) const;
    // The first index and one past the last index of the children whose rows overlap [top, bottom).
    std::pair<int, int> indexRange(double top, double bottom, int itemCount) const;

    bool operator==(const KestroGridLayout &) const = default;
};

// Decides the grid layout for a cross-axis extent. Delegates are immutable; a view given a new one
// lays out again only when `shouldRelayout` says the new one differs.
class KestroGridDelegate {
public:
    virtual ~KestroGridDelegate() = default;
    virtual KestroGridLayout layout(double crossAxisExtent, bool reverseCrossAxis) const = 0;
    virtual bool shouldRelayout(const KestroGridDelegate &old) const = 0;
};

using KestroGridDelegatePtr = std::shared_ptr<const KestroGridDelegate>;

// A fixed number of columns sharing the width, rows of a fixed extent.
class KestroFixedColumnCountGridDelegate : public KestroGridDelegate {
public:
    KestroFixedColumnCountGridDelegate(int columns, double mainAxisSpacing, double crossAxisSpacing,
                                       double mainAxisExtent);

    int columns() const { return _columns; }
    double mainAxisSpacing() const { return _mainAxisSpacing; }
    double crossAxisSpacing() const { return _crossAxisSpacing; }
    double mainAxisExtent() const { return _mainAxisExtent; }

    KestroGridLayout layout(double crossAxisExtent, bool reverseCrossAxis) const override;
    bool shouldRelayout(const KestroGridDelegate &old) const override;

private:
    int _columns;
    double _mainAxisSpacing;
    double _crossAxisSpacing;
    double _mainAxisExtent;
};

// Cards of one fixed width, as many columns as fit (up to 100), the columns centred in the width.
class KestroFixedExtentGridDelegate : public KestroGridDelegate {
public:
    static constexpr int maxColumns = 100;

    KestroFixedExtentGridDelegate(double cardWidth, double mainAxisExtent, double spacing);

    double cardWidth() const { return _cardWidth; }
    double mainAxisExtent() const { return _mainAxisExtent; }
    double spacing() const { return _spacing; }

    KestroGridLayout layout(double crossAxisExtent, bool reverseCrossAxis) const override;
    bool shouldRelayout(const KestroGridDelegate &old) const override;

private:
    double _cardWidth;
    double _mainAxisExtent;
    double _spacing;
};

} // namespace kestro

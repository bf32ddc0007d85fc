#pragma once

#include <QAbstractScrollArea>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace kestro {

class KestroScrollController;

// A long list of rows of one fixed height that opens scrolled to the current entry: the row at
// `initialIndex` stands at the top (the top itself when it is negative). Rows are built by `itemBuilder`
// only while they lie in or near the viewport and are deleted when they scroll away, so a list of many
// thousands of entries costs what its visible rows cost. A row that takes the focus is scrolled into view.
class AppSelectionList : public QAbstractScrollArea {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget *(int index)>;

    // Rows kept built beyond each edge of the viewport, in pixels (so arrow keys find the next row).
    static constexpr int cacheExtent = 250;

    AppSelectionList(int itemCount, int initialIndex, int itemExtent, ItemBuilder itemBuilder,
                     QWidget *parent = nullptr);
    ~AppSelectionList() override;

    int itemCount() const { return _itemCount; }
    // New contents: every built row is made again by the builder, the scroll offset is kept where the
    // new length allows.
    void setItemCount(int itemCount);
    // New contents in which the built rows that `unchanged` accepts (by index) show what they showed
    // and stay as they are; the others are made again.
    void setItemCount(int itemCount, const std::function<bool(int index)> &unchanged);

    // At most `rows` rows are made in one event-loop turn (0, the default: every row in range at once).
    // The rows in view come first, from the top, then those beyond its edges; the rest follow in the
    // next turns. A row being made again keeps showing until its replacement is made.
    void setRowsPerTurn(int rows);
    // Rows in range are still to be made in the coming turns.
    bool hasPendingRows() const { return _pending; }
    int itemExtent() const { return _itemExtent; }
    int initialIndex() const { return _initialIndex; }
    KestroScrollController *controller() const { return _controller; }
    double offset() const;

    // The built row of index i, or null.
    QWidget *rowAt(int index) const { return _rows.value(index); }
    // Indices of the rows built now, ascending.
    QList<int> builtRows() const { return _rows.keys(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateRange();
    void layoutRows();
    // Where row `index` lies in the viewport at the current scroll position.
    QRect rowGeometry(int index) const;
    void applyInitialOffset();
    void onFocusChanged(QWidget *old, QWidget *now);
    void dropRow(QWidget *row);

    int _itemCount;
    int _initialIndex;
    int _itemExtent;
    ItemBuilder _builder;
    KestroScrollController *_controller;
    QMap<int, QPointer<QWidget>> _rows;
    // Rows of the previous contents still shown where their replacements are yet to be made.
    QMap<int, QPointer<QWidget>> _replaced;
    bool _initialApplied = false;
    int _rowsPerTurn = 0;
    int _madeThisTurn = 0;
    bool _pending = false;
    QTimer _nextTurn;
};

} // namespace kestro

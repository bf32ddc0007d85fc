#pragma once

#include <QList>
#include <QWidget>

namespace kestro {

// Places its cells in rows of equal columns, every cell of one height, the first column at the start
// (the right in right-to-left layouts). Its height follows the number of rows.
class EqualCellGrid : public QWidget {
    Q_OBJECT
public:
    explicit EqualCellGrid(QWidget *parent = nullptr);

    void set(QList<QWidget *> cells, int columns, double spacing, double cellHeight);
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange();

    QList<QWidget *> _cells;
    int _columns = 1;
    double _spacing = 12;
    double _cellHeight = 100;
};

} // namespace kestro

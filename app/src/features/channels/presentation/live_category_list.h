#pragma once

#include <QListView>
#include <QStringList>

#include <functional>

class QStandardItemModel;

namespace kestro {

// The category column's list: one row per category with its icon, label and count, the selected one
// highlighted in the accent colour 0xFF60CCEC. Rows are painted by a delegate (a playlist may have a
// thousand groups), and a click or Enter selects.
class LiveCategoryList : public QListView {
    Q_OBJECT
public:
    explicit LiveCategoryList(QWidget *parent = nullptr);

    struct Row {
        QString name;
        QString label;
        int count = 0;
    };
    void setRows(const QList<Row> &rows, const QString &selected);
    QStringList names() const;
    QString selectedName() const { return _selected; }
    void setOnSelected(std::function<void(const QString &)> onSelected) { _onSelected = std::move(onSelected); }

private:
    QStandardItemModel *_model;
    QString _selected;
    std::function<void(const QString &)> _onSelected;
};

} // namespace kestro

#pragma once

#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kestro {

class AppMarqueeText;
class AppSearchField;
class AppSelectionList;
class FocusableActionDetector;
class KestroIconView;
class KestroLabel;
class KestroTextController;

// What a category picker shows: the caption (such as "Live TV Categories"), the category names in their
// order, the item count of each name, the current one, what to do with a choice, and icons that replace
// a name's own.
struct CategoryPickerOptions {
    QString caption;
    QStringList categories;
    QHash<QString, int> counts;
    QString selectedCategory;
    std::function<void(const QString &)> onSelected;
    QHash<QString, KestroIcon> icons;
};

// The searchable category picker dialog of narrow windows: a search field over a list of the
// categories. Choosing one closes the dialog first and then hands the name on.
class CategoryPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit CategoryPickerSheet(CategoryPickerOptions options, QWidget *parent = nullptr);
    ~CategoryPickerSheet() override;

    // The categories that a query keeps, in their order: all of them for a blank query, else the
    // discovery lists and the names whose label contains the query (ignoring case).
    static QStringList shownCategories(const QStringList &categories, const QString &query,
                                       const std::function<QString(const QString &)> &label);
    // The row the list opens at: the first when any category is a discovery list, else the current
    // category's place among those shown (-1 when it is not among them).
    static int startRow(const QStringList &categories, const QStringList &shown, const QString &selected);
    // Height of a row for a text scale.
    static int rowHeight(double textScale);

    QString query() const { return _query; }
    QStringList shown() const { return _shown; }
    AppSearchField *searchField() const { return _search; }
    AppSelectionList *list() const { return _list; }

    // The dialog frame around a picker: shows it over the window of context; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, CategoryPickerOptions options);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setQuery(const QString &query);
    void rebuildList();
    void choose(const QString &name);
    void applyHeight();

    CategoryPickerOptions _options;
    QString _query;
    QStringList _shown;
    KestroTextController *_controller;
    AppSearchField *_search;
    AppSelectionList *_list = nullptr;
};

// The compact category button that stands in for the category sidebar on narrow windows: the caption
// over the current category's label, opening the picker dialog.
class CategorySelectorButton : public QWidget {
    Q_OBJECT
public:
    explicit CategorySelectorButton(CategoryPickerOptions options, QWidget *parent = nullptr);

    void setOptions(CategoryPickerOptions options);
    const CategoryPickerOptions &options() const { return _options; }
    AppMarqueeText *labelText() const { return _label; }
    KestroLabel *captionText() const { return _caption; }

    // Opens the picker; completes when it closes.
    QCoro::Task<void> showPicker();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTexts();

    CategoryPickerOptions _options;
    FocusableActionDetector *_detector;
    KestroIconView *_tune;
    KestroIconView *_chevron;
    KestroLabel *_caption;
    AppMarqueeText *_label;
};

} // namespace kestro

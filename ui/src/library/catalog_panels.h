#pragma once

#include "choice/kestro_catalog_menu.h"
#include "library/catalog_sort.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

class KestroLabel;

// A title view followed by an 8-pixel gap and a small badge ("catalog-count") with the grouped count.
class CatalogHeading : public QWidget {
    Q_OBJECT
public:
    CatalogHeading(QWidget *title, qint64 count, QWidget *parent = nullptr);

    void setCount(qint64 count);
    QString countText() const;
    QWidget *badge() const { return _badge; }
    QWidget *title() const { return _title; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_title;
    QWidget *_badge;
};

// The results frame of the library: a header with the title (and count badge), an optional leading
// menu and the sort menu, then the content filling the rest. On a wide frame the heading takes the
// row and the menus sit at its end; too narrow, the heading takes a full line, the menus wrap below.
class CatalogResultsPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<qint64> count;
        CatalogSort sort = CatalogSort::playlist;
        std::function<void(CatalogSort)> onSort;
        QWidget *content = nullptr; // taken over
        bool compact = false;
        QWidget *leading = nullptr; // taken over; null = none
    };

    explicit CatalogResultsPanel(Options options, QWidget *parent = nullptr);

    // New title, count and sort; the content and leading views stay.
    void setHeader(const QString &title, std::optional<qint64> count, CatalogSort sort);

    KestroCatalogMenu<CatalogSort> *sortMenu() const { return _sortMenu; }
    KestroLabel *titleLabel() const { return _titleLabel; }
    CatalogHeading *heading() const { return _heading; }
    QWidget *headingSlot() const { return _headingSlot; }
    QWidget *leadingSlot() const { return _leadingSlot; }
    QWidget *sortSlot() const { return _sortSlot; }
    QWidget *content() const { return _content; }
    // The header's height at the current width.
    int headerHeight() const { return _headerHeight; }
    bool isNarrow() const { return _narrow; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTexts();
    void layoutChildren();
    int menuWidth() const { return _options.compact ? 100 : 180; }
    QRect innerRect() const;

    Options _options;
    KestroLabel *_titleLabel = nullptr;
    CatalogHeading *_heading = nullptr;
    QWidget *_headingSlot = nullptr;
    QWidget *_leadingSlot = nullptr;
    QWidget *_sortSlot = nullptr;
    KestroCatalogMenu<CatalogSort> *_sortMenu = nullptr;
    QWidget *_content = nullptr;
    QWidget *_outline = nullptr;
    int _headerHeight = 0;
    bool _narrow = false;
};

// The framed category column: the search view on top, a gap, and the list filling the rest, in a box of
// the given fill with a 1-pixel border.
class CategorySidebarPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget *search = nullptr; // taken over
        QWidget *list = nullptr;   // taken over
        QColor background;
        QColor border;
        bool compact = false;
        double radius = 18;
    };

    explicit CategorySidebarPanel(Options options, QWidget *parent = nullptr);

    int inset() const { return _options.compact ? 8 : 12; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options _options;
};

} // namespace kestro

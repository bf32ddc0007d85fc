#pragma once

#include "dialogs/kestro_modal_sizing.h"
#include "kit/kestro_drop_shadow.h"
#include "kit/kestro_icons.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kestro {

class KestroDialogHeader;

// The rounded, bordered surface that hosts a modal or a custom dialog. Its child fills it; the minimum
// width is 280 unless constraints are unbounded.
class KestroDialog : public QWidget {
    Q_OBJECT
public:
    explicit KestroDialog(QWidget *child, QWidget *parent = nullptr);

    void setBackgroundColor(const QColor &color);
    void setUnboundedConstraints(bool unbounded);
    void setInset(double inset) { _inset = inset; }
    double inset() const { return _inset; }
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_child;
    QColor _background = Qt::transparent;
    double _inset = 0;
};

// The responsive modal frame: header (title, icon, count, back and close buttons), divider, body and a
// row of equal-width actions, sized from the window (see kestroModalSizing). Show it in a modal
// route (showKestroModal), or embed it with bare set.
class KestroModal : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget *backButton = nullptr;
        std::optional<int> count;
        std::optional<double> gridReferenceWidth;
        std::optional<int> gridColumns;
        QString title;
        KestroIcon icon;
        QWidget *body = nullptr;
        QList<QWidget *> actions;
        double maxWidth = 800;
        double maxHeight = 640;
        bool scrollable = false;
        bool expand = false;
        bool showClose = true;
        bool bare = false;
        // The library grid's card width and spacing for a window and a browsing width (grid mode);
        // KestroGridGeometry of the window when none is given.
        std::function<KestroGridMetrics(QSizeF window, double referenceWidth)> gridMetrics;
    };

    explicit KestroModal(Options options, QWidget *parent = nullptr);

    // The soft shadow a modal that is not bare casts under it (see KestroDropShadow).
    static KestroShadowStyle shadowStyle() { return {QColor(0, 0, 0, 97), QPoint(0, 18), 32}; }

    // Space taken by a keyboard and by safe-area insets (none on the desktop).
    void setKeyboardHeight(double height);
    void setVerticalSafeInsets(double insets);

    KestroModalSizing sizing() const;
    KestroDialogHeader *header() const { return _header; }
    QWidget *frame() const { return _frame; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applySizing();
    void watchWindow();
    QSizeF windowSize() const;

    Options _options;
    double _keyboard = 0;
    double _safe = 0;
    QWidget *_frame = nullptr;
    KestroDialog *_dialog = nullptr;
    KestroDialogHeader *_header = nullptr;
    QWidget *_headerBox = nullptr;
    QWidget *_bodyBox = nullptr;
    QWidget *_footer = nullptr;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _window;
};

// A fixed 400 × 56 row of equal-width dialog actions, 12 apart, aligned at the bottom.
class KestroDialogActions : public QWidget {
    Q_OBJECT
public:
    explicit KestroDialogActions(const QList<QWidget *> &actions, QWidget *parent = nullptr);
};

// The fixed-width yes/no dialog: exactly 400 wide, title, content and actions at the end.
class KestroConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    KestroConfirmationDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions,
                             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kestro

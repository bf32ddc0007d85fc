#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QWidget>

namespace kestro {

class AppMarqueeText;

// The face of the library's catalog menu: a 48-high box in the surface look holding an optional
// leading icon, the label on one scrolling line and an expand chevron, all in the foreground colour.
// The menu around it handles presses.
class KestroSelectorControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double height = 48;
    static constexpr double sidePadding = 10;
    static constexpr double leadingIconSize = 17;
    static constexpr double leadingGap = 5;
    static constexpr double chevronGap = 4;
    static constexpr double chevronSize = 16;

    explicit KestroSelectorControl(const QString &label = {}, QColor foreground = Qt::white,
                                   KestroIcon leadingIcon = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setForeground(const QColor &foreground);
    void setLeadingIcon(KestroIcon icon);
    AppMarqueeText *labelText() const { return _label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();
    void layoutLabel();
    double labelStart() const;

    AppMarqueeText *_label;
    QColor _foreground;
    KestroIcon _leading;
};

} // namespace kestro

#pragma once

#include "grid/media_grid.h"

#include <functional>

namespace kestro {

// Follows the size of the window a grid lies in: the grid lays out again when the window is resized
// even where the grid itself keeps its size.
class WindowResizeWatch : public QObject {
    Q_OBJECT
public:
    explicit WindowResizeWatch(QWidget *watched, std::function<void()> onResize);
    // Watches the current window of the widget (call again after it moved to another window).
    void rewatch();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *_watched;
    QPointer<QWidget> _window;
    std::function<void()> _onResize;
};

// The media grid with the geometry of its window.
class AppResponsiveMediaGrid : public KestroMediaGrid {
    Q_OBJECT
public:
    explicit AppResponsiveMediaGrid(QWidget *parent = nullptr);

protected:
    KestroGridGeometry geometryForLayout() const override { return KestroGridGeometry::of(this); }
    void showEvent(QShowEvent *event) override;

private:
    WindowResizeWatch *_watch;
};

// The media sliver with square cells and the geometry of its window.
class AppResponsiveMediaSliver : public KestroMediaSliver {
    Q_OBJECT
public:
    explicit AppResponsiveMediaSliver(QWidget *parent = nullptr);

protected:
    KestroGridGeometry geometryForLayout() const override { return KestroGridGeometry::of(this); }
    void showEvent(QShowEvent *event) override;

private:
    WindowResizeWatch *_watch;
};

} // namespace kestro

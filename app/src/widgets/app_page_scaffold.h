#pragma once

#include "widgets/app_navigation_shell.h"

#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace kestro {

class LazyConsumerBinding;

// The navigation frame of a sub-page pushed over the shell: it marks its page as inside the
// navigation frame while the shell frames sub-pages (ShellNavigation: while at least one playlist
// exists, the playlist list loaded and not empty).
class SubpageNavigation : public AppNavigationShell {
    Q_OBJECT
public:
    explicit SubpageNavigation(QWidget *child = nullptr, QWidget *parent = nullptr);

    bool framesChild() const override { return _frames; }

private:
    LazyConsumerBinding *_binding;
    bool _frames = false;
};

// The frame of every tab page and sub-page: the window's gutter left and right, 16 above and below
// (6 on compact windows), the body in an arrow-key traversal group, over backgroundColor. With
// subpageNavigation, a page of the main application's root (below AppShortcutsScope) that does
// not already lie inside the navigation frame is framed by SubpageNavigation.
class AppPageScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb darkPageBackground = 0xFF0A0D14;
    static constexpr QRgb lightPageBackground = 0xFFF3F4F9;

    explicit AppPageScaffold(QWidget *body, bool subpageNavigation = false, QColor backgroundColor = Qt::transparent,
                             QWidget *parent = nullptr);

    QWidget *body() const { return _body; }
    // The SubpageNavigation framing the page, or null.
    SubpageNavigation *subpageNavigation() const { return _subpage; }
    QColor backgroundColor() const { return _background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void placeInFrame();

    QWidget *_body;
    bool _wantsSubpage;
    QColor _background;
    QWidget *_inner = nullptr;
    QVBoxLayout *_outer = nullptr;
    SubpageNavigation *_subpage = nullptr;
};

} // namespace kestro

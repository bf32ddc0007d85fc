#pragma once

#include <QPointer>
#include <QWidget>

namespace kestro {

// A view that shows one child unchanged, filling it: the base of the marker frames below.
class AppChildFrame : public QWidget {
    Q_OBJECT
public:
    explicit AppChildFrame(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Takes child (reparenting it) in place of the current one, which is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

private:
    QPointer<QWidget> _child;
};

// The frame that says "this page already lies inside the tab shell's navigation". Pages ask
// isAbove(this) so that a sub-page is never framed twice. The tab shell puts its tab stack in one;
// SubpageNavigation is one for pushed sub-pages.
class AppNavigationShell : public AppChildFrame {
    Q_OBJECT
public:
    using AppChildFrame::AppChildFrame;

    // Whether this frame marks its child as inside the navigation frame right now.
    virtual bool framesChild() const { return true; }

    // Whether a frame that marks its child lies above widget (widget itself excluded).
    static bool isAbove(const QWidget *widget);
};

// The marker of the main application's root, around every routed page of the main window (the
// floating player window has none).
class AppShortcutsScope : public AppChildFrame {
    Q_OBJECT
public:
    using AppChildFrame::AppChildFrame;

    // Whether a scope lies above widget (widget itself excluded).
    static bool isAbove(const QWidget *widget);
};

} // namespace kestro

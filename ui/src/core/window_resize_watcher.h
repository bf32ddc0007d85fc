#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestro {

// Calls onResize whenever the window that holds owner is resized, and when owner is re-parented or
// shown (it follows owner into another window then; the page frame around it may have changed too).
// For views whose look depends on the window's size (the compact breakpoint) rather than on their
// own. Owned by owner.
class WindowResizeWatcher : public QObject {
    Q_OBJECT
public:
    WindowResizeWatcher(QWidget *owner, std::function<void()> onResize);

    QWidget *watchedWindow() const { return _window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *_owner;
    std::function<void()> _onResize;
    QPointer<QWidget> _window;
};

} // namespace kestro

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kestro {

// Calls back when the window that holds owner changes size (the layouts of the page frame follow
// the window, not their own box), and when owner moves to another window or is shown.
class WindowSizeWatcher : public QObject {
    Q_OBJECT
public:
    WindowSizeWatcher(QWidget *owner, std::function<void()> onChange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *_owner;
    std::function<void()> _onChange;
    QPointer<QWidget> _window;
};

} // namespace kestro

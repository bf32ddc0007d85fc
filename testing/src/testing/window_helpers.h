#pragma once

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestro::testing {

// Asks for the keyboard for a shown top-level window, as a window manager would give it on a click.
void giveKeyboardTo(QWidget &window);

// Shows a top-level window and waits until it is the active one (so that it takes keyboard focus).
inline void showActive(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    giveKeyboardTo(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A window that fills itself with one colour and counts its paints.
struct PaintedWindow : QWidget {
    explicit PaintedWindow(QColor colour) : colour(colour) {}
    QColor colour;
    int paints = 0;
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// Sends a key to a widget as the window system would (an ignored key goes on to the parents).
// Answers whether some widget took it.
inline bool sendKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false,
                    QEvent::Type type = QEvent::KeyPress)
{
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    event.ignore();
    QApplication::sendEvent(to, &event);
    return event.isAccepted();
}

// Counts the paint events a widget receives: for a test that waits until the widget has drawn itself.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int count() const { return _count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        _count += event->type() == QEvent::Paint;
        return false;
    }

private:
    int _count = 0;
};

inline QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
}

} // namespace kestro::testing

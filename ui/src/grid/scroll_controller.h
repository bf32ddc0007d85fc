#pragma once

#include <QObject>
#include <QPointer>

class QScrollBar;

namespace kestro {

// A handle on the scroll position of one view, held by whoever needs to read or move it (a screen
// that scrolls its grid back to the top, the grid itself when it re-anchors). The controller does not
// own the view and the view does not own the controller; while no view is attached there is no
// position.
class KestroScrollController : public QObject {
    Q_OBJECT
public:
    explicit KestroScrollController(QObject *parent = nullptr);

    bool hasPosition() const { return !_bar.isNull(); }
    double offset() const;
    double maxScrollExtent() const;
    // Moves to `offset` kept within 0 … maxScrollExtent(); nothing without a position.
    void jumpTo(double offset);

    // For views: the scroll bar that carries the position (null detaches).
    void attach(QScrollBar *bar);
    void detach(const QScrollBar *bar);

signals:
    void offsetChanged(double offset);

private:
    QPointer<QScrollBar> _bar;
    QMetaObject::Connection _valueConnection;
};

} // namespace kestro

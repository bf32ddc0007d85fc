#pragma once

#include <QByteArray>

#include <functional>

namespace kestro {

// The body of a download from outside, gathered piece by piece within a size budget. The pieces are
// copied into one growing buffer as they come: a piece kept as it is can hold a far larger
// allocation than its size (the network layer's read buffer), and thousands of small ones then cost
// many times the budget. A length announced in the head sizes the buffer once, so that a large body
// is not copied again each time it outgrows its buffer (copies of tens of mebibytes that would hold
// up the interface thread); without one the buffer grows as it must.
class BudgetedBody {
public:
    // overBudget is called (and must throw) when the body, or a length its head announces, goes past
    // maxBytes.
    BudgetedBody(qint64 maxBytes, std::function<void()> overBudget);

    // A length announced in the head: beyond the budget the download ends before its body; within it,
    // the buffer is made that large at once. (A lying length costs address space, not memory: the
    // pages nobody writes are never taken.)
    void announced(const QByteArray &contentLength);
    void add(const QByteArray &piece) { add(piece.constData(), piece.size()); }
    void add(const char *data, qsizetype size);
    qint64 size() const { return _body.size(); }
    // The body; it is empty afterwards.
    QByteArray take();

private:
    qint64 _maxBytes;
    std::function<void()> _overBudget;
    QByteArray _body;
};

} // namespace kestro

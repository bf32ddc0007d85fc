#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace kestro {

// The body of a download from outside, gathered piece by piece within a size budget. The pieces are
// kept as they come and joined only by take(), which belongs on a worker: tens of megabytes copied
// at once on the interface thread would hold it up.
class BudgetedBody {
public:
    // overBudget is called (and must throw) when the body, or a length its head announces, goes past
    // maxBytes.
    BudgetedBody(qint64 maxBytes, std::function<void()> overBudget);

    // A length announced in the head: beyond the budget the download ends before its body.
    void announced(const QByteArray &contentLength) const;
    void add(const QByteArray &piece);
    qint64 size() const { return _size; }
    // The pieces joined into one body; the body is empty afterwards.
    QByteArray take();

private:
    qint64 _maxBytes;
    std::function<void()> _overBudget;
    QList<QByteArray> _pieces;
    qint64 _size = 0;
};

} // namespace kestro

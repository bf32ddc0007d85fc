#include "core/network/budgeted_body.h"

#include <utility>

namespace kestro {

BudgetedBody::BudgetedBody(qint64 maxBytes, std::function<void()> overBudget)
    : _maxBytes(maxBytes), _overBudget(std::move(overBudget))
{
}

void BudgetedBody::announced(const QByteArray &contentLength) const
{
    bool ok = false;
    const qint64 length = contentLength.trimmed().toLongLong(&ok);
    if (ok && length > _maxBytes)
        _overBudget();
}

void BudgetedBody::add(const QByteArray &piece)
{
    if (piece.isEmpty())
        return;
    if (_size + piece.size() > _maxBytes)
        _overBudget();
    _pieces.append(piece);
    _size += piece.size();
}

QByteArray BudgetedBody::take()
{
    QList<QByteArray> pieces = std::exchange(_pieces, {});
    _size = 0;
    if (pieces.size() == 1)
        return pieces.first();
    QByteArray joined;
    qsizetype total = 0;
    for (const QByteArray &piece : std::as_const(pieces))
        total += piece.size();
    joined.reserve(total);
    for (const QByteArray &piece : std::as_const(pieces))
        joined.append(piece);
    return joined;
}

} // namespace kestro

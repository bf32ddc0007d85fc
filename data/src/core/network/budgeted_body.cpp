/*
 * Checks a body's announced and actual size against the budget before reserving or appending,
 * relying on the callback's throw to stop there.
 */
#include "core/network/budgeted_body.h"

#include <utility>

namespace kestro {

BudgetedBody::BudgetedBody(qint64 maxBytes, std::function<void()> overBudget)
    : _maxBytes(maxBytes), _overBudget(std::move(overBudget))
{
}

void BudgetedBody::announced(const QByteArray &contentLength)
{
    bool ok = false;
    const qint64 length = contentLength.trimmed().toLongLong(&ok);
    if (!ok || length <= 0)
        return;
    if (length > _maxBytes)
        _overBudget();
    if (length > _body.capacity())
        _body.reserve(static_cast<qsizetype>(length));
}

void BudgetedBody::add(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    // A body exactly at the budget passes: with 90 of 100 bytes held, 10 more fit and 11 throw.
    if (_body.size() + size > _maxBytes)
        _overBudget();
    _body.append(data, size);
}

QByteArray BudgetedBody::take()
{
    return std::exchange(_body, {});
}

} // namespace kestro

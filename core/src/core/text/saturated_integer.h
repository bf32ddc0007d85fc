#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <optional>

namespace kestro {

// A decimal whole number as QString::toLongLong reads one (spaces around it, an optional sign), except
// that a number with more digits than 64 bits hold is still a number: it reads as the nearest limit.
inline std::optional<std::int64_t> saturatedInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (magnitude <= limit)
            magnitude = magnitude * 10 + std::uint64_t(c.unicode() - u'0');
    }
    if (magnitude > limit)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
}

} // namespace kestro

/*
 * Converts catch-up settings to and from JSON and decides whether they can be used. fromJson
 * checks types only and leaves a field at its default when its value is missing or null; whether
 * mode, days and source make sense together is judged later by isSupported. A configuration can
 * therefore load without error and still be unsupported.
 */
#include "features/catchup/domain/catchup_config.h"

#include "ports/errors.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace kestro {

bool CatchupConfig::isSupported() const
{
    if (days <= 0)
        return false;
    if (mode == u"shift" || mode == u"xc")
        return true;
    if (mode == u"default" || mode == u"append")
        return source.has_value() && !source->isEmpty();
    // An empty or unknown mode, which fromJson stores as it came, ends up here.
    return false;
}

QJsonObject CatchupConfig::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("mode"), mode);
    json.insert(QStringLiteral("days"), days);
    // Null keeps an absent source apart from an empty one: fromJson reads null back as absent, but
    // "" as a present, empty text.
    json.insert(QStringLiteral("source"), source ? QJsonValue(*source) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("correction"), correction);
    return json;
}

namespace {

[[noreturn]] void wrongType(const char *key)
{
    throw FormatError(QStringLiteral("Catch-up configuration: \"%1\" has the wrong type").arg(QLatin1String(key)));
}

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

CatchupConfig CatchupConfig::fromJson(const QJsonObject &json)
{
    CatchupConfig config;

    const QJsonValue mode = json.value(QLatin1String("mode"));
    if (!absent(mode)) {
        if (!mode.isString())
            wrongType("mode");
        config.mode = mode.toString();
    }

    const QJsonValue days = json.value(QLatin1String("days"));
    if (!absent(days)) {
        if (!days.isDouble())
            wrongType("days");
        // Truncated toward zero; a count beyond the integer range is held at its bound.
        const double truncated = std::trunc(days.toDouble());
        constexpr double lo = std::numeric_limits<int>::min();
        constexpr double hi = std::numeric_limits<int>::max();
        // The bounds are compared as doubles before the cast, because converting an out-of-range
        // double to int is undefined. 2.9 gives 2, 3e9 gives 2147483647, and 0.5 gives 0, which
        // isSupported rejects.
        config.days = truncated <= lo ? std::numeric_limits<int>::min()
            : truncated >= hi        ? std::numeric_limits<int>::max()
                                     : int(truncated);
    }

    const QJsonValue source = json.value(QLatin1String("source"));
    if (!absent(source)) {
        if (!source.isString())
            wrongType("source");
        config.source = source.toString();
    }

    const QJsonValue correction = json.value(QLatin1String("correction"));
    if (!absent(correction)) {
        if (!correction.isDouble())
            wrongType("correction");
        config.correction = correction.toDouble();
    }
    return config;
}

} // namespace kestro

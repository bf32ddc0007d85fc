/*
 * Converts between UTC microseconds and local-time text. Qt's date type stops at milliseconds, so
 * both directions let it handle the whole part and carry the finer digits by hand.
 */
#include "core/database/metadata_timestamp.h"

#include <QDateTime>

namespace kestro {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero. For -1 and 1000 it
// gives -1, so the caller's remainder is 999 and not a negative number, also before 1970.
Instant floorDiv(Instant a, Instant b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

QString formatMetadataTimestamp(Instant utcMicros)
{
    const Instant millis = floorDiv(utcMicros, 1000);
    const int micros = static_cast<int>(utcMicros - millis * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<Instant> parseMetadataTimestamp(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The fraction is read by hand: QDateTime keeps milliseconds only.
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'), 19);
    Instant fractionMicros = 0;
    QString withoutFraction = trimmed;
    if (dot == 19) {
        qsizetype end = dot + 1;
        while (end < trimmed.size() && trimmed.at(end).isDigit())
            ++end;
        const QString digits = trimmed.mid(dot + 1, end - dot - 1);
        if (digits.isEmpty())
            return std::nullopt;
        // Pads on the right, because these are decimal places: "5" means 500000 microseconds.
        // Digits after the sixth are cut off.
        const QString six = digits.left(6).leftJustified(6, QLatin1Char('0'));
        fractionMicros = six.toLongLong();
        withoutFraction = trimmed.left(dot) + trimmed.mid(end);
    }
    QDateTime parsed = QDateTime::fromString(withoutFraction, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch() * 1000 + fractionMicros;
}

} // namespace kestro

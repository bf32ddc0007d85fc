/*
 * Derives a short upper-case label from a channel's name by splitting it at white space and taking
 * leading characters of its words.
 */
#include "features/channels/domain/channel.h"

#include <QStringList>

namespace kestro {

namespace {

// The first `count` characters (code points, so a surrogate pair is never split).
QString leadingCharacters(const QString &word, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < word.size(); ++taken) {
        // A surrogate pair advances two units but counts as one character; an unpaired surrogate
        // counts as one by itself.
        if (word.at(end).isHighSurrogate() && end + 1 < word.size() && word.at(end + 1).isLowSurrogate())
            end += 2;
        else
            end += 1;
    }
    return word.left(end);
}

QStringList words(const QString &text)
{
    QStringList result;
    qsizetype start = -1;
    // The loop runs one step past the end, which counts as a space and closes a final word.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space) {
            if (start >= 0)
                result.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return result;
}

} // namespace

QString Channel::titleMonogram() const
{
    const QStringList parts = words(name);
    if (parts.isEmpty())
        return QStringLiteral("TV");
    if (parts.size() == 1)
        return leadingCharacters(parts.first(), 2).toUpper();
    return (leadingCharacters(parts.first(), 1) + leadingCharacters(parts.last(), 1)).toUpper();
}

} // namespace kestro

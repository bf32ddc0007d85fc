/*
 * Generates catalogue lists of a chosen size and offers a key-value store that keeps its entries
 * in a hash and loses them when it is destroyed. The lists are computed from their arguments
 * alone, so equal calls give equal entries. Numbers taken modulo a group count spread the entries
 * over groups, categories and guide channels.
 */
#pragma once

// Big catalogues for benchmarks: channels whose ids point into a guide of guideChannels channels,
// movies with posters, and secrets kept in memory.
#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "ports/secure_key_value_store.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kestro::bench {

// A secure store in memory: the benchmarks store no real secrets.
class MemorySecrets final : public SecureKeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The separate check tells a missing key, which gives nullopt, from a key stored with an
        // empty value.
        if (_values.contains(key))
            co_return _values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        _values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        _values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> _values;
};

// guideChannels must not be zero, as it is a divisor. With prefix "s" and 10,000 guide channels,
// entry 10,003 is "s-10003" but shares the guide id "s.3.example" with entry 3.
inline QList<Channel> bigChannelList(const QString &prefix, int count, int guideChannels)
{
    QList<Channel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("%1.%2.example").arg(prefix).arg(i % guideChannels);
        list.append(Channel(QStringLiteral("%1-%2").arg(prefix).arg(i), id, id, QStringLiteral("%1 %2").arg(prefix).arg(i),
                            QStringLiteral("http://tv.example/live/%1.ts").arg(i),
                            QStringLiteral("Group %1").arg(i % 50), QStringLiteral("http://img.example/%1.png").arg(i),
                            i + 1, std::nullopt));
    }
    return list;
}

// Every type other than movie is built as a series. The letter in the id keeps the kinds apart
// under one prefix: entry 5 is "s-m5" as a movie and "s-s5" as a series.
inline QList<MediaItem> bigMediaList(const QString &prefix, int count, MediaItemType type)
{
    const bool movie = type == MediaItemType::movie;
    QList<MediaItem> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        MediaItem item;
        item.type = type;
        item.id = QStringLiteral("%1-%2%3").arg(prefix, movie ? QStringLiteral("m") : QStringLiteral("s")).arg(i);
        item.sourceId = QString::number(i);
        item.title = QStringLiteral("%1 %2 %3").arg(prefix, movie ? QStringLiteral("film") : QStringLiteral("show")).arg(i);
        item.category = QStringLiteral("Category %1").arg(i % 40);
        // Only movies receive a playback address; for other types the field keeps its default.
        if (movie)
            item.playbackUrl = QStringLiteral("http://tv.example/movie/%1.mp4").arg(i);
        item.posterUrl = QStringLiteral("http://img.example/%1%2.jpg").arg(movie ? QStringLiteral("p") : QStringLiteral("s")).arg(i);
        item.year = QStringLiteral("2001");
        list.append(item);
    }
    return list;
}

inline QList<MediaItem> bigMovieList(const QString &prefix, int count)
{
    return bigMediaList(prefix, count, MediaItemType::movie);
}

} // namespace kestro::bench

/*
 * Turns TMDB titles into suggestions that can be opened from the library. Title lists are first
 * merged and cut to length, then the catalogs of the media types they contain are loaded, and
 * matching against those items runs on a worker thread. The resulting items go to openSuggestion,
 * which opens the details directly or asks for a version first. The coroutines take their lists by
 * value because they outlive the call that started them, and they watch windows and containers
 * through QPointer across each wait that is followed by further use.
 */
#include "features/library/application/tmdb_suggestions.h"

#include "features/library/application/library_providers.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/title_version_dialog.h"
#include "state/provider_container.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace kestro {

// The limit counts kept titles, so a repeat does not use up a place: ids 7, 7, 9 give 7, 9.
QList<TmdbContent> dedupeSuggestions(const QList<TmdbContent> &titles)
{
    QList<TmdbContent> result;
    QSet<qint64> seen;
    for (const TmdbContent &title : titles) {
        if (result.size() >= kSuggestionLimit)
            break;
        if (seen.contains(title.id))
            continue;
        seen.insert(title.id);
        result.push_back(title);
    }
    return result;
}

QList<TmdbContent> enrichmentSuggestions(const TmdbEnrichment &enrichment)
{
    // The order is a priority, since the cut falls on the end: 15 recommendations and 10 similar
    // titles, all different, leave room for 5 similar ones and no title of the lead actor.
    QList<TmdbContent> all = enrichment.recommendations;
    all += enrichment.similar;
    all += enrichment.leadActorContent;
    return dedupeSuggestions(all);
}

// The key depends on the order as well as the content, so the same titles in another order count
// as a different list.
QString suggestionItemsKey(const QList<TmdbContent> &titles)
{
    QStringList parts;
    parts.reserve(titles.size());
    for (const TmdbContent &title : titles)
        parts.push_back(QString::number(title.id) + QLatin1Char(':') + mediaItemTypeName(title.type));
    return parts.join(QLatin1Char('|'));
}

QString tmdbWorkKey(const TmdbContent &title)
{
    return mediaItemTypeText(title.type) + QLatin1Char(':') + QString::number(title.id);
}

QCoro::Task<QList<MediaItem>> loadSuggestionCatalog(ProviderContainer *container, QList<TmdbContent> titles)
{
    // The container can be destroyed while a catalog loads, so the guard is tested again before
    // the second one is requested.
    const QPointer<ProviderContainer> guard(container);
    bool movies = false;
    bool series = false;
    for (const TmdbContent &title : titles) {
        movies = movies || title.type == MediaItemType::movie;
        series = series || title.type == MediaItemType::series;
    }
    QList<MediaItem> library;
    if (movies && guard) {
        auto loading = guard->future(movieCatalogProvider);
        library += co_await std::move(loading);
    }
    if (series && guard) {
        auto loading = guard->future(seriesCatalogProvider);
        library += co_await std::move(loading);
    }
    // Throwing keeps a caller from taking a partly loaded library for the full one. Titles that
    // are neither movies nor series give an empty list instead, as long as the container lives.
    if (!guard)
        throw std::runtime_error("the window is gone");
    co_return library;
}

QCoro::Task<TmdbMatches> resolveSuggestionItems(QList<MediaItem> library, QList<TmdbContent> suggestions)
{
    // The worker gets its own copies of both lists, so it does not depend on the coroutine's
    // parameters.
    const auto match = [library, suggestions] { return matchTmdbSuggestions(library, suggestions); };
    QFuture<TmdbMatches> matching = QtConcurrent::run(match);
    const TmdbMatches matches = co_await matching;
    co_return matches;
}

QCoro::Task<QHash<QString, QList<MediaItem>>> resolveWorkItems(QList<MediaItem> library, QList<TmdbContent> works)
{
    const auto match = [library, works] {
        QList<MediaItemType> types;
        for (const TmdbContent &work : works)
            if (!types.contains(work.type))
                types.push_back(work.type);
        QHash<QString, QList<MediaItem>> table;
        for (const MediaItemType type : types) {
            QList<MediaItem> items;
            for (const MediaItem &item : library)
                if (item.type == type)
                    items.push_back(item);
            QList<TmdbContent> ofType;
            for (const TmdbContent &work : works)
                if (work.type == type)
                    ofType.push_back(work);
            // Matches are keyed by TMDB id alone, and a movie and a series can share a number.
            // Matching one type at a time and adding the type to the key keeps both: id 603 can
            // stand in the table once as a movie and once as a series.
            const TmdbMatches matches = matchTmdbDiscovery(items, ofType);
            for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
                TmdbContent key;
                key.id = it.key();
                key.type = type;
                table.insert(tmdbWorkKey(key), it.value());
            }
        }
        return table;
    };
    QFuture<QHash<QString, QList<MediaItem>>> matching = QtConcurrent::run(match);
    const QHash<QString, QList<MediaItem>> table = co_await matching;
    co_return table;
}

QCoro::Task<void> openSuggestion(QWidget *context, TmdbContent title, QList<MediaItem> items, bool nested)
{
    const QPointer<QWidget> where(context);
    if (items.size() == 1) {
        auto details = showMediaDetails(where, items.first());
        co_await std::move(details);
        co_return;
    }
    auto choosing = TitleVersionDialog::show(where, title.title, items, nested);
    const std::optional<MediaItem> chosen = co_await std::move(choosing);
    // A dismissed chooser gives no item and nothing opens. The widget is tested too, because it
    // may have closed while the chooser was up.
    if (chosen && where) {
        auto details = showMediaDetails(where, *chosen);
        co_await std::move(details);
    }
}

} // namespace kestro

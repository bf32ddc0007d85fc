/*
 * Links TMDB titles to catalog items. Titles from both sides pass through the same normalisation,
 * so its effects cancel out in the comparison. Both matchers first index the local items under
 * keys of type and id or title, then look up each TMDB title: the id decides when it is found, and
 * titles are tried only after that. Discovery accepts equal titles with compatible years, while
 * suggestions also accept title variants and partial titles and do not look at years.
 */
#include "features/library/domain/tmdb_title_matching.h"

#include <QRegularExpression>

namespace kestro {

namespace {

// Unicode-aware classes: titles carry accented letters and non-breaking spaces.
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;

const QRegularExpression &bracketed()
{
    static const QRegularExpression pattern(QStringLiteral("\\[[^\\]]*]"), unicode);
    return pattern;
}

// Only years from 1900 to 2099 in parentheses match, so a film called "2012" keeps its title.
const QRegularExpression &yearInParentheses()
{
    static const QRegularExpression pattern(QStringLiteral("\\((?:19|20)\\d{2}\\)"));
    return pattern;
}

// The word boundaries keep longer words whole: "4K" goes, "4kids" stays.
const QRegularExpression &qualityWord()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:4k|uhd|fhd|hd|hdr|x264|x265|hevc|webrip|bluray)\\b"), unicode | caseless);
    return pattern;
}

// Takes "FR - " as well as chained forms such as "EN-FR - ". A short first word with a hyphen goes
// too: "X-Men" becomes "men", for local and TMDB titles alike.
const QRegularExpression &leadingPrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:[a-z0-9]{1,4}-)*[a-z0-9]{1,4}\\s*-\\s*"),
                                            unicode | caseless);
    return pattern;
}

// Expects lower-case input, as normalizeContentTitle() gives it, because the pattern is not
// caseless. The blank after the article is required, so "theatre" stays whole.
const QRegularExpression &leadingArticle()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:the|a|an|el|la|le|les|los|las)\\s+"), unicode);
    return pattern;
}

// The type is part of each key, so a movie and a series with the same title or number never meet.
QString typeKey(MediaItemType type, const QString &rest) { return mediaItemTypeName(type) + u':' + rest; }

QString idKey(MediaItemType type, qint64 id) { return typeKey(type, QString::number(id)); }

// An empty id text counts as no id.
bool hasTmdbId(const MediaItem &item) { return item.tmdbId && !item.tmdbId->isEmpty(); }

// Items keyed by local id, in the order first found.
class FoundItems {
public:
    // The first item with a local id wins and keeps its position; later ones are ignored. This
    // lets the matchers add the results of overlapping searches without checking.
    void add(const MediaItem &item)
    {
        if (_ids.contains(item.id))
            return;
        _ids.insert(item.id);
        _items.append(item);
    }
    void addAll(const QList<MediaItem> &items)
    {
        for (const MediaItem &item : items)
            add(item);
    }
    bool isEmpty() const { return _items.isEmpty(); }
    QList<MediaItem> items() const { return _items; }

private:
    QSet<QString> _ids;
    QList<MediaItem> _items;
};

} // namespace

// "FR - The.Matrix (1999) [MULTI] 4K" becomes "the matrix". Removed parts leave a blank so that
// their neighbours do not join into one word; simplified() then collapses and trims these blanks.
// The result can be empty, as for the title "4K", and callers have to handle that.
QString normalizeContentTitle(const QString &title)
{
    QString text = title;
    text.replace(bracketed(), QStringLiteral(" "));
    text.replace(yearInParentheses(), QStringLiteral(" "));
    text.replace(qualityWord(), QStringLiteral(" "));
    const QRegularExpressionMatch prefix = leadingPrefix().match(text);
    if (prefix.hasMatch())
        text.remove(0, prefix.capturedLength());
    text.replace(u'.', u' ');
    text.replace(u'_', u' ');
    return text.simplified().toLower();
}

// "the matrix: reloaded" gives itself, "the matrix", "matrix: reloaded" and "matrix". The title
// itself goes in unchecked, so an empty title gives a list with one empty text.
QStringList contentTitleVariants(const QString &normalizedTitle)
{
    QStringList variants{normalizedTitle};
    auto add = [&](const QString &variant) {
        if (!variant.isEmpty() && !variants.contains(variant))
            variants.append(variant);
    };
    const qsizetype colon = normalizedTitle.indexOf(u':');
    const QString beforeColon = colon >= 0 ? normalizedTitle.left(colon).trimmed() : QString();
    add(beforeColon);
    add(QString(normalizedTitle).remove(leadingArticle()));
    if (!beforeColon.isEmpty())
        add(QString(beforeColon).remove(leadingArticle()));
    return variants;
}

TmdbMatches matchTmdbDiscovery(const QList<MediaItem> &localItems, const QList<TmdbContent> &tmdbItems)
{
    QHash<QString, QList<MediaItem>> byTmdbId;
    QHash<QString, QList<MediaItem>> byTitle;
    for (const MediaItem &item : localItems) {
        // An item with an id is left out of the title index, so here it can be found by that id
        // only.
        if (hasTmdbId(item))
            byTmdbId[typeKey(item.type, *item.tmdbId)].append(item);
        else
            byTitle[typeKey(item.type, normalizeContentTitle(item.title))].append(item);
    }

    TmdbMatches matches;
    for (const TmdbContent &content : tmdbItems) {
        const auto idMatch = byTmdbId.constFind(idKey(content.type, content.id));
        if (idMatch != byTmdbId.constEnd()) {
            matches.insert(content.id, *idMatch);
            continue;
        }
        QStringList titles{normalizeContentTitle(content.title)};
        if (content.originalTitle)
            titles.append(normalizeContentTitle(*content.originalTitle));
        FoundItems found;
        for (const QString &title : std::as_const(titles)) {
            // A title with nothing left after normalising says nothing about which item it is.
            if (title.isEmpty())
                continue;
            for (const MediaItem &item : byTitle.value(typeKey(content.type, title))) {
                if (hasTmdbId(item))
                    continue;
                // Years rule an item out only when both are known and differ; a missing year on
                // either side is accepted.
                if (content.year && item.year && *item.year != *content.year)
                    continue;
                found.add(item);
            }
        }
        matches.insert(content.id, found.items());
    }
    return matches;
}

// The order of the results carries meaning: exact variant matches come first, followed by the
// items that merely contain a variant, in catalog order.
TmdbMatches matchTmdbSuggestions(const QList<MediaItem> &localItems, const QList<TmdbContent> &tmdbItems)
{
    struct Candidate {
        MediaItem item;
        QStringList variants;
    };
    QHash<int, QList<Candidate>> byType;
    QHash<QString, QList<MediaItem>> index;
    for (const MediaItem &item : localItems) {
        const QStringList variants = contentTitleVariants(normalizeContentTitle(item.title));
        byType[static_cast<int>(item.type)].append({item, variants});
        if (hasTmdbId(item))
            index[typeKey(item.type, *item.tmdbId)].append(item);
        // Ids and titles share one index, and the closing ":" keeps them apart: a film titled
        // "603" is filed under "603:", TMDB id 603 under "603", each after its type. Items with an
        // id are filed under their titles too, so they can also be found by title.
        for (const QString &variant : variants)
            index[typeKey(item.type, variant + u':')].append(item);
    }

    TmdbMatches matches;
    for (const TmdbContent &content : tmdbItems) {
        FoundItems found;
        found.addAll(index.value(idKey(content.type, content.id)));
        if (!found.isEmpty()) {
            matches.insert(content.id, found.items());
            continue;
        }
        QStringList variants = contentTitleVariants(normalizeContentTitle(content.title));
        // Every title contains the empty text: an empty variant would match the whole catalog.
        variants.removeAll(QString());
        for (const QString &variant : std::as_const(variants))
            found.addAll(index.value(typeKey(content.type, variant + u':')));
        // Runs even when exact variants were found; add() drops the repeats. This scans each
        // candidate of the type for each suggestion, as the index cannot answer partial matches.
        if (!variants.isEmpty()) {
            for (const Candidate &candidate : byType.value(static_cast<int>(content.type))) {
                const bool contains = std::any_of(candidate.variants.begin(), candidate.variants.end(),
                                                  [&](const QString &local) {
                                                      return std::any_of(variants.begin(), variants.end(),
                                                                         [&](const QString &wanted) {
                                                                             // One direction only: a suggestion "alien" finds the
                                                                             // local "aliens", but "aliens" does not find
                                                                             // "alien".
                                                                             return local.contains(wanted);
                                                                         });
                                                  });
                if (contains)
                    found.add(candidate.item);
            }
        }
        if (!found.isEmpty())
            matches.insert(content.id, found.items());
    }
    return matches;
}

} // namespace kestro

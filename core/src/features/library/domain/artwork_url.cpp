#include "features/library/domain/artwork_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace kestro {

namespace {

// Provider values nest a few levels at most; deeper input is hostile and yields nothing rather than
// recursing without bound.
constexpr int maxDepth = 16;

// The addresses found so far, in order, with a set that tells repeats in constant time.
struct Found {
    QStringList urls;
    QSet<QString> seen;

    void add(QString url)
    {
        if (!seen.contains(url)) {
            seen.insert(url);
            urls.append(std::move(url));
        }
    }
};

void collect(const QJsonValue &value, const QUrl &baseUri, int depth, Found &found);

void collectList(const QJsonArray &array, const QUrl &baseUri, int depth, Found &found)
{
    for (const QJsonValue &element : array)
        collect(element, baseUri, depth + 1, found);
}

void collectText(QString text, const QUrl &baseUri, int depth, Found &found)
{
    text = text.trimmed();

    if (text.startsWith(u'[') && text.endsWith(u']')) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray())
            return collectList(document.array(), baseUri, depth, found);
        // Not JSON: a bracketed list of addresses separated by ", ".
        const QString inner = text.mid(1, text.size() - 2);
        QJsonArray pieces;
        for (const QString &piece : inner.split(QStringLiteral(", ")))
            pieces.append(piece);
        return collectList(pieces, baseUri, depth, found);
    }

    if (text.startsWith(u'"') && text.endsWith(u'"')) {
        // A JSON string literal: decode it by wrapping it in a list.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1
            || !document.array().at(0).isString())
            return;
        return collect(document.array().at(0), baseUri, depth + 1, found);
    }

    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
    text.replace(QStringLiteral("\\/"), QStringLiteral("/"));

    if (text.startsWith(QLatin1String("//"))) {
        const QString scheme = baseUri.isEmpty() || baseUri.scheme().isEmpty() ? QStringLiteral("https")
                                                                                : baseUri.scheme();
        text = scheme + u':' + text;
    }

    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return;
    if (url.scheme().isEmpty() && !baseUri.isEmpty() && !text.isEmpty() && text != QLatin1String("null")
        && text != QLatin1String("N/A") && text != QLatin1String("0")) {
        QUrl base = baseUri;
        base.setQuery(QString());
        base.setFragment(QString());
        base.setUserInfo(QString());
        url = base.resolved(url);
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return;
    found.add(normalizedUrlText(url));
}

void collect(const QJsonValue &value, const QUrl &baseUri, int depth, Found &found)
{
    if (depth > maxDepth)
        return;
    if (value.isArray())
        return collectList(value.toArray(), baseUri, depth, found);
    if (value.isString())
        collectText(value.toString(), baseUri, depth, found);
}

} // namespace

QString normalizedUrlText(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") && url.port() == 80) || (scheme == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    return url.toString(QUrl::FullyEncoded);
}

QStringList artworkUrls(const QJsonValue &value, const QUrl &baseUri)
{
    Found found;
    collect(value, baseUri, 0, found);
    return found.urls;
}

std::optional<QString> artworkUrl(const QJsonValue &value)
{
    const QStringList urls = artworkUrls(value);
    if (urls.isEmpty())
        return std::nullopt;
    return urls.first();
}

} // namespace kestro

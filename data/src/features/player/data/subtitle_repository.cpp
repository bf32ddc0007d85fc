#include "features/player/data/subtitle_repository.h"

#include "core/network/http_client.h"
#include "core/network/service_reply.h"
#include "ports/credential_store.h"
#include "ports/errors.h"

#include <QJsonArray>

namespace kestro {

SubtitleRepository::SubtitleRepository(HttpClient &client, CredentialStore &credentials)
    : _client(client), _credentials(credentials)
{
}

QCoro::Task<QList<RemoteSubtitle>> SubtitleRepository::search(QString id, std::optional<int> season,
                                                              std::optional<int> episode)
{
    // Held by reference before the first suspension: only the client is used after it.
    HttpClient &client = _client;
    const std::optional<QString> token = co_await _credentials.readSecret(QStringLiteral("kestro.api.token"));
    if (!token || token->isEmpty())
        throw StateError(signInRequiredMessage);

    HttpQuery query{{QStringLiteral("id"), id}};
    if (season)
        query.append({QStringLiteral("season"), QString::number(*season)});
    if (episode)
        query.append({QStringLiteral("episode"), QString::number(*episode)});
    HttpRequestOptions options;
    options.header(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    const HttpResponse response = co_await client.get(QStringLiteral("/subtitles/search"), query, options);

    QList<RemoteSubtitle> hits;
    const std::optional<QJsonObject> reply = serviceReplyObject(response);
    if (!reply)
        co_return hits;
    const QJsonValue data = reply->value(QLatin1String("data"));
    if (!data.isArray())
        co_return hits;
    for (const QJsonValue &element : data.toArray()) {
        if (!element.isObject())
            continue;
        RemoteSubtitle subtitle = RemoteSubtitle::fromJson(element.toObject());
        if (!subtitle.url.trimmed().isEmpty())
            hits.append(std::move(subtitle));
    }
    co_return hits;
}

} // namespace kestro

#include "features/player/data/subtitle_repository.h"

#include "core/network/query_encoding.h"
#include "core/network/web_service_client.h"
#include "ports/credential_store.h"
#include "ports/errors.h"

#include <QJsonArray>
#include <QUrl>

namespace kestro {

SubtitleRepository::SubtitleRepository(WebServiceClient &service, CredentialStore &credentials)
    : _service(service), _credentials(credentials)
{
}

QCoro::Task<QList<RemoteSubtitle>> SubtitleRepository::search(QString id, std::optional<int> season,
                                                              std::optional<int> episode)
{
    // Held by reference before the first suspension: only the service is used after it.
    WebServiceClient &service = _service;
    const std::optional<QString> token = co_await _credentials.readSecret(QStringLiteral("kestro.api.token"));
    if (!token || token->isEmpty())
        throw StateError(signInRequiredMessage);

    HttpQuery query{{QStringLiteral("id"), id}};
    if (season)
        query.append({QStringLiteral("season"), QString::number(*season)});
    if (episode)
        query.append({QStringLiteral("episode"), QString::number(*episode)});
    QJsonObject reply;
    try {
        reply = co_await service.searchSubtitles(*token, query);
    } catch (const FormatError &) {
        // A reply that is no JSON object holds no hits.
        co_return QList<RemoteSubtitle>();
    }

    QList<RemoteSubtitle> hits;
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isArray())
        co_return hits;
    for (const QJsonValue &element : data.toArray()) {
        if (!element.isObject())
            continue;
        RemoteSubtitle subtitle = RemoteSubtitle::fromJson(element.toObject());
        // A hit is fetched by the media engine: only web addresses, never a local file or path.
        if (isHttpAddress(QUrl(subtitle.url.trimmed(), QUrl::StrictMode)))
            hits.append(std::move(subtitle));
    }
    co_return hits;
}

} // namespace kestro

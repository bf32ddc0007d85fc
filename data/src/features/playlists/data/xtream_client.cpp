#include "features/playlists/data/xtream_client.h"

#include "core/async/timer_wait.h"
#include "core/concurrency/background_task.h"
#include "core/network/http_client.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "features/playlists/data/playlist_source_keys.h"
#include "features/playlists/data/xtream_catalog_parser.h"
#include "features/playlists/data/xtream_details_parser.h"

#include <algorithm>

namespace kestro {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int catalogAttempts = 3;

XtreamCredentials requireCredentials(const SourceProfile &profile)
{
    auto credentials = tryExtractXtreamCredentials(profile);
    if (!credentials)
        throw StateError(QStringLiteral("The playlist source is not an Xtream Codes account."));
    return *credentials;
}

HttpQuery actionQuery(const QString &action, const QString &name = {}, const QString &value = {})
{
    HttpQuery query{{QStringLiteral("action"), action}};
    if (!name.isEmpty())
        query.append({name, value});
    return query;
}

bool isTransient(const HttpError &error)
{
    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError:
        return true;
    case HttpErrorKind::BadResponse: {
        const int status = error.status().value_or(0);
        return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
    }
    default:
        return false;
    }
}

// The wait before the next try: the answer's retry-after seconds held to 1..5 s, else 400 ms per try
// made so far.
milliseconds retryDelay(const HttpError &error, int attemptsMade)
{
    if (const auto &response = error.response(); response && response->hasHeader("retry-after")) {
        bool ok = false;
        const qint64 value = response->header("retry-after").trimmed().toLongLong(&ok);
        if (ok)
            return seconds(std::clamp<qint64>(value, 1, 5));
    }
    return milliseconds(400) * attemptsMade;
}

} // namespace

XtreamClient::XtreamClient(HttpClient &client, XtreamClientOptions options) : _client(client), _options(options) {}

bool XtreamClient::isAccount(const SourceProfile &profile) const
{
    return tryExtractXtreamCredentials(profile).has_value();
}

QString XtreamClient::guideAddress(const SourceProfile &profile) const
{
    const auto credentials = tryExtractXtreamCredentials(profile);
    return credentials ? credentials->guideAddress() : QString();
}

QCoro::Task<HttpResponse> XtreamClient::playerApi(XtreamCredentials credentials, HttpQuery action, ResponseType type,
                                                  std::optional<milliseconds> totalTimeout)
{
    HttpQuery query{{QStringLiteral("username"), credentials.username}, {QStringLiteral("password"), credentials.password}};
    query.append(action);
    HttpRequestOptions options;
    options.headers = playlistRequestHeaders(credentials.profile);
    options.receiveTimeout = _options.receiveTimeout;
    options.progressBytes = _options.progressBytes;
    options.sendTimeout = seconds(20);
    options.totalTimeout = totalTimeout ? std::min(*totalTimeout, _options.deadline) : _options.deadline;
    options.responseType = type;
    auto request = _client.get(credentials.playerApiAddress(), std::move(query), std::move(options));
    co_return co_await std::move(request);
}

QCoro::Task<QByteArray> XtreamClient::catalogBody(XtreamCredentials credentials, QString action)
{
    for (int attempt = 1;; ++attempt) {
        milliseconds delay{0};
        try {
            auto request = playerApi(credentials, actionQuery(action), ResponseType::Bytes);
            HttpResponse response = co_await std::move(request);
            co_return std::move(response.bytes);
        } catch (const HttpError &error) {
            if (!isTransient(error) || attempt >= catalogAttempts)
                throw;
            delay = retryDelay(error, attempt);
        }
        co_await afterDelay(*_options.timers, delay);
    }
}

QCoro::Task<QList<Channel>> XtreamClient::loadChannels(SourceProfile profile, QString liveStreamFormat)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    QByteArray streams;
    try {
        auto request = playerApi(credentials, actionQuery(QStringLiteral("get_live_streams")), ResponseType::Bytes);
        HttpResponse response = co_await std::move(request);
        streams = std::move(response.bytes);
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    }

    // Without categories the channels still load, grouped by their category ids.
    XtreamCategoryMap categories;
    try {
        auto request = playerApi(credentials, actionQuery(QStringLiteral("get_live_categories")), ResponseType::Json,
                                 _options.liveCategoriesTimeout);
        const HttpResponse response = co_await std::move(request);
        if (response.kind == HttpBodyKind::Json)
            categories = xtreamCategoryMap(response.json);
    } catch (...) {
    }

    const QString extension = credentials.liveExtension(liveStreamFormat);
    auto job = runInBackground([credentials, extension, categories, body = std::move(streams)]() mutable {
        return XtreamCatalogParser::liveChannels(credentials, extension, categories, std::move(body));
    });
    co_return co_await std::move(job);
}

QCoro::Task<QList<MediaItem>> XtreamClient::loadMedia(SourceProfile profile, MediaItemType type)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    const bool movies = type == MediaItemType::movie;
    QByteArray streams;
    try {
        auto request = catalogBody(credentials, movies ? QStringLiteral("get_vod_streams") : QStringLiteral("get_series"));
        streams = co_await std::move(request);
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    }

    QByteArray categories;
    try {
        auto request = catalogBody(credentials, movies ? QStringLiteral("get_vod_categories")
                                                       : QStringLiteral("get_series_categories"));
        categories = co_await std::move(request);
    } catch (const HttpError &) {
        // The items are then all "Uncategorized".
    }

    auto job = runInBackground([credentials, type, categories, body = std::move(streams)]() mutable {
        return XtreamCatalogParser::mediaCatalog(credentials, type, categories, std::move(body));
    });
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<MediaDetails>> XtreamClient::loadMediaDetails(SourceProfile profile, MediaItem item)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    const HttpQuery action = item.type == MediaItemType::movie
        ? actionQuery(QStringLiteral("get_vod_info"), QStringLiteral("vod_id"), item.sourceId)
        : actionQuery(QStringLiteral("get_series_info"), QStringLiteral("series_id"), item.sourceId);
    QString body;
    try {
        auto request = playerApi(credentials, action, ResponseType::Text);
        const HttpResponse response = co_await std::move(request);
        body = response.text;
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    }
    auto job = runInBackground([credentials, item, body] { return parseXtreamDetails(credentials, item, body); });
    co_return std::optional<MediaDetails>(co_await std::move(job));
}

QCoro::Task<std::optional<Instant>> XtreamClient::loadExpiration(SourceProfile profile)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    QString body;
    try {
        auto request = playerApi(credentials, {}, ResponseType::Text);
        const HttpResponse response = co_await std::move(request);
        body = response.text;
    } catch (const HttpError &) {
        co_return std::nullopt;
    }
    co_return XtreamCatalogParser::accountExpiry(body);
}

} // namespace kestro

/*
 * Fetches live channels, movies, series, title details and account expiry from an Xtream Codes
 * player API. A load turns the profile into credentials, sends its requests to the one player API
 * address, and tells them apart by the "action" query item. Small answers come back as text
 * through playerApi; catalogue lists gather in a shared BudgetedBody through catalogAnswer, which
 * catalogBody wraps with retries for movies and series. Catalogues and details are then parsed in
 * background jobs that own copies of, or shared pointers to, what they need. Network failures of a
 * main list or of details become PlaylistLoadException, while failed categories only cost the
 * group names.
 */
#include "features/playlists/data/xtream_client.h"

#include "core/async/timer_wait.h"
#include "core/concurrency/background_task.h"
#include "core/network/http_client.h"
#include "core/network/json_value.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "features/playlists/data/playlist_source_keys.h"
#include "features/playlists/data/xtream_catalog_parser.h"
#include "features/playlists/data/xtream_details_parser.h"

#include <algorithm>

namespace kestro {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts the first try too, so at most two waits happen.
constexpr int catalogAttempts = 3;

// Called inside the loading coroutines before any request and outside their try blocks, so the
// StateError reaches whoever awaits the task and is not turned into a load failure or a missing
// date.
XtreamCredentials requireCredentials(const SourceProfile &profile)
{
    auto credentials = tryExtractXtreamCredentials(profile);
    if (!credentials)
        throw StateError(QStringLiteral("The playlist source is not an Xtream Codes account."));
    return *credentials;
}

// An empty name leaves just the action; with a name, the pair is added even when its value is
// empty. For example "get_vod_info", "vod_id", "42" gives action=get_vod_info&vod_id=42.
HttpQuery actionQuery(const QString &action, const QString &name = {}, const QString &value = {})
{
    HttpQuery query{{QStringLiteral("action"), action}};
    if (!name.isEmpty())
        query.append({name, value});
    return query;
}

bool isTransient(const HttpError &error)
{
    // A bad response counts by its status: 503 is worth another try, 401 or 404 is not, and an
    // error without a status becomes 0 and is final.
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
    // Only a whole number of seconds is understood: "0" waits 1 s, "3" waits 3 s and "120" waits 5
    // s. The date form of the header does not convert and falls through to the computed wait.
    if (const auto &response = error.response(); response && response->hasHeader("retry-after")) {
        bool ok = false;
        const qint64 value = response->header("retry-after").trimmed().toLongLong(&ok);
        if (ok)
            return seconds(std::clamp<qint64>(value, 1, 5));
    }
    // 400 ms after the first failure, 800 ms after the second.
    return milliseconds(400) * attemptsMade;
}

} // namespace

// The client is kept by reference and must outlive this object and its running tasks; the options
// are copied.
XtreamClient::XtreamClient(HttpClient &client, XtreamClientOptions options) : _client(client), _options(options) {}

// Decided from the profile alone, without a request: a valid playlist address plus a non-empty
// user name and password, from its query or else from the profile's own fields.
bool XtreamClient::isAccount(const SourceProfile &profile) const
{
    return tryExtractXtreamCredentials(profile).has_value();
}

// Empty for a profile that is no account, where the loading methods would throw. The address
// carries the user name and password in its query.
QString XtreamClient::guideAddress(const SourceProfile &profile) const
{
    const auto credentials = tryExtractXtreamCredentials(profile);
    return credentials ? credentials->guideAddress() : QString();
}

QCoro::Task<HttpResponse> XtreamClient::playerApi(XtreamCredentials credentials, HttpQuery action, qint64 maxBytes)
{
    HttpQuery query{{QStringLiteral("username"), credentials.username}, {QStringLiteral("password"), credentials.password}};
    query.append(action);
    HttpRequestOptions options;
    options.headers = playlistRequestHeaders(credentials.profile);
    options.receiveTimeout = _options.receiveTimeout;
    options.progressBytes = _options.progressBytes;
    options.sendTimeout = seconds(20);
    options.totalTimeout = _options.deadline;
    options.responseType = ResponseType::Text;
    options.maxBodyBytes = maxBytes;
    auto request = _client.get(credentials.playerApiAddress(), std::move(query), std::move(options));
    co_return co_await std::move(request);
}

QCoro::Task<XtreamClient::CatalogAnswer> XtreamClient::catalogAnswer(XtreamCredentials credentials, QString action,
                                                                     std::optional<milliseconds> totalTimeout)
{
    HttpQuery query{{QStringLiteral("username"), credentials.username}, {QStringLiteral("password"), credentials.password}};
    query.append(actionQuery(action));
    // Shared because the two callbacks below, this coroutine and later the parsing job all hold
    // it.
    auto body = std::make_shared<BudgetedBody>(_options.maxCatalogBytes, [] { throw XtreamCatalogTooLargeError(); });
    HttpRequestOptions options;
    options.headers = playlistRequestHeaders(credentials.profile);
    options.receiveTimeout = _options.receiveTimeout;
    options.progressBytes = _options.progressBytes;
    options.sendTimeout = seconds(20);
    // A caller's time-out can shorten the deadline but not extend it: 4 s against 30 minutes gives
    // 4 s.
    options.totalTimeout = totalTimeout ? std::min(*totalTimeout, _options.deadline) : _options.deadline;
    options.responseType = ResponseType::Bytes;
    options.onHead = [body](const HttpResponse &head) { body->announced(head.header("content-length")); };
    options.onData = [body](const QByteArray &piece) {
        body->add(piece);
        return true;
    };
    auto request = _client.get(credentials.playerApiAddress(), std::move(query), std::move(options));
    const HttpResponse response = co_await std::move(request);
    body->add(response.bytes); // whatever the client still held at the end
    co_return CatalogAnswer{body, response.contentType};
}

QCoro::Task<std::shared_ptr<BudgetedBody>> XtreamClient::catalogBody(XtreamCredentials credentials, QString action)
{
    for (int attempt = 1;; ++attempt) {
        // Set in the handler and awaited after it, because C++ does not allow co_await inside a
        // catch block.
        milliseconds delay{0};
        try {
            // The credentials and action are copied, not moved, since a later try needs them
            // again.
            auto request = catalogAnswer(credentials, action);
            const CatalogAnswer answer = co_await std::move(request);
            co_return answer.body;
        } catch (const HttpError &error) {
            // Rethrows the last HttpError unchanged, so that the caller can describe it.
            if (!isTransient(error) || attempt >= catalogAttempts)
                throw;
            delay = retryDelay(error, attempt);
        }
        co_await afterDelay(*_options.timers, delay);
    }
}

QCoro::Task<QList<Channel>> XtreamClient::loadChannels(SourceProfile profile, QString liveStreamFormat)
{
    // The channel list is fetched before its categories, so a failed list ends the load without
    // the second request. Both go straight to catalogAnswer and get one try each.
    const XtreamCredentials credentials = requireCredentials(profile);
    std::shared_ptr<BudgetedBody> streams;
    try {
        auto request = catalogAnswer(credentials, QStringLiteral("get_live_streams"));
        const CatalogAnswer answer = co_await std::move(request);
        streams = answer.body;
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    }

    // Without categories the channels still load, grouped by their category ids. The body decides,
    // as for movies and series: panels often label their JSON text/html.
    std::shared_ptr<BudgetedBody> categories;
    // Whatever goes wrong here, a time-out or an exceeded budget included, leaves the pointer
    // null, which the job below checks.
    try {
        auto request = catalogAnswer(credentials, QStringLiteral("get_live_categories"), _options.liveCategoriesTimeout);
        const CatalogAnswer answer = co_await std::move(request);
        categories = answer.body;
    } catch (...) {
    }

    const QString extension = credentials.liveExtension(liveStreamFormat);
    // The job captures values and shared pointers, not this object, and calls take() itself so
    // that joining the pieces stays off the calling thread. Categories that are not JSON leave the
    // names empty; a parse error of the streams comes out of the co_await.
    auto job = runInBackground([credentials, extension, categories, streams] {
        XtreamCategoryMap names;
        if (categories) {
            if (const std::optional<QJsonValue> reply = parseJsonValue(categories->take()))
                names = xtreamCategoryMap(*reply);
        }
        return XtreamCatalogParser::liveChannels(credentials, extension, names, streams->take());
    });
    co_return co_await std::move(job);
}

QCoro::Task<QList<MediaItem>> XtreamClient::loadMedia(SourceProfile profile, MediaItemType type)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    // Any type other than movie is requested as series.
    const bool movies = type == MediaItemType::movie;
    std::shared_ptr<BudgetedBody> streams;
    try {
        auto request = catalogBody(credentials, movies ? QStringLiteral("get_vod_streams") : QStringLiteral("get_series"));
        streams = co_await std::move(request);
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    }

    std::shared_ptr<BudgetedBody> categories;
    try {
        auto request = catalogBody(credentials, movies ? QStringLiteral("get_vod_categories")
                                                       : QStringLiteral("get_series_categories"));
        categories = co_await std::move(request);
    } catch (const HttpError &) {
        // The items are then all "Uncategorized".
    } catch (const XtreamCatalogTooLargeError &) {
        // So are they when the categories alone go past the budget.
    }

    // Missing categories are passed as an empty body, which the parser reads as no names.
    auto job = runInBackground([credentials, type, categories, streams] {
        const QByteArray categoryNames = categories ? categories->take() : QByteArray();
        return XtreamCatalogParser::mediaCatalog(credentials, type, categoryNames, streams->take());
    });
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<MediaDetails>> XtreamClient::loadMediaDetails(SourceProfile profile, MediaItem item)
{
    const XtreamCredentials credentials = requireCredentials(profile);
    // The item's sourceId is the provider's id, sent as vod_id for a movie and series_id
    // otherwise.
    const HttpQuery action = item.type == MediaItemType::movie
        ? actionQuery(QStringLiteral("get_vod_info"), QStringLiteral("vod_id"), item.sourceId)
        : actionQuery(QStringLiteral("get_series_info"), QStringLiteral("series_id"), item.sourceId);
    QString body;
    try {
        auto request = playerApi(credentials, action, _options.maxDetailsBytes);
        const HttpResponse response = co_await std::move(request);
        body = response.text;
    } catch (const HttpError &error) {
        throw PlaylistLoadException(describeNetworkError(error));
    } // an answer past its budget goes on as a FormatError, as details that cannot be read do
    auto job = runInBackground([credentials, item, body] { return parseXtreamDetails(credentials, item, body); });
    // A finished load always holds a value; failures arrive as exceptions, not as an empty
    // optional.
    co_return std::optional<MediaDetails>(co_await std::move(job));
}

QCoro::Task<std::optional<Instant>> XtreamClient::loadExpiration(SourceProfile profile)
{
    // Outside the try block: a profile that is no account throws, whereas a failed request below
    // just gives no date.
    const XtreamCredentials credentials = requireCredentials(profile);
    QString body;
    try {
        // The empty query sends no action, only the user name and password, which asks for the
        // account object.
        auto request = playerApi(credentials, {}, _options.maxAccountBytes);
        const HttpResponse response = co_await std::move(request);
        body = response.text;
    } catch (const HttpError &) {
        co_return std::nullopt;
    } catch (const FormatError &) {
        // An answer past its budget tells no date either.
        co_return std::nullopt;
    }
    // Parsed right here without a background job, as maxAccountBytes keeps the answer small.
    co_return XtreamCatalogParser::accountExpiry(body);
}

} // namespace kestro

/*
 * Asks an Xtream Codes panel for the past programmes of one channel and turns the answer into
 * programme objects. loadXtreamArchive has archiveRequest derive the API call from the channel's
 * own stream address, awaits the download, then lets a worker parse the body and pass its
 * "epg_listings" to parseListings. An unusable address, an empty body or a missing table gives an
 * empty list, while a body that is no JSON object raises a FormatError. parseListings is static
 * and touches no members, so it can run off the interface thread. The repository holds only a
 * reference to the HTTP client, which must outlive it.
 */
#include "features/catchup/data/catchup_repository.h"

#include "core/concurrency/background_task.h"
#include "core/json/json_fields.h"
#include "core/network/http_client.h"
#include "core/network/json_value.h"
#include "features/playlists/data/playlist_source_keys.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace kestro {

namespace {

// Where and what to ask for one channel's archive.
struct ArchiveRequest {
    QString address;
    HttpQuery query;
};

std::optional<ArchiveRequest> archiveRequest(const Channel &channel)
{
    const QString source = (channel.catchup && channel.catchup->source && !channel.catchup->source->isEmpty())
        ? *channel.catchup->source
        : channel.streamUrl;
    const QUrl live(source);
    if (source.isEmpty() || !live.isValid())
        return std::nullopt;
    // The path is split while still percent-encoded, so an escaped slash (%2F) in a user name or
    // password stays inside its segment; each part is decoded only afterwards.
    const QStringList segments = live.path(QUrl::FullyEncoded).split(u'/');
    const qsizetype at = segments.lastIndexOf(QStringLiteral("live"));
    // Exactly three segments must follow "live": user, password and stream file.
    if (at < 0 || segments.size() - at - 1 != 3)
        return std::nullopt;
    const auto decoded = [](const QString &segment) { return QUrl::fromPercentEncoding(segment.toLatin1()); };

    QUrl api;
    api.setScheme(live.scheme());
    api.setHost(live.host(QUrl::FullyEncoded), QUrl::TolerantMode);
    // An address without a port yields -1 here, which leaves the port of the new URL unset too.
    api.setPort(live.port());
    // Whatever precedes "live" is kept, so a panel installed in a subfolder is still reached; the
    // empty first segment gives the joined path its leading slash.
    QStringList path = segments.mid(0, at);
    path.append(QStringLiteral("player_api.php"));
    api.setPath(path.join(u'/'), QUrl::TolerantMode);

    const QString file = decoded(segments.at(at + 3));
    return ArchiveRequest{api.toString(QUrl::FullyEncoded),
                          {{QStringLiteral("username"), decoded(segments.at(at + 1))},
                           {QStringLiteral("password"), decoded(segments.at(at + 2))},
                           {QStringLiteral("action"), QStringLiteral("get_simple_data_table")},
                           {QStringLiteral("stream_id"), file.section(u'.', 0, 0)}}};
}

bool hasArchive(const QJsonObject &listing)
{
    const QJsonValue flag = listing.value(QLatin1String("has_archive"));
    // Panels that leave the flag out still get their listings shown; only a flag that is present
    // can exclude one.
    if (json::isAbsent(flag))
        return true;
    return (flag.isDouble() && flag.toDouble() == 1) || (flag.isString() && flag.toString() == u"1")
        || (flag.isBool() && flag.toBool());
}

std::optional<qint64> seconds(const QJsonValue &value)
{
    const auto text = json::textForm(value);
    if (!text)
        return std::nullopt;
    // toLongLong returns 0 on failure, so ok is what tells unreadable text from a real 0.
    bool ok = false;
    const qint64 number = text->trimmed().toLongLong(&ok);
    // Beyond this an instant in microseconds would overflow.
    constexpr qint64 limit = std::numeric_limits<Instant>::max() / 1000000;
    if (!ok || number > limit || number < -limit)
        return std::nullopt;
    return number;
}

// Providers send archive titles as Base64 of UTF-8; a title that is not both is shown as it stands.
QString decodedTitle(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return text; // not Base64
    }
    // Without the abort option Qt skips invalid characters, and a plain title with spaces would
    // decode to garbage instead of being kept.
    const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return text;
    // Some plain words are valid Base64: "News" decodes to the bytes 35 EC 2C, which are not
    // UTF-8, so the title stays "News", while "TmV3cw==" becomes "News". Stateless makes a
    // sequence cut off at the end count as an error as well.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(*bytes);
    if (utf8.hasError())
        return text;
    return decoded;
}

} // namespace

CatchupRepository::CatchupRepository(HttpClient &client) : _client(client) {}

// The parameters are taken by value because the coroutine still needs the channel after it has
// been suspended.
QCoro::Task<QList<EpgProgram>> CatchupRepository::loadXtreamArchive(SourceProfile profile, Channel channel)
{
    const std::optional<ArchiveRequest> request = archiveRequest(channel);
    if (!request)
        co_return QList<EpgProgram>{};
    HttpRequestOptions options;
    options.headers = playlistRequestHeaders(profile);
    options.receiveTimeout = std::chrono::seconds(20);
    options.responseType = ResponseType::Text;
    // One channel's archive: two weeks of programmes at a few hundred bytes each are well under a
    // megabyte, even from panels that add the days to come. An answer past this is a FormatError, as
    // one that is no JSON object.
    options.maxBodyBytes = qint64(16) << 20;
    auto get = _client.get(request->address, request->query, std::move(options));
    HttpResponse response = co_await std::move(get);
    // A week's table is read on a worker: the interface thread gets the programmes.
    auto reading = runInBackground([channel, response = std::move(response)] {
        // Providers often label their JSON as text or HTML: the body decides.
        const QString body = response.bodyText();
        if (body.trimmed().isEmpty())
            return QList<EpgProgram>{};
        const std::optional<QJsonValue> reply = parseJsonValue(body.toUtf8());
        if (!reply || !reply->isObject())
            throw FormatError(QStringLiteral("The archive answer is not a JSON object."));
        return parseListings(channel, reply->toObject().value(QLatin1String("epg_listings")));
    });
    co_return co_await std::move(reading);
}

QList<EpgProgram> CatchupRepository::parseListings(const Channel &channel, const QJsonValue &listings)
{
    if (!listings.isArray())
        return {};
    static const QRegularExpression startPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));

    QList<EpgProgram> programmes;
    QHash<QString, qsizetype> byTimes; // "start ms:stop ms" to the place in programmes
    for (const QJsonValue &element : listings.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject listing = element.toObject();
        if (!hasArchive(listing))
            continue;
        const std::optional<qint64> start = seconds(listing.value(QLatin1String("start_timestamp")));
        // A null stop time counts as absent, like every JSON null.
        const QJsonValue stopValue = !json::isAbsent(listing.value(QLatin1String("stop_timestamp")))
            ? listing.value(QLatin1String("stop_timestamp"))
            : listing.value(QLatin1String("end_timestamp"));
        const std::optional<qint64> stop = seconds(stopValue);
        // Elements with an unreadable time or no positive length are dropped singly; the rest of
        // the table still counts.
        if (!start || !stop || *start >= *stop)
            continue;

        const QString title = decodedTitle(json::textForm(listing.value(QLatin1String("title"))).value_or(QStringLiteral("Untitled programme")));
        std::optional<QString> startText = json::textOrEmpty(listing.value(QLatin1String("start")));
        // Only the shape of the text is checked; a start in another form is left out, and the
        // programme keeps its timestamps.
        if (!startPattern.match(*startText).hasMatch())
            startText.reset();
        const std::optional<QString> catchupId = json::textForm(listing.value(QLatin1String("id")));

        // Seconds become microseconds; the limit in seconds() keeps these products from
        // overflowing.
        EpgProgram programme = EpgProgram::create(channel.originalId, title, *start * 1000000, *stop * 1000000,
                                                  catchupId, {}, startText);
        const QString key = QString::number(*start * 1000) + u':' + QString::number(*stop * 1000);
        if (const auto found = byTimes.constFind(key); found != byTimes.constEnd()) {
            // Overwriting in place keeps the stored positions valid. They hold only until the sort
            // below, which therefore has to come after the loop.
            programmes[found.value()] = programme;
        } else {
            byTimes.insert(key, programmes.size());
            programmes.append(programme);
        }
    }
    // Programmes with the same start but different stops keep the order in which their times first
    // appeared.
    std::stable_sort(programmes.begin(), programmes.end(),
                     [](const EpgProgram &a, const EpgProgram &b) { return a.start() > b.start(); });
    return programmes;
}

} // namespace kestro

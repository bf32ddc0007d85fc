// The core readers of outside JSON: the shared field helpers, artwork addresses, ratings, the TMDB
// records, remote subtitles and catch-up configurations. The input is a JSON text; the first byte
// picks the base address for relative artwork.
//
// Invariants beyond "no crash":
// - the readers fail only with FormatError;
// - artwork addresses are http or https with a host, without repeats, and reading them again gives
//   them back;
// - a rating is "d.dd" or "dd.dd" and at most 10; a truncated integer stays within the 64-bit range
//   and never exceeds the number read;
// - a catch-up configuration reads back from its own JSON form unchanged.

#include "fuzz_support.h"

#include "core/json/json_fields.h"
#include "core/network/json_value.h"
#include "features/catchup/domain/catchup_config.h"
#include "features/library/domain/artwork_url.h"
#include "features/library/domain/rating.h"
#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_discovery_page.h"
#include "features/library/domain/tmdb_enrichment.h"
#include "features/library/domain/tmdb_person.h"
#include "features/player/domain/remote_subtitle.h"
#include "ports/errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

void checkArtwork(const QJsonValue &value, const QUrl &base)
{
    const QStringList urls = artworkUrls(value, base);
    check(QSet<QString>(urls.begin(), urls.end()).size() == urls.size(), "artwork addresses repeat");
    for (const QString &address : urls) {
        const QUrl url(address);
        check(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty(),
              "artwork that is no web address", show(address));
    }
    QJsonArray again;
    for (const QString &address : urls)
        again.append(address);
    check(artworkUrls(again, base) == urls, "artwork addresses do not read back", show(urls.join(u' ')));
    if (const auto first = artworkUrl(value))
        check(urls.contains(*first) || !base.isEmpty(), "artworkUrl is not among the addresses");
}

void checkRating(const QJsonValue &rating, const QJsonValue &five)
{
    const std::optional<QString> text = ratingOnTen(rating, five);
    if (!text)
        return;
    static const QRegularExpression shape(QStringLiteral("^\\d{1,2}\\.\\d\\d$"));
    check(shape.match(*text).hasMatch() && text->toDouble() <= 10.0, "a rating outside 0.00..10.00", show(*text));
}

template <typename Read>
void tolerant(Read read)
{
    try {
        read();
    } catch (const FormatError &) {
    }
}

void readObject(const QJsonObject &object, const QUrl &base)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        checkArtwork(it.value(), base);
        json::textForm(it.value());
        tolerant([&] {
            if (const auto number = json::optionalNumber(it.value(), "n")) {
                const qint64 whole = json::truncatedInteger(it.value(), 0, "n");
                if (std::isfinite(*number) && std::fabs(*number) < 9e18)
                    check(std::fabs(double(whole)) <= std::fabs(*number), "truncation grew the number");
            }
        });
        tolerant([&] { json::objectList(it.value(), "list"); });
    }
    checkRating(object.value(QLatin1String("rating")), object.value(QLatin1String("rating_5based")));
    tolerant([&] { TmdbContent::fromJson(object); });
    tolerant([&] { TmdbDiscoveryPage::fromJson(object); });
    tolerant([&] { TmdbEnrichment::fromJson(object); });
    tolerant([&] { TmdbPerson::fromJson(object); });
    tolerant([&] { RemoteSubtitle::fromJson(object); });
    tolerant([&] {
        const CatchupConfig config = CatchupConfig::fromJson(object);
        const CatchupConfig again = CatchupConfig::fromJson(config.toJson());
        check(again.mode == config.mode && again.days == config.days && again.source == config.source
                  && (again.correction == config.correction || (std::isnan(again.correction) && std::isnan(config.correction))),
              "a catch-up configuration does not read back");
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 15)
        return 0;
    static const QUrl bases[] = {QUrl(), QUrl(QStringLiteral("http://srv:8080/panel/")),
                                 QUrl(QStringLiteral("https://u:p@cdn.example/a/b?q=1#f"))};
    const QUrl &base = bases[data[0] % 3];
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const std::optional<QJsonValue> value = parseJsonValue(text);
    if (!value) {
        // Raw text as providers also send it in place of JSON.
        checkArtwork(QString::fromUtf8(text), base);
        checkRating(QString::fromUtf8(text), QJsonValue());
        return 0;
    }
    checkArtwork(*value, base);
    if (value->isObject())
        readObject(value->toObject(), base);
    if (value->isArray()) {
        for (const QJsonValue &element : value->toArray()) {
            if (element.isObject())
                readObject(element.toObject(), base);
        }
        tolerant([&] { tmdbContentList(*value, "results"); });
    }
    return 0;
}

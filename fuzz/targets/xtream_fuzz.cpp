// Xtream Codes answers: the live stream list, the movie and series lists with their categories, the
// details of a movie or a series and the account's expiry. The first byte picks the answer.
//
// Invariants beyond "no crash":
// - only the answers' own errors leave the parsers: FormatError "The live stream list is not valid
//   JSON." / "The live stream list is not a JSON list.", PlaylistLoadException "The provider returned
//   an invalid catalog. Please try again.", FormatError "Invalid details JSON" / "Missing details
//   object", and XtreamLoginRejected for the account object of a refused login (never for a list);
// - a list that is not JSON (refused by a strict parser) never loads, and a JSON list that Qt's
//   parser reads too always does, with one record per object element; JSON that is no list is
//   refused as no list, unless it holds a number beyond a double's range (which a parser may refuse);
// - every channel has a group and a stream address; catch-up is mode "xc" with 0..365 days;
//   every item's id is its type name, "_" and its source id; artwork addresses are http or https
//   with a host; ratings are "d.dd" or "dd.dd" and at most 10.

#include "fuzz_support.h"

#include "core/network/json_value.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "features/playlists/data/xtream_catalog_parser.h"
#include "features/playlists/data/xtream_details_parser.h"
#include "ports/errors.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

const XtreamCredentials &account()
{
    static const XtreamCredentials credentials = [] {
        SourceProfile profile;
        profile.id = QStringLiteral("acc");
        profile.playlistUrl = QStringLiteral("http://srv:8080/panel/get.php?username=u&password=p%27w&output=m3u8");
        return *tryExtractXtreamCredentials(profile);
    }();
    return credentials;
}

bool strictlyJson(const QByteArray &text)
{
    return kestro::fuzz::StrictJson::valid(std::string_view(text.constData(), size_t(text.size())));
}

// What the JSON grammar makes of a list body, and how many object elements Qt's parser counts in it.
// JSON may hold numbers beyond the range of a double (1e400, or 1e-400, which rounds to zero): Qt's parser
// refuses them, and a parser may (JSON lets it limit the range of numbers), so such a text may load as
// what its grammar says or be refused as not JSON, and its elements are not counted.
struct Expected {
    enum Kind { NotJson, NotList, List } kind;
    bool beyondRange = false;
    qsizetype objects = 0;
};

Expected expectedOf(const QByteArray &body)
{
    const QByteArray repaired = QString::fromUtf8(body).toUtf8();
    if (!strictlyJson(repaired))
        return {Expected::NotJson};
    const auto first = std::find_if(repaired.cbegin(), repaired.cend(),
                                    [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
    const Expected::Kind kind = *first == '[' ? Expected::List : Expected::NotList;
    const std::optional<QJsonValue> qt = parseJsonValue(repaired);
    if (!qt)
        return {kind, true};
    qsizetype objects = 0;
    for (const QJsonValue &v : qt->toArray())
        objects += v.isObject() ? 1 : 0;
    return {kind, false, objects};
}

void checkAddress(const std::optional<QString> &address, const char *what)
{
    if (!address)
        return;
    const QUrl url(*address);
    check(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty(), what,
          show(*address));
}

void checkRating(const std::optional<QString> &rating)
{
    if (!rating)
        return;
    static const QRegularExpression shape(QStringLiteral("^\\d{1,2}\\.\\d\\d$"));
    check(shape.match(*rating).hasMatch() && rating->toDouble() <= 10.0, "a rating outside 0.00..10.00", show(*rating));
}

void live(const QByteArray &body)
{
    // An empty answer, a byte-order mark alone included, is a list of no channels.
    const Expected expected = expectedOf(withoutByteOrderMark(body).trimmed().isEmpty() ? QByteArray("[]") : body);
    const std::string shown = show(body); // made once: the checks run for every record
    try {
        const QList<Channel> channels = XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, body);
        check(expected.kind == Expected::List, "a live list that is not a JSON list loaded", shown);
        check(expected.beyondRange || channels.size() == expected.objects, "not one channel per object element", shown);
        for (const Channel &c : channels) {
            check(!c.groupTitle.isEmpty() && !c.streamUrl.isEmpty(), "an empty group or stream address", shown);
            if (c.catchup)
                check(c.catchup->mode == u"xc" && c.catchup->days >= 0 && c.catchup->days <= 365, "bad catch-up",
                      shown);
        }
    } catch (const XtreamLoginRejected &) {
        check(expected.kind != Expected::List, "a JSON list taken for a refused login", shown);
    } catch (const FormatError &e) {
        const bool notJson = e.message() == u"The live stream list is not valid JSON.";
        const bool notList = e.message() == u"The live stream list is not a JSON list.";
        check(notJson || notList, "an unexpected live list error", show(e.message()));
        check(expected.kind != Expected::List || (notJson && expected.beyondRange), "a JSON list refused", shown);
        check(!notJson || expected.kind == Expected::NotJson || expected.beyondRange, "JSON taken for not JSON", shown);
        check(!notList || expected.kind == Expected::NotList, "not a list taken for a list", shown);
    }
}

void media(MediaItemType type, const QByteArray &body)
{
    const Expected expected = expectedOf(body);
    const std::string shown = show(body); // made once: the checks run for every record
    // The categories answer is the same body: any text must do.
    try {
        const QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(account(), type, body, body);
        check(expected.kind == Expected::List, "a media list that is not a JSON list loaded", shown);
        check(expected.beyondRange || items.size() == expected.objects, "not one item per object element", shown);
        const QString prefix = mediaItemTypeName(type) + u'_';
        for (const MediaItem &item : items) {
            check(item.id == prefix + item.sourceId, "an item id is not type_sourceId", show(item.id));
            checkAddress(item.posterUrl, "a poster that is no web address");
            checkAddress(item.backdropUrl, "a backdrop that is no web address");
            checkRating(item.rating);
        }
    } catch (const XtreamLoginRejected &) {
        check(expected.kind != Expected::List, "a JSON list taken for a refused login", shown);
    } catch (const PlaylistLoadException &e) {
        check(e.message() == u"The provider returned an invalid catalog. Please try again.", "an unexpected media error",
              show(e.message()));
        check(expected.kind != Expected::List || expected.beyondRange, "a JSON list refused", shown);
    }
}

void details(MediaItemType type, const QByteArray &body)
{
    MediaItem item;
    item.id = mediaItemTypeName(type) + QStringLiteral("_7");
    item.sourceId = QStringLiteral("7");
    item.type = type;
    item.title = QStringLiteral("Title");
    item.category = QStringLiteral("Uncategorized");
    try {
        const MediaDetails result = parseXtreamDetails(account(), item, QString::fromUtf8(body));
        checkAddress(result.item.posterUrl, "a details poster that is no web address");
        checkAddress(result.item.backdropUrl, "a details backdrop that is no web address");
        checkRating(result.item.rating);
        // Episode artwork stays as the provider wrote it; the image loader takes only web addresses.
        playableEpisodeQueue(result.seasons);
    } catch (const XtreamLoginRejected &) {
        // The account object of a refused login.
    } catch (const FormatError &e) {
        check(e.message() == u"Invalid details JSON" || e.message() == u"Missing details object",
              "an unexpected details error", show(e.message()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    switch (data[0] % 6) {
    case 0:
        live(body);
        break;
    case 1:
        media(MediaItemType::movie, body);
        break;
    case 2:
        media(MediaItemType::series, body);
        break;
    case 3:
        details(MediaItemType::movie, body);
        break;
    case 4:
        details(MediaItemType::series, body);
        break;
    case 5:
        XtreamCatalogParser::accountExpiry(QString::fromUtf8(body));
        if (const auto reply = parseJsonValue(body))
            xtreamCategoryMap(*reply);
        break;
    }
    return 0;
}

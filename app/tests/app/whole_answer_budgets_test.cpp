// The answers read whole (an Xtream account's, a title's details, a channel's archive, the service's
// metadata and subtitle hits) have size budgets: one without end, or one whose head announces 5 GB,
// ends the request with the sentence that path gives any answer it cannot read, and what is stored
// stays.
#include "app_container_fixture.h"

#include "errors/user_facing_error_message.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"
#include "features/channels/application/catchup_providers.h"
#include "features/player/data/subtitle_repository.h"
#include "l10n/app_localizations.h"
#include "testing/xtream_stand_in.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <memory>

using kestro::testing::await;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

// The details, archive and metadata rows end with this text. The account and subtitle rows expect
// a plain empty result instead, so a failure there shows no error sentence.
const QString kUnreadable = QStringLiteral("The provider returned data the app could not read. Please refresh and try again.");

class WholeAnswerBudgets : public kestro::testing::AppContainerTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the lines below use the container. A skip or fatal
        // failure in it only returns from that call, so the flags have to be checked here before
        // going on.
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The archive fields make this a catch-up channel. The test asserts that before it builds
        // the archive key from it.
        xtream.reply("get_live_streams", ScriptedResponse::json(R"([{"stream_id":11,"num":1,"name":"Nova","category_id":"1",)"
                                                                R"("tv_archive":1,"tv_archive_duration":"3"}])"));
        xtream.reply("get_vod_streams", ScriptedResponse::json(
                                            R"([{"stream_id":10,"name":"Heat","container_extension":"mp4"}])"));
        xtream.reply("get_series", ScriptedResponse::json(R"([{"series_id":20,"name":"Night Shift"}])"));
        // The empty action name is the plain account request. Its exp_date is what lets the
        // account row show "expires" with the usual answer.
        xtream.reply("", ScriptedResponse::json(R"({"user_info":{"auth":1,"exp_date":"1900000000"}})"));
        xtream.reply("get_vod_info", ScriptedResponse::json(R"({"info":{"name":"Heat","plot":"A heist."},)"
                                                            R"("movie_data":{"stream_id":10,"container_extension":"mp4"}})"));
        xtream.reply("get_series_info", ScriptedResponse::json(
                                            R"({"info":{"name":"Night Shift"},"episodes":{"1":[{"id":"101","episode_num":1,)"
                                            R"("title":"Pilot","container_extension":"mp4"}]}})"));
        // Whole-number division drops the part of the hour already begun: 7250 / 3600 * 3600 gives
        // 7200. The programme then runs from 3600 to 7200, so it has already ended, which a
        // programme in an archive must have.
        const qint64 end = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;
        // Xtream panels send guide titles in base64, so "News" travels as "TmV3cw==". The one
        // listing here is the "1" that the archive row expects.
        xtream.reply("get_simple_data_table",
                     ScriptedResponse::json(QJsonDocument(QJsonObject{
                                                {"epg_listings",
                                                 QJsonArray{QJsonObject{{"start_timestamp", QString::number(end - 3600)},
                                                                        {"stop_timestamp", QString::number(end)},
                                                                        {"title", QString::fromLatin1(QByteArray("News").toBase64())},
                                                                        {"has_archive", 1}}}}})
                                                .toJson(QJsonDocument::Compact)));
        // A single hit, which the subtitle row counts as "1 hits".
        service.setSubtitles(QJsonArray{QJsonObject{{"url", "http://subs.example/a.srt"}, {"language", "en"}}});
        await(container->read(secureStoreProvider)->writeSecret(secure_store_keys::apiToken, service.issueToken()));

        // The login in the link and the two fields set next carry the same values. The profile has
        // to be saved and selected before the downloads below, which fill the catalogue for the
        // selected source.
        account = m3uProfile(QStringLiteral("x"), xtream.playlistLink(QStringLiteral("u"), QStringLiteral("p")));
        account.username = QStringLiteral("u");
        account.password = QStringLiteral("p");
        saveProfile(account);
        select(account.id);
        // The sections are downloaded one after the other, each awaited before the next. They put
        // one channel, one film and one series in place, the counts checked again at the end.
        for (HomeCatalogSection section : {HomeCatalogSection::liveTv, HomeCatalogSection::movies, HomeCatalogSection::series})
            await(container->read(catalogSyncControllerProvider)->downloadSection(section));
    }

    // What a path gives, as the user meets it: the sentence of its failure, or what it shows.
    template <typename T>
    QString outcomeOf(std::function<T()> run, std::function<QString(const T &)> shown)
    {
        // The request runs while the argument of shown is evaluated, so a failure of either one
        // lands in the catch and becomes text. Rows that throw and rows that return can then be
        // compared in the same way.
        try {
            return shown(run());
        } catch (const std::exception &error) {
            // English is named outright, so the result can be compared with kUnreadable whatever
            // the language of the machine.
            return userFacingErrorMessage(AppLocalizations::forLanguage(AppLanguage::en), error);
        }
    }
    template <typename P>
    auto fresh(const P &provider)
    {
        // Without this the provider could hand back the result of the usual answer, and the
        // oversized one would not be requested at all.
        container->invalidate(provider);
        return value(provider);
    }

    kestro::testing::XtreamStandIn xtream;
    // Kept from SetUp because the test needs the same profile for the expiry provider and for
    // reading the stored rows by id.
    SourceProfile account;
};

TEST_F(WholeAnswerBudgets, AnAnswerWithoutEndOrAnnouncingTooMuchEndsWithItsPathsSentenceAndKeepsWhatIsStored)
{
    // value(0) gives a default item when a list is empty, so a failed setup stops at the
    // assertions below and not with an index out of range.
    const MediaItem movie = value(movieCatalogProvider).value(0);
    const MediaItem series = value(seriesCatalogProvider).value(0);
    const Channel channel = value(availableChannelsProvider).value(0);
    ASSERT_EQ(movie.title, QStringLiteral("Heat"));
    ASSERT_EQ(series.title, QStringLiteral("Night Shift"));
    ASSERT_TRUE(channel.catchup);

    int lookups = 0;
    // Shared by the film and series rows, which differ in the item they pass and in the panel
    // action that answers it.
    const auto details = [&](const MediaItem &item) {
        return outcomeOf<std::optional<MediaDetails>>([&] { return fresh(mediaDetailsProvider(item)); },
                                                      [](const std::optional<MediaDetails> &d) {
                                                          return d ? d->item.title : QStringLiteral("no details");
                                                      });
    };
    // One row of the table. serve replaces the answer of the path, outcome runs the path and turns
    // what happens into text, and the loop compares that text with loaded or failed.
    struct Path {
        const char *name;
        std::function<void(const ScriptedResponse &)> serve;
        std::function<QString()> outcome;
        QString loaded; // what the path gives with its usual answer
        QString failed; // and with an answer past its budget
    };
    // The lambdas capture the locals of this test by reference, so the table must not outlive the
    // test body. In the account row an unreadable answer means the date is unknown, which is why
    // failed is "no date" there.
    const Path paths[] = {
        {"account", [&](const ScriptedResponse &r) { xtream.reply("", r); },
         [&] {
             return outcomeOf<std::optional<Instant>>([&] { return fresh(playlistExpiryProvider(account)); },
                                                      [](const std::optional<Instant> &at) {
                                                          return at ? QStringLiteral("expires") : QStringLiteral("no date");
                                                      });
         },
         QStringLiteral("expires"), QStringLiteral("no date")},
        {"movie details", [&](const ScriptedResponse &r) { xtream.reply("get_vod_info", r); }, [&] { return details(movie); },
         QStringLiteral("Heat"), kUnreadable},
        {"series details", [&](const ScriptedResponse &r) { xtream.reply("get_series_info", r); },
         [&] { return details(series); }, QStringLiteral("Night Shift"), kUnreadable},
        {"archive", [&](const ScriptedResponse &r) { xtream.reply("get_simple_data_table", r); },
         [&] {
             // The text is the number of programmes, so an archive that quietly came back empty
             // would read "0" and fail both comparisons.
             return outcomeOf<QList<EpgProgram>>([&] { return fresh(catchupProgrammesProvider(CatchupArchiveKey{channel})); },
                                                 [](const QList<EpgProgram> &list) { return QString::number(list.size()); });
         },
         QStringLiteral("1"), kUnreadable},
        {"metadata", [&](const ScriptedResponse &r) { service.force("GET", "/tmdb/enrichment", r, -1); },
         [&] {
             // Another title each time: an enrichment that loaded is remembered.
             MediaItem item = movie;
             // The loop asks three times, so the titles are "Heat1", "Heat2" and "Heat3".
             item.title += QString::number(++lookups);
             return outcomeOf<TmdbEnrichment>([&] { return fresh(tmdbEnrichmentProvider(item)); },
                                              [](const TmdbEnrichment &) { return QStringLiteral("enriched"); });
         },
         QStringLiteral("enriched"), kUnreadable},
        {"subtitles", [&](const ScriptedResponse &r) { service.force("GET", "/subtitles/search", r, -1); },
         [&] {
             // The search goes straight to the repository, so there is no provider result to
             // invalidate first.
             return outcomeOf<QList<RemoteSubtitle>>(
                 [&] { return await(container->read(subtitleRepositoryProvider)->search(QStringLiteral("tt01"))); },
                 [](const QList<RemoteSubtitle> &hits) { return QStringLiteral("%1 hits").arg(hits.size()); });
         },
         QStringLiteral("1 hits"), QStringLiteral("0 hits")},
    };

    // The generator is copied along with the response. The shared pointer keeps one counter for
    // those copies, and the atomic lets the test read it whichever thread produces the data.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    ScriptedResponse endless = ScriptedResponse::json({});
    // The first piece opens an array that is not closed later. Each further piece is 2000 objects
    // of 32 bytes, 64,000 bytes in all. The text stays a valid beginning of JSON, so a reader
    // meets no syntax error that would end the request early.
    endless.generate = [sent](qint64 at) {
        // Stores the offset at which the piece starts, so the counter trails what was produced by
        // at most one piece.
        sent->store(at);
        return at == 0 ? QByteArray("{\"info\":[") : QByteArray(R"({"name":"More","plot":"Again."},)").repeated(2000);
    };
    ScriptedResponse announced = endless;
    // The cast comes before the shift because 5 << 30 is 5,368,709,120, which does not fit in 32
    // bits. The body is the same endless one, but now its length is announced.
    announced.generatedLength = qint64(5) << 30;
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        // The usual answer goes first. Without it a path that fails for some other reason would
        // pass the checks below.
        EXPECT_EQ(path.outcome(), path.loaded);
        for (const ScriptedResponse &hostile : {endless, announced}) {
            path.serve(hostile);
            // Zeroed before each request, so the figure checked below belongs to this answer and
            // not to the one before.
            sent->store(0);
            EXPECT_EQ(path.outcome(), path.failed);
            // The request ended at the budget: what went out is within the largest budget (32 MiB)
            // and the buffers of one connection.
            EXPECT_LT(sent->load(), qint64(48) << 20);
        }
        // Forced service answers would otherwise stay for the next row. The panel answers are not
        // put back, as each later panel row sets and reads an action of its own.
        service.clearForced();
    }

    // The providers are read without fresh, so this is what the screens would still show after the
    // failures.
    EXPECT_EQ(value(movieCatalogProvider).size(), 1);
    EXPECT_EQ(value(seriesCatalogProvider).size(), 1);
    EXPECT_EQ(value(availableChannelsProvider).size(), 1);
    // Reads the database itself, since a provider that still holds its list would hide rows that
    // had been deleted.
    EXPECT_EQ(await(store()->loadCachedMedia(account.id, MediaItemType::movie)).size(), 1);
    EXPECT_EQ(await(store()->loadCachedChannels(account.id)).size(), 1);
    EXPECT_TRUE(await(container->read(secureStoreProvider)->readSecret(secure_store_keys::apiToken)));
}

} // namespace
} // namespace kestro

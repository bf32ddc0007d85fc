/*
 * Pins down how playlist text becomes channels and library items. The parser pairs an info line
 * with the address line after it, takes name, group, logo, id and catch-up settings from the
 * attributes, and fills gaps from the header. One scan serves both results: parse keeps each entry
 * that has an address, while parseMedia keeps those classified as the wanted kind. Most tests are
 * tables of input and expected fields. The rest hold down the ids, the sharing of catch-up
 * settings, memory use and the length limits.
 */
#include "features/playlists/data/m3u_parser.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>

using namespace kestro;

namespace {

// Makes a fresh parser for each call, so no result can depend on a text parsed before it.
QList<Channel> parse(const QString &text)
{
    return M3uParser().parse(text);
}

} // namespace

TEST(M3uParser, BuildsChannelsWithStableIdsAndPositions)
{
    const QList<Channel> channels = parse(QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"bbc1\" tvg-logo=\"http://l/bbc.png\" group-title=\"News\",BBC One\n"
        "rtp://239.0.0.1:5000\n"
        "#EXTINF:-1 group-title=\"Movies\",Heat (1995)\n"
        "rtp://239.0.0.1:5001\n"));
    ASSERT_EQ(channels.size(), 2);
    const Channel &bbc = channels[0];
    // An id is "m3u_" followed by eight hex digits, twelve characters in all. The literal value is
    // the point of the check: a change to what is hashed, or how, fails here.
    EXPECT_EQ(bbc.id, QStringLiteral("m3u_460f20a8"));
    EXPECT_EQ(bbc.originalId, QStringLiteral("bbc1"));
    EXPECT_EQ(bbc.normalizedId, QStringLiteral("bbc1"));
    EXPECT_EQ(bbc.name, QStringLiteral("BBC One"));
    EXPECT_EQ(bbc.groupTitle, QStringLiteral("News"));
    EXPECT_EQ(bbc.streamUrl, QStringLiteral("rtp://239.0.0.1:5000"));
    EXPECT_EQ(bbc.logoUrl, QStringLiteral("http://l/bbc.png"));
    // Positions count from one, not from zero.
    EXPECT_EQ(bbc.sortOrder, 1);
    EXPECT_FALSE(bbc.catchup.has_value());
    // Without tvg-id the name is the provider's id.
    EXPECT_EQ(channels[1].originalId, QStringLiteral("Heat (1995)"));
    // The id in small letters, with each run of other characters turned into one hyphen and none
    // left at the ends: the blank and bracket after "Heat" become "-", and the closing bracket
    // goes.
    EXPECT_EQ(channels[1].normalizedId, QStringLiteral("heat-1995"));
    EXPECT_EQ(channels[1].sortOrder, 2);

    // This text has no #EXTM3U line; entries are read without one.
    const QList<MediaItem> movies = M3uParser().parseMedia(
        QStringLiteral("#EXTINF:-1 group-title=\"Movies\",Heat (1995)\nrtp://239.0.0.1:5001\n"), MediaItemType::movie);
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].id, QStringLiteral("m3u_movie_384cffda"));
    EXPECT_EQ(movies[0].sourceId, QStringLiteral("Heat (1995)"));
    EXPECT_EQ(movies[0].title, QStringLiteral("Heat (1995)"));
    EXPECT_EQ(movies[0].category, QStringLiteral("Movies"));
    EXPECT_EQ(movies[0].playbackUrl, QStringLiteral("rtp://239.0.0.1:5001"));
    // Taken from the title, as no attribute here gives a year.
    EXPECT_EQ(movies[0].year, QStringLiteral("1995"));
    EXPECT_FALSE(movies[0].posterUrl.has_value());

    // Duplicates stay; the first keeps the stable id, each later one is numbered after it, so a
    // catalogue can hold them all.
    const QString thrice = QStringLiteral("#EXTINF:-1 group-title=\"Movies\",A\nhttp://a.mkv\n#EXTINF:-1,B\nhttp://b\n"
                                          "#EXTINF:-1 group-title=\"Movies\",A\nhttp://a.mkv\n"
                                          "#EXTINF:-1 group-title=\"Movies\",A\nhttp://a.mkv\n");
    const QList<Channel> dup = parse(thrice);
    ASSERT_EQ(dup.size(), 4);
    // The first copy has the same id as the entry parsed alone. Adding a duplicate further down a
    // list therefore does not change the id of the one already there.
    EXPECT_EQ(dup[0].id, parse(QStringLiteral("#EXTINF:-1 group-title=\"Movies\",A\nhttp://a.mkv\n")).value(0).id);
    EXPECT_EQ(dup[2].id, dup[0].id + QStringLiteral("_2"));
    EXPECT_EQ(dup[3].id, dup[0].id + QStringLiteral("_3"));
    // Twelve characters means no suffix: B sits between the copies but has an id of its own, so
    // the numbering counts copies and not positions.
    EXPECT_EQ(dup[1].id.size(), 12);
    const QList<MediaItem> dupMovies = M3uParser().parseMedia(thrice, MediaItemType::movie);
    // B is neither in a film group nor has a film file's address, so it is left out and the three
    // copies of A remain, numbered as in the channel list.
    ASSERT_EQ(dupMovies.size(), 3);
    EXPECT_EQ(dupMovies[1].id, dupMovies[0].id + QStringLiteral("_2"));
    EXPECT_EQ(dupMovies[2].id, dupMovies[0].id + QStringLiteral("_3"));
}

TEST(M3uParser, ReadsNameGroupLogoAndIdFromTheInfoLine)
{
    // The rows also fix which spellings count. Group and logo are read with or without quotes, but
    // an unquoted tvg-id is not taken. Attribute names must be in small letters. An empty tvg-id
    // is passed over in favour of a later filled one. tvg-name is not used as the name.
    struct Case {
        const char *info;
        // The id equals the name unless a usable tvg-id is given, and both fall back to "Unnamed
        // Entry" when there is no text after the comma, or no comma outside quotes.
        const char *name, *providerId, *group;
        std::optional<QString> logo;
    } cases[] = {
        {"#EXTINF:-1", "Unnamed Entry", "Unnamed Entry", "Uncategorized", std::nullopt},
        // The name starts after the first comma outside quoted values: names and values may hold commas.
        {"#EXTINF:-1 tvg-name=\"a,b\",Last, Word ", "Last, Word", "Last, Word", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 tvg-id=\"m1\" group-title=\"Movies, Westerns\",The Good, the Bad and the Ugly (1966)",
         "The Good, the Bad and the Ugly (1966)", "m1", "Movies, Westerns", std::nullopt},
        {"#EXTINF:-1,\"Quoted, title\", part 2", "\"Quoted, title\", part 2", "\"Quoted, title\", part 2", "Uncategorized",
         std::nullopt},
        {"#EXTINF:-1 tvg-name=\"open,Broken, quote", "Broken, quote", "Broken, quote", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 a=\"x\" b=\"y, z\" c=\"w\",Name, 2", "Name, 2", "Name, 2", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 tvg-name=\"only,inside\"", "Unnamed Entry", "Unnamed Entry", "Uncategorized", std::nullopt},
        {"#EXTINF:-1,", "Unnamed Entry", "Unnamed Entry", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 group-title=Sport tvg-logo=http://l/x.png,Foot", "Foot", "Foot", "Sport", QStringLiteral("http://l/x.png")},
        {"#EXTINF:-1 tvg-id=plain,Unquoted id", "Unquoted id", "Unquoted id", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 tvg-id=\"\" tvg-id=\"second\",X", "X", "second", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 Group-Title=\"News\",Case", "Case", "Case", "Uncategorized", std::nullopt},
        // Empty quotes are an absent value: no group named "" and no logo "".
        {"#EXTINF:-1 group-title=\"\" tvg-logo=\"\",Empty", "Empty", "Empty", "Uncategorized", std::nullopt},
        {"#EXTINF:-1 tvg-logo=\"http://l/a b.png\" group-title=\"My News\",Spaces", "Spaces", "Spaces", "My News",
         QStringLiteral("http://l/a b.png")},
    };
    // A quote that is not closed does not hide the commas after it, so the "open,Broken, quote"
    // row still yields a name. Quotes after the separating comma are plain text and stay in the
    // name.
    for (const auto &c : cases) {
        // The address has no film ending, which does not matter here, as parse keeps entries of
        // each kind.
        const QList<Channel> channels = parse(QString::fromUtf8(c.info) + QStringLiteral("\nhttp://s/1\n"));
        ASSERT_EQ(channels.size(), 1) << c.info;
        EXPECT_EQ(channels[0].name, QString::fromUtf8(c.name)) << c.info;
        EXPECT_EQ(channels[0].originalId, QString::fromUtf8(c.providerId)) << c.info;
        EXPECT_EQ(channels[0].groupTitle, QString::fromUtf8(c.group)) << c.info;
        EXPECT_EQ(channels[0].logoUrl, c.logo) << c.info;
    }
}

TEST(M3uParser, ScansLinesAndSkipsWhatItDoesNotUnderstand)
{
    // A byte-order mark (also one not at the start), CR LF and LF endings, garbage and option lines.
    const QString text = QStringLiteral(
        "#EXTM3U\r\n"
        "http://orphan/address\n"
        "#EXTGRP:Before\n"
        "#EXTINF:-1 group-title=\"Quoted\",\uFEFFOne\r\n"
        "#EXTVLCOPT:http-user-agent=x\n"
        "#EXTGRP:  Override  \n"
        "\n"
        "   http://s/1   \r\n"
        "garbage between entries\n"
        "#EXTGRP:Dropped\n"
        "#EXTINF:-1 group-title=\"Two\",Two\n"
        "http://s/2");
    const QList<Channel> channels = parse(text);
    // The orphan address yields nothing, since no info line is waiting for it. The option line and
    // the blank line do not end the first entry, and the last address counts although no line
    // ending follows it.
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].name, QStringLiteral("One"));
    // A group line between the info line and the address replaces the quoted group and is trimmed.
    EXPECT_EQ(channels[0].groupTitle, QStringLiteral("Override"));
    EXPECT_EQ(channels[0].streamUrl, QStringLiteral("http://s/1"));
    // The "Dropped" group line came before this entry's info line, so it belongs to no entry and
    // does not carry over.
    EXPECT_EQ(channels[1].groupTitle, QStringLiteral("Two"));
    EXPECT_EQ(channels[1].streamUrl, QStringLiteral("http://s/2"));

    // Only the first U+FEFF goes.
    const QList<Channel> bom = parse(QStringLiteral("\uFEFF#EXTINF:-1,\uFEFFName\nhttp://s/1\n"));
    ASSERT_EQ(bom.size(), 1);
    // The mark at the very start is the one removed, so the one before the name stays. In the text
    // above, the only mark stood before "One" and was removed from there.
    EXPECT_EQ(bom[0].name, QStringLiteral("\uFEFFName"));

    EXPECT_TRUE(parse(QString()).isEmpty());
    EXPECT_TRUE(parse(QStringLiteral("#EXTM3U")).isEmpty());
    EXPECT_TRUE(parse(QStringLiteral("<html>not a playlist</html>")).isEmpty());
    // An info line without an address makes no entry, and the header after it is not mistaken for
    // an address.
    EXPECT_TRUE(parse(QStringLiteral("#EXTINF:-1,Never addressed\n#EXTM3U\n")).isEmpty());
}

TEST(M3uParser, CatchupFromTheEntryOrTheHeader)
{
    // Entry settings are laid over the header's one by one: in the second row mode and source come
    // from the entry, while the three days come from the header. The mode is stored in small
    // letters, so "Default" becomes "default".
    struct Case {
        const char *header;
        const char *attributes;
        // Without a mode, timeshift or tvg-rec gives "shift" with its number as the days. Days are
        // held between 0 and 365, so 900 becomes 365 and -4 becomes 0, and numbers too long for an
        // integer end at the limit on their side. Unreadable days count as 0 and do not fall back
        // to timeshift. An unreadable correction is 0 too. "none" and "disabled" switch catch-up
        // off, even beside a timeshift.
        std::optional<CatchupConfig> expected;
    } cases[] = {
        {"#EXTM3U catchup=\"append\" catchup-days=\"3\"", "", CatchupConfig(QStringLiteral("append"), 3, std::nullopt, 0)},
        {"#EXTM3U catchup=\"append\" catchup-days=\"3\"", "catchup=\"Default\" catchup-source=\"http://a/{utc}\"",
         CatchupConfig(QStringLiteral("default"), 3, QStringLiteral("http://a/{utc}"), 0)},
        {"#EXTM3U", "timeshift=\"2\"", CatchupConfig(QStringLiteral("shift"), 2, std::nullopt, 0)},
        {"#EXTM3U", "tvg-rec=4", CatchupConfig(QStringLiteral("shift"), 4, std::nullopt, 0)},
        {"#EXTM3U", "catchup=\"none\" timeshift=\"2\"", std::nullopt},
        {"#EXTM3U", "catchup=\"disabled\"", std::nullopt},
        {"#EXTM3U", "catchup=\"\"", std::nullopt},
        {"#EXTM3U", "catchup=\"shift\" catchup-days=\"900\"", CatchupConfig(QStringLiteral("shift"), 365, std::nullopt, 0)},
        {"#EXTM3U", "catchup=\"shift\" catchup-days=\"-4\"", CatchupConfig(QStringLiteral("shift"), 0, std::nullopt, 0)},
        {"#EXTM3U", "catchup=\"shift\" catchup-days=\"99999999999999999999\"", CatchupConfig(QStringLiteral("shift"), 365, std::nullopt, 0)},
        {"#EXTM3U", "catchup=\"shift\" catchup-days=\"-99999999999999999999\"", CatchupConfig(QStringLiteral("shift"), 0, std::nullopt, 0)},
        {"#EXTM3U", "catchup=\"shift\" catchup-days=\"x\" timeshift=\"5\"", CatchupConfig(QStringLiteral("shift"), 0, std::nullopt, 0)},
        {"#EXTM3U", "catchup=flussonic catchup-days=7 catchup-correction=\"-1.5\"",
         CatchupConfig(QStringLiteral("flussonic"), 7, std::nullopt, -1.5)},
        {"#EXTM3U", "catchup=\"xc\" catchup-days=\"2\" catchup-correction=\"soon\"", CatchupConfig(QStringLiteral("xc"), 2, std::nullopt, 0)},
        {"#EXTM3U", "", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.header) + QStringLiteral("\n#EXTINF:-1 ") + QString::fromUtf8(c.attributes)
            + QStringLiteral(",Ch\nhttp://s/1\n");
        const QList<Channel> channels = parse(text);
        ASSERT_EQ(channels.size(), 1) << text.toStdString();
        const auto &got = channels[0].catchup;
        // Has to stop the test on a mismatch: the checks below read the expected value, which is
        // there only if both sides agree.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << text.toStdString();
        if (!got)
            continue;
        EXPECT_EQ(got->mode, c.expected->mode) << text.toStdString();
        EXPECT_EQ(got->days, c.expected->days) << text.toStdString();
        EXPECT_EQ(got->source, c.expected->source) << text.toStdString();
        EXPECT_EQ(got->correction, c.expected->correction) << text.toStdString();
    }

    // A later header replaces the earlier one for the entries after it.
    const QList<Channel> two = parse(QStringLiteral("#EXTM3U catchup=\"shift\" catchup-days=\"1\"\n#EXTINF:-1,A\nhttp://a\n"
                                                    "#EXTM3U\n#EXTINF:-1,B\nhttp://b\n"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[0].catchup.has_value());
    // The second header is bare, and B gets nothing from the first one: a header replaces the
    // defaults as a whole and does not add to them.
    EXPECT_FALSE(two[1].catchup.has_value());
}

TEST(M3uParser, ClassifiesMoviesAndSeries)
{
    using Kind = M3uParser::Kind;
    // The series signs are tried before the film signs, so an .mp4 in a "Series | Drama" group is
    // a series. The episode mark may be in small letters and may hold a blank, also a non-breaking
    // one, but it must not start inside a word, which rules out "Classics01E02".
    struct Case {
        const char *name, *group, *address;
        // A film ending counts only at the end of the address's path, in either case and with a
        // query cut off: heat.mkv?token=1 is a film, heat.mkv/live is not.
        Kind kind;
    } cases[] = {
        {"Show S01E02", "Shows", "http://s/1", Kind::series},
        {"Show s1 e2", "Shows", "http://s/1", Kind::series},
        {"Show S01\u00a0E02", "Shows", "http://s/1", Kind::series},
        {"Classics01E02", "Shows", "http://s/1", Kind::channelOnly},
        {"Anything", "Series | Drama", "http://s/ep.mp4", Kind::series},
        {"Season finale", "x", "http://s/1", Kind::series},
        {"Heat", "Cinema", "http://s/1", Kind::movie},
        {"Heat", "VOD", "http://s/1", Kind::movie},
        {"Heat", "x", "http://s/heat.mkv?token=1", Kind::movie},
        {"Heat", "x", "http://s/heat.MP4", Kind::movie},
        {"Heat", "x", "http://s/heat.mkv/live", Kind::channelOnly},
        {"BBC One", "News", "http://s/bbc.m3u8", Kind::channelOnly},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M3uParser::classify(QString::fromUtf8(c.name), QString::fromUtf8(c.group), QString::fromUtf8(c.address)), c.kind)
            << c.name << " / " << c.group << " / " << c.address;

    // One entry of each kind. The episode's address ends in .mp4 and would pass for a film if its
    // group and name did not come first.
    const QString text = QStringLiteral(
        "#EXTINF:-1 group-title=\"Series\",Show 2020 S01E01\nhttp://s/ep1.mp4\n"
        "#EXTINF:-1 tvg-logo=\"http://p/1.jpg\",Film 12019 one\nhttp://s/film.mkv\n"
        "#EXTINF:-1,News\nhttp://s/live\n");
    const QList<MediaItem> series = M3uParser().parseMedia(text, MediaItemType::series);
    ASSERT_EQ(series.size(), 1);
    EXPECT_TRUE(series[0].id.startsWith(QStringLiteral("m3u_series_")));
    EXPECT_EQ(series[0].type, MediaItemType::series);
    EXPECT_EQ(series[0].year, QStringLiteral("2020"));
    const QList<MediaItem> movies = M3uParser().parseMedia(text, MediaItemType::movie);
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].posterUrl, QStringLiteral("http://p/1.jpg"));
    EXPECT_FALSE(movies[0].year.has_value()); // 12019 is no year
    // Classification filters only the library lists; the channel list keeps all three entries,
    // film and episode included.
    EXPECT_EQ(M3uParser().parse(text).size(), 3);
}

TEST(M3uParser, IdsHashTheNormalisedNameAndGroupWhateverTheirCharacters)
{
    // Names and groups outside ASCII (a Kelvin sign folds to "k", an accented capital to a small
    // letter), runs of separators and a group from #EXTGRP: the ids stay those of earlier versions.
    const QList<Channel> channels = parse(QString::fromUtf8(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"  Ça--Va \" group-title=\"Ünï | 4\u212A\",\u212Aelvin  ÉTÉ ++ TV\n"
        "http://h/1.ts\n"
        "#EXTINF:-1,--\n"
        "#EXTGRP:  Grp  ##  \n"
        "http://h/2.ts\n"
        "#EXTINF:-1 group-title=\"\",\n"
        "http://h/3.ts\n"));
    // Each id is paired with its normalised form, so one comparison shows both and a failure
    // prints the whole list.
    QStringList ids;
    for (const Channel &channel : channels)
        ids << channel.id + u' ' + channel.normalizedId;
    // "  Ça--Va " becomes "a-va": the accented letter counts as a separator and the hyphen it
    // leaves at the front is cut. The name "--" normalises to nothing, hence the blank at the end
    // of the second text. The third entry has no name and takes "Unnamed Entry".
    EXPECT_EQ(ids, (QStringList{"m3u_95ed9cb2 a-va", "m3u_45556a98 ", "m3u_58ea54fc unnamed-entry"}));
    const QList<MediaItem> series = M3uParser().parseMedia(
        QString::fromUtf8("#EXTINF:-1 tvg-id=\"\u212A.S\" group-title=\"Séries\",Show S01E02\nhttp://h/s.mkv\n"),
        MediaItemType::series);
    ASSERT_EQ(series.size(), 1);
    // The episode's id carries its own prefix, so the same entry has different ids as a channel
    // and as a library item.
    EXPECT_EQ(series[0].id, QStringLiteral("m3u_series_c9032744"));
}

TEST(M3uParser, EntriesOfGroupsThatTakeTurnsKeepTheirOwnGroupAndId)
{
    // Groups of one length and the same first and last characters, taking turns, with a third group
    // between them: each entry has its own group's text, and the id it has when parsed alone.
    const QStringList groups{"Group A1", "Group B1", "Group A1", "Other", "Group B1", "Group A1"};
    // Name, tvg-id and address are the same throughout, so only the group can make the ids differ.
    QString text = QStringLiteral("#EXTM3U\n");
    for (const QString &group : groups)
        text += QStringLiteral("#EXTINF:-1 tvg-id=\"same\" group-title=\"%1\",Same\nhttp://h/same.ts\n").arg(group);
    const QList<Channel> channels = parse(text);
    ASSERT_EQ(channels.size(), groups.size());
    // Group A1 stands at 0, 2 and 5, so its later entries end in _2 and _3; Group B1 at 1 and 4
    // has one suffixed entry. Twelve characters is the length of the id before such a suffix.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(channels[i].groupTitle, groups[i]) << i;
        const QList<Channel> alone = parse(
            QStringLiteral("#EXTINF:-1 tvg-id=\"same\" group-title=\"%1\",Same\nhttp://h/same.ts\n").arg(groups[i]));
        // A repeated entry is numbered after its first one: compare the stable part of the id.
        EXPECT_EQ(channels[i].id.left(12), alone[0].id) << i;
    }
    // Guards the loop above, which would also pass if the group played no part in the id and all
    // six entries hashed alike.
    EXPECT_NE(channels[0].id.left(12), channels[1].id.left(12));
}

TEST(M3uParser, ChannelsWithTheSameCatchupShareItAndKeepTheirTextsTheirOwn)
{
    // A and B take the header's settings unchanged, while C and D bring the same mode and source
    // of their own and differ only in the correction.
    QList<Channel> channels = parse(QStringLiteral(
        "#EXTM3U catchup=\"shift\" catchup-days=\"3\"\n"
        "#EXTINF:-1 tvg-id=\"a.tv\" tvg-logo=\"http://l/a.png\" group-title=\"G\",A\nhttp://s/a\n"
        "#EXTINF:-1 group-title=\"G\",B\nhttp://s/b\n"
        "#EXTINF:-1 catchup=\"default\" catchup-source=\"http://c/{utc}\",C\nhttp://s/c\n"
        "#EXTINF:-1 catchup=\"default\" catchup-source=\"http://c/{utc}\" catchup-correction=\"-0\",D\nhttp://s/d\n"));
    ASSERT_EQ(channels.size(), 4);
    ASSERT_TRUE(channels[0].catchup && channels[1].catchup && channels[2].catchup && channels[3].catchup);
    // Compares addresses, not values: channels with equal settings point to one object. Changing
    // it through one channel would reach the others, so the shared settings have to be treated as
    // fixed.
    EXPECT_EQ(&*channels[0].catchup, &*channels[1].catchup);
    EXPECT_NE(&*channels[1].catchup, &*channels[2].catchup);
    EXPECT_EQ(channels[2].catchup->source, QStringLiteral("http://c/{utc}"));
    EXPECT_EQ(channels[1].catchup->mode, QStringLiteral("shift"));
    // A correction of minus zero is not the same setting as none.
    EXPECT_NE(&*channels[2].catchup, &*channels[3].catchup);
    // Zero and minus zero compare equal, so only the sign bit tells them apart. Matching settings
    // for sharing with a plain comparison would merge C and D and lose the sign.
    EXPECT_TRUE(std::signbit(channels[3].catchup->correction));

    // Changing one text of a channel leaves its others and the other channels as they were.
    Channel &a = channels[0];
    // The three edits each change a text in a different way: one grows it, one swaps a character
    // in place and one shortens it. If the texts shared storage, a neighbouring field or channel
    // would change with them.
    a.name += QStringLiteral(" HD");
    a.originalId.replace(0, 1, u'z');
    a.streamUrl.chop(1);
    EXPECT_EQ(a.name, QStringLiteral("A HD"));
    EXPECT_EQ(a.originalId, QStringLiteral("z.tv"));
    // Stays at the value made from "a.tv", although the id now reads "z.tv": the normalised form
    // is stored at parsing and not worked out again.
    EXPECT_EQ(a.normalizedId, QStringLiteral("a-tv"));
    EXPECT_EQ(a.streamUrl, QStringLiteral("http://s/"));
    EXPECT_EQ(a.logoUrl, QStringLiteral("http://l/a.png"));
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("m3u_")));
    EXPECT_EQ(a.id.size(), 12);
    EXPECT_EQ(channels[1].name, QStringLiteral("B"));
    // B has no tvg-id, so its name also serves as its id. It is checked because it would be the
    // first to show an edit spilling over from A.
    EXPECT_EQ(channels[1].originalId, QStringLiteral("B"));
    EXPECT_EQ(channels[1].normalizedId, QStringLiteral("b"));
}

// Info lines with many '=' signs (logo addresses with queries) once lost a buffer per entry.
TEST(M3uParser, LongAttributeLinesLeaveNoMemoryBehind)
{
    // The whole text is built before the first measurement, so its own memory does not count as
    // growth.
    QString text = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 500; ++i) {
        text += QStringLiteral(R"(#EXTINF:-1 tvg-id="c%1" tvg-logo="http://img/l.png?a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9&j=10&k=11&l=12&m=13&n=14&o=15&p=16&q=17&r=18&s=19&t=20&u=21&v=22&w=23&x=24&y=25&z=26" group-title="G",Channel %1)")
                    .arg(i);
        text += QStringLiteral("\nhttp://s/%1.ts\n").arg(i);
    }
    const M3uParser parser;
    ASSERT_EQ(parser.parse(text).size(), 500); // warms up the caches of the patterns and the allocator
    // Counts the bytes in use in the allocator's main heap, a glibc figure. It covers the whole
    // process, which is why the test looks at growth over many rounds and not at a single parse.
    const size_t before = mallinfo2().uordblks;
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(parser.parse(text).size(), 500);
        // No entry is a film, so nothing is returned, but all 500 info lines are still scanned.
        // With the parse above this makes two passes per round, twenty in all.
        EXPECT_EQ(parser.parseMedia(text, MediaItemType::movie).size(), 0);
    }
    // A lost buffer per entry and parse would be 384 bytes x 500 entries x 20 parses: about 3.8 MB.
    const auto grown = qint64(mallinfo2().uordblks) - qint64(before);
    // The limit is 262,144 bytes, less than a tenth of what the leak would add. That leaves room
    // for small shifts in the allocator without hiding a loss per entry.
    EXPECT_LT(grown, 256 * 1024);
}

TEST(M3uParser, HugeValuesAreCutOrLeftOutSoNoEntryStoresThemWhole)
{
    const QString huge(1 << 20, u'a'); // a million characters: far beyond every cap
    // The prefix is nine characters long, so the address comes to exactly 8192, the longest one
    // kept.
    const QString longAddress = QStringLiteral("http://s/") + QString(8192 - 9, u'p');
    // A cut that would fall between the halves of a character outside the BMP keeps it out whole.
    const QString emoji = QString(1023, u'e') + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    const QString text = QStringLiteral("#EXTM3U catchup=\"append\" catchup-days=\"2\" catchup-source=\"?") + huge
        + QStringLiteral("\"\n")
        // Every attribute and the name of the first entry are huge.
        + QStringLiteral("#EXTINF:-1 tvg-id=\"") + huge + QStringLiteral("\" tvg-logo=\"http://l/") + huge
        + QStringLiteral("\" group-title=\"") + huge + QStringLiteral("\",") + huge + QStringLiteral("\nhttp://s/1\n")
        // The longest address kept, and a name cut inside a pair.
        + QStringLiteral("#EXTINF:-1 tvg-logo=\"") + longAddress + QStringLiteral("\",") + emoji + u'\n'
        + longAddress + u'\n'
        // An address beyond it is no channel.
        + QStringLiteral("#EXTINF:-1,Gone\n") + longAddress + u'x' + u'\n'
        + QStringLiteral("#EXTINF:-1 catchup=\"") + huge + QStringLiteral("\",Mode\nhttp://s/3\n");

    const QList<Channel> channels = M3uParser().parse(text);
    // Four info lines go in. "Gone" has an address of 8193 characters, one too many, and drops out
    // without disturbing the entry after it.
    ASSERT_EQ(channels.size(), 3);
    const Channel &first = channels[0];
    // Texts are cut to 1024 characters and kept, since a shortened name still serves. Addresses
    // over their limit are left out whole.
    EXPECT_EQ(first.name, QString(1024, u'a'));
    EXPECT_EQ(first.originalId, QString(1024, u'a'));
    // Equal to the cut id, so the normalised form does not grow past the limit either.
    EXPECT_EQ(first.normalizedId, QString(1024, u'a'));
    EXPECT_EQ(first.groupTitle, QString(1024, u'a'));
    EXPECT_FALSE(first.logoUrl.has_value()) << "a cut address would be a wrong one";
    ASSERT_TRUE(first.catchup.has_value());
    EXPECT_EQ(first.catchup->mode, QStringLiteral("append"));
    // The header's source is over the limit and is left out alone; the mode from the same header
    // still applies to the entry.
    EXPECT_FALSE(first.catchup->source.has_value());

    // The emoji takes two UTF-16 units, the 1024th and 1025th. A cut at 1024 would keep half of
    // it, so the name ends one unit earlier, at 1023.
    EXPECT_EQ(channels[1].name, QString(1023, u'e'));
    EXPECT_EQ(channels[1].logoUrl, longAddress);
    EXPECT_EQ(channels[1].streamUrl, longAddress);
    EXPECT_EQ(channels[2].name, QStringLiteral("Mode"));
    ASSERT_TRUE(channels[2].catchup.has_value());
    // An overlong mode is cut like a name and not refused, so the entry still has catch-up
    // settings.
    EXPECT_EQ(channels[2].catchup->mode, QString(1024, u'a'));
    // Third although its info line is the fourth: positions count the entries kept, so a dropped
    // one leaves no gap.
    EXPECT_EQ(channels[2].sortOrder, 3);

    // The library's entries are read by the same scan.
    const QString movies = QStringLiteral("#EXTINF:-1 group-title=\"Movies\" tvg-logo=\"http://l/") + huge
        + QStringLiteral("\",") + huge + QStringLiteral("\nhttp://s/film.mp4\n");
    // The overlong texts do not keep the entry from being classified: it is still found as a film.
    const QList<MediaItem> items = M3uParser().parseMedia(movies, MediaItemType::movie);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, QString(1024, u'a'));
    // The poster follows the same rule as the channel logo: too long means none.
    EXPECT_FALSE(items[0].posterUrl.has_value());
}

// The guide body chain below the network: XMLTV times, strict UTF-8, gzip detection and the
// streaming XMLTV reader with its limits.
#include "features/epg/data/guide_body_pipeline.h"
#include "features/epg/data/guide_decompressor.h"
#include "features/epg/data/utf8_stream_validator.h"
#include "features/epg/data/xmltv_date.h"
#include "features/epg/data/xmltv_reader.h"
#include "ports/errors.h"
#include "testing/xmltv_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

using testing::gzipBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each stage of the guide body chain is tested alone and then joined up in GuideBodyPipeline.
// Validator, decompressor, reader and pipeline share one calling order: feed the bytes in pieces,
// then finish once, because only finish can tell that the input stopped too early. The helpers
// below do that cutting and finishing, and RecordingSink keeps what the reader reports so that
// tests can compare it. Many tests repeat one input at several piece sizes, since the result must
// not depend on where the bytes were split. Refused bodies surface as FormatError, while the date
// parser answers nullopt and the validator false.
constexpr std::int64_t kNoon = 1704110400000; // 2024-01-01 12:00:00 UTC

TEST(XmltvDate, ReadsTimesAndOffsets)
{
    // An empty millis means the text must be refused as a whole; there is no partly read date.
    struct Case {
        const char *text;
        std::optional<std::int64_t> millis;
    };
    // The offset is taken off the local time: noon at +0100 is 11:00 UTC, one hour before kNoon,
    // while -0230 adds two and a half hours, 9000000 ms. Hour 13 at -0100 is 14:00 UTC, hence
    // kNoon plus two hours. The space before the zone is optional and spaces after it are ignored.
    const Case cases[] = {
        {"20240101120000 +0100", kNoon - 3600000},
        {"20240101120000", kNoon},
        {"20240101120000 -0230", kNoon + 9000000},
        {"20240101120000+0000", kNoon},
        {"20240101120000 +0100  ", kNoon - 3600000},
        // Trailing parts left out are zero; the zone still applies.
        {"202401011200 +0100", kNoon - 3600000},
        {"2024010112", kNoon},
        {"2024010113-0100", kNoon + 2 * 3600000},
        {"20240101", kNoon - 12 * 3600000},
        {"2024010112000", std::nullopt}, // half a part
        {"2024010", std::nullopt},       // no whole date
        {"20240101 1200", std::nullopt}, // digits that are no zone
        {"2024010112ab00 +0000", std::nullopt},
        {"20240101120000 GMT", kNoon},
        {"20231231240000", kNoon - 12 * 3600000}, // hour 24 rolls over into the next day
    };
    // The text is added to the message because a failed comparison alone would not tell which row
    // broke.
    for (const Case &c : cases)
        EXPECT_EQ(xmltvDateMillis(c.text), c.millis) << c.text;
}

TEST(Utf8StreamValidator, AcceptsOnlyStrictUtf8EvenWhenSplit)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The bad rows fail in different ways: some hold bytes that can never be valid, while the last
    // is a correct beginning that lacks its second byte. The first row is long enough to cover a
    // run of more than eight ASCII bytes in one feed.
    const Case cases[] = {
        {"plain ascii text that is longer than eight bytes", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA", true},
        {"\xEF\xBB\xBF<tv/>", true},
        {"\xC0\x80", false},         // overlong NUL
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"abc\xFF", false},
        {"\x80", false},
        {"caf\xC3", false}, // cut at the end
    };
    for (const Case &c : cases) {
        // Whole, and split after every byte: the answer is the same.
        Utf8StreamValidator whole;
        // Both answers count. A sequence cut at the end may pass feed, as more bytes could still
        // come, so finish has to refuse it. The && also keeps finish from being called once feed
        // has failed.
        EXPECT_EQ(whole.feed(c.bytes.data(), c.bytes.size()) && whole.finish(), c.valid) << c.bytes;
        Utf8StreamValidator split;
        bool ok = true;
        // One validator sees the bytes one at a time, so it must carry a half-read character from
        // call to call. After the first refusal ok stays false and feed is not called again.
        for (char ch : c.bytes)
            ok = ok && split.feed(&ch, 1);
        EXPECT_EQ(ok && split.finish(), c.valid) << c.bytes;
    }
}

// Runs a body through a fresh decompressor in pieces of pieceSize bytes, which must be above zero
// or the loop never advances. The last piece is shortened to what is left; 10 bytes in pieces of 7
// arrive as 7 and 3. An empty body causes no feed call, only finish.
std::string decompressAll(const QByteArray &body, int pieceSize, bool *gzip = nullptr)
{
    std::string out;
    GuideDecompressor decompressor([&](const char *data, std::size_t size) { out.append(data, size); });
    for (qsizetype i = 0; i < body.size(); i += pieceSize)
        decompressor.feed(body.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(pieceSize, body.size() - i)));
    decompressor.finish();
    // Asked after finish, when even a body too short to hold a whole gzip signature has been
    // decided.
    if (gzip)
        *gzip = decompressor.isGzip();
    return out;
}

// A piece size of 1 splits the two-byte gzip signature, so the decompressor has to hold the first
// byte until it knows the second.
TEST(GuideDecompressor, InflatesGzipAndPassesOtherBodiesThrough)
{
    const QByteArray xml = testing::xmltvFixture({.channels = 3, .programmesPerChannel = 400});
    for (int piece : {1, 7, 65536}) {
        bool gzip = false;
        EXPECT_EQ(decompressAll(gzipBytes(xml), piece, &gzip), xml.toStdString()) << piece;
        EXPECT_TRUE(gzip);
        EXPECT_EQ(decompressAll(xml, piece, &gzip), xml.toStdString()) << piece;
        EXPECT_FALSE(gzip);
    }
    EXPECT_EQ(decompressAll("<", 1), "<");
    // 0x1F is the first half of the gzip signature. With nothing after it the body is plain, and
    // the byte held back must still come out.
    EXPECT_EQ(decompressAll("\x1F", 1), "\x1F");
    EXPECT_EQ(decompressAll("", 1), "");
    // Two gzip members one after the other, as "cat a.gz b.gz" gives.
    EXPECT_EQ(decompressAll(gzipBytes("<tv>") + gzipBytes("</tv>"), 3), "<tv></tv>");
}

// What some servers send after a complete file: zero padding is skipped; anything else that is no
// next member ends the guide where the file ended, without losing what was decoded.
TEST(GuideDecompressor, KeepsWhatWasDecodedWhenBytesFollowTheLastMember)
{
    const QByteArray xml = testing::xmltvFixture({.channels = 2, .programmesPerChannel = 20});
    const QByteArray packed = gzipBytes(xml);
    // The explicit lengths matter: a QByteArray built from a bare literal would stop at its first
    // zero byte. Each body begins with the same complete member, so the first four must decode to
    // exactly xml and the last one to xml plus the second member's comment.
    const QByteArray bodies[] = {
        packed + QByteArray(512, '\0'),
        packed + QByteArray(3, '\0') + "<html>Not found</html>",
        packed + "\x1F",
        packed + QByteArray("\x1F\0\0", 3), // no second byte of a member header
        packed + QByteArray(7, '\0') + gzipBytes("<!-- more -->"), // padding between members
    };
    // Sizes 1 and 2 let the end of the member, the padding and a following signature fall into
    // different feed calls; 65536 tends to put them into the same one.
    for (int piece : {1, 2, 65536}) {
        EXPECT_EQ(decompressAll(bodies[0], piece), xml.toStdString()) << piece;
        EXPECT_EQ(decompressAll(bodies[1], piece), xml.toStdString()) << piece;
        EXPECT_EQ(decompressAll(bodies[2], piece), xml.toStdString()) << piece;
        EXPECT_EQ(decompressAll(bodies[3], piece), xml.toStdString()) << piece;
        EXPECT_EQ(decompressAll(bodies[4], piece), xml.toStdString() + "<!-- more -->") << piece;
    }
    // A second member that is cut is still a cut file.
    const QByteArray second = gzipBytes(xml);
    // Half of a real member still begins with a valid header, so it counts as a member that was
    // started and not as stray bytes to be dropped. That is why this throws where the bodies above
    // do not.
    EXPECT_THROW(decompressAll(packed + second.left(second.size() / 2), 100), FormatError);
}

TEST(GuideDecompressor, RejectsCutOrCorruptGzip)
{
    const QByteArray packed = gzipBytes(testing::xmltvFixture({}));
    EXPECT_THROW(decompressAll(packed.left(packed.size() / 2), 100), FormatError);
    // A gzip member ends with a checksum and a length of four bytes each. Dropping the last four
    // leaves the compressed data whole, so only a check of the trailer can notice the cut.
    EXPECT_THROW(decompressAll(packed.left(packed.size() - 4), 100), FormatError); // trailer missing
    QByteArray corrupt = packed;
    // XOR with a nonzero value is certain to change the byte, whatever the compressor wrote there.
    // The size stays the same, so this is damage and not a cut.
    corrupt[20] = char(corrupt[20] ^ 0x55);
    corrupt[21] = char(corrupt[21] ^ 0x55);
    EXPECT_THROW(decompressAll(corrupt, 100), FormatError);
}

// Holds its own copies of the texts, so a row can be compared after the reader and its input are
// gone. An absent catchup differs from an empty one.
struct Row {
    std::string channel;
    std::int64_t start;
    std::int64_t stop;
    std::string title;
    std::optional<std::string> catchup;
};

// Keeps channels and programmes in the order the reader reports them, which the tests rely on when
// they index into the lists or compare whole sequences. It does no filtering, so a missing row
// means that the reader dropped it.
struct RecordingSink : XmltvSink {
    std::vector<std::pair<std::string, std::vector<std::string>>> channels;
    std::vector<Row> programmes;
    void channel(std::string_view id, const std::vector<std::string> &names) override
    {
        channels.emplace_back(std::string(id), names);
    }
    void programme(const XmltvProgramme &p) override
    {
        // hasCatchupId decides, not the text: an attribute that is present but empty would be
        // recorded as an empty string, a missing one as nullopt.
        programmes.push_back({std::string(p.channel), p.start, p.stop, std::string(p.title),
                              p.hasCatchupId ? std::optional<std::string>(std::string(p.catchupId)) : std::nullopt});
    }
};

// Reads a whole document and returns what was reported. With now at 0 no programme dated after
// 1970 counts as ended, so tests that are not about expiry can ignore it. The default piece of 1
// MiB passes the documents used here in one feed; a piece of 0 would loop forever.
RecordingSink read(const std::string &xml, std::int64_t now = 0, std::size_t piece = 1 << 20)
{
    RecordingSink sink;
    XmltvReader reader(sink, now);
    for (std::size_t i = 0; i < xml.size(); i += piece)
        reader.feed(xml.data() + i, std::min(piece, xml.size() - i));
    // Needed for incomplete documents, which are refused here and not while pieces still arrive.
    // An empty string skips the loop and reaches only this call.
    reader.finish();
    return sink;
}

// Builds a one-hour programme on channel "c", from kNoon to 13:00 UTC. Both arguments go into the
// XML unescaped, so inner may hold elements and attrs has to begin with a space.
std::string programme(const std::string &inner, const std::string &attrs = "")
{
    return "<programme channel=\"c\" start=\"20240101120000 +0000\" stop=\"20240101130000 +0000\"" + attrs + ">"
           + inner + "</programme>";
}

TEST(XmltvReader, ReadsChannelsAndProgrammes)
{
    // The declaration names ISO-8859-1, yet the title holds UTF-8 bytes and must come out
    // unchanged: the reader itself takes UTF-8 whatever is declared, and conversion belongs to the
    // pipeline. The display name made of blanks must not produce an entry.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<!-- comment -->"
        "<tv><channel id=\"BBC.uk\"><display-name> BBC One </display-name><display-name>BBC 1 &amp; HD</display-name>"
        "<display-name>   </display-name><icon src=\"x\"/></channel>"
        "<programme start=\"20240101120000 +0100\" stop=\"20240101130000 +0100\" channel=\"BBC.uk\" catchup-id=\"42\">"
        "<title lang=\"en\">  News &lt;at&gt; &quot;noon&quot; &apos;today&apos;  </title><desc>ignored</desc></programme>"
        "<programme start=\"20240101130000 +0100\" stop=\"20240101140000 +0100\" channel=\"BBC.uk\">"
        "<title><![CDATA[Caf\xC3\xA9 & <Co>]]></title></programme>"
        "</tv>";
    // Pieces of 1 and 13 bytes cut through tags, entities, the CDATA section and the two-byte é,
    // so the reader has to join them across feeds.
    for (std::size_t piece : {std::size_t(1), std::size_t(13), std::size_t(1 << 20)}) {
        const RecordingSink sink = read(xml, 0, piece);
        ASSERT_EQ(sink.channels.size(), 1u);
        EXPECT_EQ(sink.channels[0].first, "BBC.uk");
        EXPECT_THAT(sink.channels[0].second, ElementsAre("BBC One", "BBC 1 & HD"));
        ASSERT_EQ(sink.programmes.size(), 2u);
        EXPECT_EQ(sink.programmes[0].channel, "BBC.uk");
        EXPECT_EQ(sink.programmes[0].start, kNoon - 3600000);
        EXPECT_EQ(sink.programmes[0].stop, kNoon);
        EXPECT_EQ(sink.programmes[0].title, "News <at> \"noon\" 'today'");
        EXPECT_EQ(sink.programmes[0].catchup, "42");
        EXPECT_EQ(sink.programmes[1].title, "Caf\xC3\xA9 & <Co>");
        EXPECT_EQ(sink.programmes[1].catchup, std::nullopt);
    }
}

// A guide gives one title per language: the first one with text is the programme's title, trimmed
// and capped at 4096 units.
TEST(XmltvReader, KeepsTheFirstTitleWithText)
{
    struct Case {
        std::string inner;
        std::string title;
    };
    // The 4090-unit title leaves room for six more, which shows that a second title is not
    // appended to fill the space. Text inside a nested element such as <b> still belongs to the
    // title. Blank, self-closing and empty titles leave the place open for the next one.
    const Case cases[] = {
        {"<title lang=\"en\">News</title><title lang=\"fr\">Infos</title>", "News"},
        {"<title lang=\"en\">GLOBAL</title><title lang=\"de\">GLOBAL</title><title lang=\"fr\">GLOBAL</title>",
         "GLOBAL"},
        {"<title>  </title><title lang=\"fr\">Infos</title>", "Infos"},
        {"<title/><title>Infos</title>", "Infos"},
        {"<title>News <b>at noon</b></title><title>Infos</title>", "News at noon"},
        {"<title> News </title><desc>ignored</desc><title> Infos </title>", "News"},
        {"<title>" + std::string(4090, 'a') + "</title><title>bcdefghij</title>", std::string(4090, 'a')},
        {"<title>" + std::string(5000, 'a') + "</title><title>b</title>", std::string(4096, 'a')},
        {"", ""},
        {"<title></title>", ""},
    };
    for (const Case &c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(1 << 20)}) {
            const RecordingSink sink = read("<tv>" + programme(c.inner) + "</tv>", 0, piece);
            ASSERT_EQ(sink.programmes.size(), 1u) << c.inner;
            EXPECT_EQ(sink.programmes[0].title, c.title) << c.inner;
        }
    }
    // The next programme starts with an empty title.
    const RecordingSink two = read("<tv>" + programme("<title>One</title>") + programme("<title>Two</title>") + "</tv>");
    ASSERT_EQ(two.programmes.size(), 2u);
    EXPECT_EQ(two.programmes[1].title, "Two");
}

// A programme without a stop time ends where the next programme of the same channel starts; the
// last one of a channel has nothing to end it and is dropped.
TEST(XmltvReader, AProgrammeWithoutStopEndsWhereTheNextOfItsChannelStarts)
{
    // Without stop the attribute is left out altogether, which the reader treats differently from
    // one it cannot read. The title doubles as catchup-id, so a programme held back until its end
    // is known can be checked to keep its own id.
    const auto at = [](const char *channel, const char *start, const char *title, const char *stop = nullptr) {
        std::string element = std::string("<programme channel=\"") + channel + "\" start=\"" + start + "\"";
        if (stop)
            element += std::string(" stop=\"") + stop + "\"";
        return element + " catchup-id=\"" + title + "\"><title>" + title + "</title></programme>";
    };
    const std::int64_t hour = 3600000;
    // Channels are interleaved on purpose: B1 arrives between A1 and A2 but must not end A1, so
    // the waiting programme has to be kept per channel.
    const std::string xml = "<tv>" + at("a", "20240101120000", "A1") + at("b", "20240101120000", "B1")
                            + at("a", "20240101130000", "A2", "20240101133000") // ends A1, has its own stop
                            + at("a", "20240101140000", "A3") + at("a", "20240101150000", "A4")
                            + at("b", "20240101110000", "B0")  // starts before B1: B1 is dropped
                            + at("c", "20240101120000", "C1") + at("c", "bad", "C2") // no start: ends nothing
                            + at("d", "20240101120000", "D1", "bad") // an unreadable stop is not a missing one
                            + at("d", "20240101130000", "D2", "20240101140000") + "</tv>";
    for (std::size_t piece : {std::size_t(1), std::size_t(1 << 20)}) {
        // At 12:30 none of the programmes with a known end is over, so rows go missing here only
        // for lack of a usable start or end.
        const RecordingSink sink = read(xml, kNoon + hour / 2, piece);
        std::vector<std::string> rows;
        // Times are written as minutes from noon: A3 starts at 14:00 and A4 at 15:00, which gives
        // A3 the range 120..180.
        for (const Row &row : sink.programmes)
            rows.push_back(row.channel + " " + row.title + " " + std::to_string((row.start - kNoon) / 60000) + ".."
                           + std::to_string((row.stop - kNoon) / 60000) + " " + row.catchup.value_or("-"));
        // A4, B0 and C1 have nothing after them on their channel; A1 ended at now + 30 min.
        EXPECT_THAT(rows, ElementsAre("a A1 0..60 A1", "a A2 60..90 A2", "a A3 120..180 A3", "d D2 60..120 D2"))
            << piece;
    }
    // What has ended by now is dropped once its end is known.
    const RecordingSink late = read(xml, kNoon + 2 * hour, 1 << 20);
    // Now is 14:00. A1 and A2 ended at 13:00 and 13:30, and D2 ends exactly now, which counts as
    // over. A3 runs until 15:00 and is the only one left.
    ASSERT_EQ(late.programmes.size(), 1u);
    EXPECT_EQ(late.programmes[0].title, "A3");
}

TEST(XmltvReader, CapsTitlesAndDisplayNamesInUtf16Units)
{
    std::string names;
    // With the long name added below, the channel has 21 names, of which the first 16 are kept.
    // The long one falls outside them, so channel "d" repeats it to show the separate limit of 512
    // units per name.
    for (int i = 0; i < 20; ++i)
        names += "<display-name>Name " + std::to_string(i) + "</display-name>";
    names += "<display-name>" + std::string(600, 'n') + "</display-name>";
    // 4095 ASCII characters and then an emoji (two UTF-16 units): the emoji does not fit.
    const std::string emoji = "\xF0\x9F\x93\xBA";
    // 4095 plus the two units of the emoji is 4097, one over the limit. It is left out whole,
    // since half of a surrogate pair would not be a character, and "tail" does not take the unit
    // that remains free.
    const std::string title = std::string(4095, 't') + emoji + "tail";
    const RecordingSink sink = read("<tv><channel id=\"c\">" + names + "</channel><channel id=\"d\"><display-name>"
                                    + std::string(600, 'n') + "</display-name></channel>"
                                    + programme("<title>" + title + "</title>") + "</tv>");
    ASSERT_EQ(sink.channels.size(), 2u);
    ASSERT_EQ(sink.channels[0].second.size(), 16u);
    EXPECT_EQ(sink.channels[0].second.front(), "Name 0");
    EXPECT_EQ(sink.channels[0].second.back(), "Name 15");
    EXPECT_THAT(sink.channels[1].second, ElementsAre(std::string(512, 'n')));
    ASSERT_EQ(sink.programmes.size(), 1u);
    EXPECT_EQ(sink.programmes[0].title, std::string(4095, 't'));

    const RecordingSink wide = read("<tv>" + programme("<title>" + std::string(10, 'a') + [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "\xC3\xA9"; // one unit each
        return s;
    }() + "</title>") + "</tv>");
    // The title is 3010 units but 6010 bytes long. A limit counted in bytes would cut it at 4096,
    // so the full size proves that units are counted.
    EXPECT_EQ(wide.programmes[0].title.size(), 10u + 2 * 3000u);
}

// Once a character does not fit, the text is full: what arrives after it is not kept, however the
// bytes were cut into pieces.
TEST(XmltvReader, FullTextsDoNotDependOnHowTheBytesArrived)
{
    const std::string emoji = "\xF0\x9F\x93\xBA";
    // Both texts stop one unit short of their limit, 511 of 512 and 4095 of 4096, so the emoji
    // does not fit but the single letter after it would. Keeping that letter in some splits and
    // not in others is what this test rules out.
    const std::string xml = "<tv><channel id=\"c\"><display-name>" + std::string(511, 'n') + emoji + "x</display-name>"
        + "</channel>" + programme("<title>" + std::string(4095, 't') + emoji + "tail</title><title>more</title>") + "</tv>";
    // Pieces of 1 and 3 bytes cut the four-byte emoji itself, while 4099 cuts inside the long run
    // of t.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4099), std::size_t(1 << 20)}) {
        const RecordingSink sink = read(xml, 0, piece);
        ASSERT_EQ(sink.programmes.size(), 1u) << piece;
        EXPECT_EQ(sink.programmes[0].title, std::string(4095, 't')) << piece;
        ASSERT_EQ(sink.channels.size(), 1u) << piece;
        EXPECT_THAT(sink.channels[0].second, ElementsAre(std::string(511, 'n'))) << piece;
    }
}

TEST(XmltvReader, SkipsWhatCannotBeShown)
{
    const std::int64_t now = kNoon + 1800000; // 12:30
    // The end must lie strictly after now: 12:30:00 is dropped and 12:30:01 is kept. Most of the
    // later programmes end well after now, so a reversed or zero length, a nine-digit start, or a
    // missing channel or content is what rules them out.
    const std::string xml =
        "<tv>"
        "<channel id=\"self\"/>"                 // self-closing: no row
        "<channel><display-name>No id</display-name></channel>" // no id: no row
        "<programme channel=\"c\" start=\"20240101100000\" stop=\"20240101120000\"><title>ended</title></programme>"
        "<programme channel=\"c\" start=\"20240101110000\" stop=\"20240101123000\"><title>ends now</title></programme>"
        "<programme channel=\"c\" start=\"20240101120000\" stop=\"20240101123001\"><title>running</title></programme>"
        "<programme channel=\"c\" start=\"20240101140000\" stop=\"20240101130000\"><title>reversed</title></programme>"
        "<programme channel=\"c\" start=\"20240101140000\" stop=\"20240101140000\"><title>empty</title></programme>"
        "<programme channel=\"c\" start=\"202401011\" stop=\"20240101150000\"><title>short start</title></programme>"
        "<programme start=\"20240101140000\" stop=\"20240101150000\"><title>no channel</title></programme>"
        "<programme channel=\"c\" start=\"20240101140000\" stop=\"20240101150000\"/>"
        "</tv>";
    // Byte by byte too: a self-closing tag split across pieces is still told apart.
    for (std::size_t piece : {std::size_t(1), std::size_t(1 << 20)}) {
        const RecordingSink sink = read(xml, now, piece);
        EXPECT_TRUE(sink.channels.empty()) << piece;
        ASSERT_EQ(sink.programmes.size(), 1u) << piece;
        EXPECT_EQ(sink.programmes[0].title, "running");
    }
}

TEST(XmltvReader, IgnoresDeepNestingAndElementsOutsideTheirLevel)
{
    // The nested title stands before the real one. As the first title with text wins, accepting
    // "inner" from this depth would replace "Show" and be noticed. The 5000 levels also have to be
    // survived without the depth itself being an error.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<x>";
    deep += "<title>inner</title><display-name>inner</display-name>";
    for (int i = 0; i < 5000; ++i)
        deep += "</x>";
    // The programme inside <x> has a channel and usable times, so only its wrong level keeps it
    // out of the result.
    const RecordingSink sink = read("<tv><channel id=\"c\"><display-name>C</display-name><x><display-name>Deep"
                                    "</display-name></x></channel>"
                                    + programme("<desc>" + deep + "</desc><title>Show</title>")
                                    + "<x><programme channel=\"z\" start=\"20240101120000\" stop=\"20240101130000\"/></x>"
                                    + "</tv>");
    ASSERT_EQ(sink.channels.size(), 1u);
    EXPECT_EQ(sink.channels[0].second.front(), "C");
    ASSERT_EQ(sink.programmes.size(), 1u);
    EXPECT_EQ(sink.programmes[0].title, "Show");
}

TEST(XmltvReader, RejectsWhatIsNotACompleteXmltvDocument)
{
    struct Case {
        std::string xml;
        const char *message;
    };
    // A wrong root is reported as not XMLTV, input that stops early as incomplete, and broken
    // structure as malformed. The last group covers crossed tags, a second root, an entity that
    // plain XML does not define, and an attribute given twice.
    const Case cases[] = {
        {"<rss><channel/></rss>", "Not XMLTV"},
        {"<html><body>Not found</body></html>", "Not XMLTV"},
        {"", "Incomplete guide"},
        {"<?xml version=\"1.0\"?>\n<!-- only a comment -->", "Incomplete guide"},
        {"<tv><programme channel=\"c\"><title>cut", "Incomplete guide"},
        {"<tv><channel id=\"c\">", "Incomplete guide"},
        {"<tv><channel></programme></tv>", "Malformed guide"},
        {"<tv></tv><tv></tv>", "Malformed guide"},
        {"<tv>&nbsp;</tv>", "Malformed guide"},
        {"<tv><a b=\"1\" b=\"2\"/></tv>", "Malformed guide"},
    };
    for (const Case &c : cases) {
        // Written as try and catch because the message is compared as well as the type.
        // ADD_FAILURE records an accepted document and lets the remaining cases run.
        try {
            read(c.xml);
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const FormatError &error) {
            EXPECT_THAT(error.message().toStdString(), HasSubstr(c.message)) << c.xml;
        }
    }
    // A self-closing root is a complete, empty guide.
    EXPECT_TRUE(read("<tv/>").programmes.empty());
}

// The programme has its own stop, so it is reported as soon as its end tag is read. The sink's
// exception therefore has to leave through feed, and finish is not reached.
TEST(XmltvReader, PassesASinkFailureOnUnchanged)
{
    struct FailingSink : RecordingSink {
        void programme(const XmltvProgramme &) override { throw std::runtime_error("disk full"); }
    } sink;
    XmltvReader reader(sink, 0);
    const std::string xml = "<tv>" + programme("<title>x</title>") + "</tv>";
    EXPECT_THROW(reader.feed(xml.data(), xml.size()), std::runtime_error);
}

// The reader is declared before the pipeline that refers to it, so it is destroyed after it. Only
// the pipeline is finished here. The sink belongs to the caller and may already hold rows when an
// exception is thrown.
void runPipeline(const QByteArray &body, GuideBudget budget, RecordingSink &sink, int piece = 4096)
{
    XmltvReader reader(sink, 0);
    GuideBodyPipeline pipeline(reader, budget);
    for (qsizetype i = 0; i < body.size(); i += piece)
        pipeline.feed(body.constData() + i, static_cast<std::size_t>(std::min<qsizetype>(piece, body.size() - i)));
    pipeline.finish();
}

TEST(GuideBodyPipeline, ReadsPlainAndGzipBodiesWithinTheirBudgets)
{
    // 4 channels with 50 programmes each give the 200 expected below. The plain and the gzip body
    // must produce the same counts under the default budget.
    const QByteArray xml = testing::xmltvFixture({.channels = 4, .programmesPerChannel = 50, .firstStartMillis = kNoon});
    for (const QByteArray &body : {xml, gzipBytes(xml)}) {
        RecordingSink sink;
        runPipeline(body, {}, sink);
        EXPECT_EQ(sink.channels.size(), 4u);
        EXPECT_EQ(sink.programmes.size(), 200u);
    }

    RecordingSink sink;
    // In each limit one budget is a single byte too small and the other far too large, so it is
    // clear which one caused the failure. The exact budget then shows that a body may use its
    // limit to the last byte.
    const GuideBudget rawLimit{.maxRawBytes = xml.size() - 1, .maxDecodedBytes = 1 << 30};
    EXPECT_THROW(runPipeline(xml, rawLimit, sink), FormatError);
    const GuideBudget exact{.maxRawBytes = xml.size(), .maxDecodedBytes = xml.size()};
    EXPECT_NO_THROW(runPipeline(xml, exact, sink));
    // A small gzip body that inflates beyond the decoded budget (a "zip bomb").
    const GuideBudget decodedLimit{.maxRawBytes = 1 << 30, .maxDecodedBytes = xml.size() - 1};
    // The message is checked because a damaged gzip body would raise a FormatError too, and that
    // would hide a budget that is not applied.
    try {
        runPipeline(gzipBytes(xml), decodedLimit, sink);
        ADD_FAILURE() << "decoded budget not enforced";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Guide exceeds budget"));
    }
}

// A guide is read in the encoding its XML declaration names: ISO-8859-1 and windows-1252 become
// UTF-8 on the way to the reader; a declaration naming UTF-8, or none, keeps the strict UTF-8 check.
TEST(GuideBodyPipeline, ReadsASingleByteGuideByItsDeclaration)
{
    // The channel name carries the single byte 0xE2 whatever title is passed, so channel texts are
    // converted in each case too. The trip through std::string copies bytes and changes no
    // encoding.
    const auto guide = [](const QByteArray &declaration, const QByteArray &title) {
        return declaration + "<tv><channel id=\"c\"><display-name>Ch\xE2ne</display-name></channel>"
               + QByteArray::fromStdString(programme("<title>" + title.toStdString() + "</title>")) + "</tv>";
    };
    struct Case {
        QByteArray declaration;
        QByteArray title;
        std::string read; // UTF-8
    };
    // Byte 0x80 tells the two encodings apart: a control character in ISO-8859-1, the euro sign in
    // windows-1252. 0x81 has no character in windows-1252 and passes as U+0081. Literals are split
    // before "Caf" because C, a and f are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "Caf\xE9 \x80", "Caf\xC3\xA9 \xC2\x80"},
        {"<?xml version='1.0' encoding = 'latin1' ?>", "Caf\xE9", "Caf\xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x93" "Caf\xE9\x94 \x80",
         "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC"},
        {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", "\x81", "\xC2\x81"},
    };
    for (const Case &c : cases) {
        // Small pieces cut the declaration, so the encoding must be found across feeds. In the
        // gzip bodies it can be read only after inflating, so conversion has to come after
        // decompression.
        for (int piece : {1, 5, 4096}) {
            for (const QByteArray &body : {guide(c.declaration, c.title), gzipBytes(guide(c.declaration, c.title))}) {
                RecordingSink sink;
                runPipeline(body, {}, sink, piece);
                ASSERT_EQ(sink.programmes.size(), 1u) << c.declaration.toStdString();
                EXPECT_EQ(sink.programmes[0].title, c.read) << c.declaration.toStdString() << piece;
                ASSERT_EQ(sink.channels.size(), 1u);
                EXPECT_THAT(sink.channels[0].second, ElementsAre("Ch\xC3\xA2ne"));
            }
        }
    }
    // Declared UTF-8, not declared, or marked UTF-8 by a byte-order mark: Latin-1 bytes are no guide.
    for (const QByteArray &declaration : {QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                          QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
                                          QByteArray("<?xml version=\"1.0\"?>"), QByteArray()}) {
        RecordingSink sink;
        // Pieces of three bytes deliver the byte-order mark on its own, before any of the
        // declaration, and it must still win over the ISO-8859-1 named there. The 0xE2 in the
        // channel name already breaks UTF-8, as the letter n cannot continue it.
        EXPECT_THROW(runPipeline(guide(declaration, "Caf\xE9"), {}, sink, 3), FormatError) << declaration.toStdString();
    }
}

TEST(GuideBodyPipeline, FailsOnMalformedUtf8WhereverItStands)
{
    const QByteArray good = "<tv>" + QByteArray::fromStdString(programme("<title>Caf\xC3\xA9</title>")) + "</tv>";
    RecordingSink sink;
    EXPECT_NO_THROW(runPipeline(good, {}, sink, 1));
    // Each replacement works on a copy, so good stays usable for the next one. A lone 0xE9
    // announces two more bytes but is followed by "<", and the other sequence encodes a surrogate.
    for (const QByteArray &bad : {QByteArray(good).replace("\xC3\xA9", "\xE9"), // Latin-1 é
                                  QByteArray(good).replace("\xC3\xA9", "\xED\xA0\x80")}) {
        for (int piece : {1, 4096}) {
            for (const QByteArray &body : {bad, gzipBytes(bad)}) {
                RecordingSink s;
                try {
                    runPipeline(body, {}, s, piece);
                    ADD_FAILURE() << "accepted bad UTF-8";
                } catch (const FormatError &error) {
                    // The exact text shows that the encoding check refused the body, and not the
                    // XML parser with its own message. It must be the same for plain and gzip
                    // input and for a bad sequence split over several feeds.
                    EXPECT_EQ(error.message(), QStringLiteral("Guide is not valid UTF-8"));
                }
            }
        }
    }
}

} // namespace
} // namespace kestro

/*
 * Checks how three small records are built and compared: subtitle search hits and update
 * announcements read from JSON, and source profiles copied and compared field by field. The JSON
 * tests feed literal replies through one parsing helper into the record's factory, then compare
 * the resulting label, text or optional. The two readers differ in strictness: a subtitle hit is
 * produced even from an empty object, while an update is dropped unless its state and version are
 * usable.
 */
#include "features/account/domain/app_update.h"
#include "features/player/domain/remote_subtitle.h"
#include "features/sources/domain/source_profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The brackets make the text an array document, so a bare string or null can be parsed as well as
// an object; element 0 is the value itself. Malformed text gives an empty array and therefore an
// undefined value, not a failure here.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(RemoteSubtitle, LabelsAndFields)
{
    struct Case {
        const char *reply;
        const char *label;
    };
    // The label joins the trimmed display name and the upper-cased format; the file name counts
    // only when both are missing. Blank text and null count as missing, so "  " with a null format
    // ends at "Subtitle". A number is accepted as text: 42 becomes "42".
    const Case cases[] = {
        {R"({"display": "English", "format": "srt"})", "English - SRT"},
        {R"({"display": " English ", "fileName": "a.srt"})", "English"},
        {R"({"format": "vtt", "fileName": "a.vtt"})", "VTT"},
        {R"({"fileName": " movie.en.srt "})", "movie.en.srt"},
        {R"({"display": "  ", "format": null})", "Subtitle"},
        {R"({})", "Subtitle"},
        {R"({"display": 42})", "42"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoteSubtitle::fromJson(json(c.reply).toObject()).label, QString::fromUtf8(c.label)) << c.reply;

    const RemoteSubtitle hit = RemoteSubtitle::fromJson(
        json(R"({"url": " https://s/1.srt ", "language": " en ", "source": null, "release": 1080})").toObject());
    // Unlike the label, these fields keep their surrounding spaces.
    EXPECT_EQ(hit.url, QStringLiteral(" https://s/1.srt "));
    EXPECT_EQ(hit.language, QStringLiteral(" en "));
    EXPECT_EQ(hit.source, std::nullopt);
    EXPECT_EQ(hit.release, QStringLiteral("1080"));
    EXPECT_EQ(RemoteSubtitle::fromJson({}).url, QString());
}

TEST(AppUpdate, ReadsOnlyOutdatedReleases)
{
    const auto update = AppUpdate::fromApi(
        json(R"({"state": "outdated", "latest_version": " 2.1.0 ", "download_url": " https://dl.example/k.exe "})"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->latestVersion, QStringLiteral("2.1.0"));
    EXPECT_EQ(update->downloadUrl, QUrl(QStringLiteral("https://dl.example/k.exe")));

    // A missing, blank or non-text version cancels the update even when the state is "outdated".
    // The number 2 is not converted here, although a subtitle field would accept it.
    const char *noUpdate[] = {
        R"({"state": "current", "latest_version": "2.1.0"})",
        R"({"state": "outdated", "latest_version": "   "})",
        R"({"state": "outdated", "latest_version": 2})",
        R"({"state": "outdated"})",
        R"("outdated")",
        R"(null)",
    };
    for (const char *value : noUpdate)
        EXPECT_EQ(AppUpdate::fromApi(json(value)), std::nullopt) << value;

    // Plain http, embedded credentials, a missing host and text that is no https address cost the
    // release its link but not its announcement: the update with version 3 must still come back.
    const char *badAddresses[] = {"http://dl.example/k.exe", "https://user:pw@dl.example/k.exe", "https:///k.exe",
                                  "not a url", "42"};
    for (const char *address : badAddresses) {
        QJsonObject release{{"state", "outdated"}, {"latest_version", "3"}, {"download_url", address}};
        const auto withoutUrl = AppUpdate::fromApi(release);
        ASSERT_TRUE(withoutUrl) << address;
        EXPECT_EQ(withoutUrl->downloadUrl, std::nullopt) << address;
    }
}

TEST(SourceProfile, EqualityCoversEveryField)
{
    const SourceProfile a{.id = QStringLiteral("remote:1"), .name = QStringLiteral("Home"),
                          .playlistUrl = QStringLiteral("http://p"), .accessToken = QStringLiteral("t1")};
    SourceProfile b = a;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or hashed containers would miss an existing entry.
    EXPECT_EQ(qHash(a), qHash(b));
    b.accessToken = QStringLiteral("t2");
    EXPECT_NE(a, b);
    // An absent token must differ from the present "t1" as well as from another token.
    b.accessToken.reset();
    EXPECT_NE(a, b);
    SourceProfile emptyOrigin = a;
    emptyOrigin.origin = QString();
    EXPECT_NE(a, emptyOrigin); // an empty text is not an absent one
}

/*
 * Pins the sentences a user reads when a playlist fails to load, and the strings that identify a
 * playlist source. In the wording tests an HttpError or a bare status and body goes in and one
 * English sentence comes out: the provider's own words win when the body holds a presentable
 * message, and otherwise the kind of error or the status decides. The key test builds one profile
 * with stray blanks and checks which functions keep them and which trim them. Errors and answers
 * are built by hand, so no request is sent.
 */
#include "features/playlists/data/playlist_load_exception.h"

#include "core/network/http_error.h"
#include "features/playlists/data/playlist_source_keys.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// An empty text leaves kind, text and bytes at their defaults, so the answer has a status but no
// body. That difference picks the sentence: 503 with a JSON detail gives the detail, 503 with
// nothing gives the sentence that names the number.
HttpResponse answer(int status, const QString &text)
{
    HttpResponse response;
    response.status = status;
    if (!text.isEmpty()) {
        response.kind = HttpBodyKind::Text;
        response.text = text;
        response.bytes = text.toUtf8();
    }
    return response;
}

} // namespace

TEST(PlaylistLoadException, NetworkErrorsAreWordedByKindAndAnswer)
{
    const QString addr = QStringLiteral("http://h/x");
    // Connection errors are split by the system's message: an unreachable network or a missing
    // route reads as being offline, a refused connection as a server that cannot be reached. A bad
    // response with no answer attached has no status to name, so it is called invalid. SendTimeout
    // and Unknown share the general sentence.
    struct Case {
        HttpError error;
        const char *sentence;
    } cases[] = {
        {HttpError(HttpErrorKind::ConnectionError, addr, QStringLiteral("Network is unreachable")), "No internet connection is available."},
        {HttpError(HttpErrorKind::ConnectionError, addr, QStringLiteral("No route to host")), "No internet connection is available."},
        {HttpError(HttpErrorKind::ConnectionError, addr, QStringLiteral("Connection refused")), "The playlist server could not be reached."},
        {HttpError(HttpErrorKind::BadResponse, addr, {}, answer(503, QStringLiteral("{\"detail\":\"Busy\"}"))), "Busy"},
        {HttpError(HttpErrorKind::BadResponse, addr, {}, answer(503, QString())),
         "The playlist server returned status 503 and refused the request."},
        {HttpError(HttpErrorKind::BadResponse, addr), "The playlist server returned an invalid response."},
        {HttpError(HttpErrorKind::ConnectionTimeout, addr), "Connection timed out while opening the playlist."},
        {HttpError(HttpErrorKind::ReceiveTimeout, addr), "The playlist server took too long to respond."},
        {HttpError(HttpErrorKind::BadCertificate, addr), "The playlist server returned an invalid certificate."},
        {HttpError(HttpErrorKind::Cancelled, addr), "The playlist request was cancelled."},
        {HttpError(HttpErrorKind::SendTimeout, addr), "Failed to load the playlist source."},
        {HttpError(HttpErrorKind::Unknown, addr), "Failed to load the playlist source."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeNetworkError(c.error).english(), QString::fromUtf8(c.sentence)) << c.sentence;
}

TEST(PlaylistLoadException, ProviderMessageComesFromTheFirstNonBlankKey)
{
    // The message key is tried before error, and a null value passes the turn on. The value found
    // is trimmed, and a number such as 5 becomes its text. JSON without a known key, or an array,
    // is shown as written. Markup ends the search with nothing: the bold message is not replaced
    // by the usable error after it. A lone less-than sign is not taken for markup.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"message":"A","error":"B"})", "A"},
        {R"({"message":null,"error":"  B  "})", "B"},
        {R"({"detail":5})", "5"},
        {R"({"other":"x"})", R"({"other":"x"})"},
        {R"(["message"])", R"(["message"])"},
        {"  plain text  ", "plain text"},
        {"", ""},
        // Markup and texts longer than a sentence are pages or dumps, not messages.
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", ""},
        {R"({"message":"<b>Error</b>","error":"Busy"})", ""},
        {"Before <br> after", ""},
        {"Limit < 3 devices", "Limit < 3 devices"},
    };
    for (const auto &[body, message] : cases)
        EXPECT_EQ(extractProviderErrorMessage(QString::fromUtf8(body)), QString::fromUtf8(message)) << body;
    // 220 characters is the longest text accepted; one more gives an empty result, not a shortened
    // one.
    EXPECT_EQ(extractProviderErrorMessage(QString(220, u'x')), QString(220, u'x'));
    EXPECT_EQ(extractProviderErrorMessage(QString(221, u'x')), QString());
    // The limit also holds for a value taken out of an object.
    EXPECT_EQ(extractProviderErrorMessage(QStringLiteral("{\"error\":\"%1\"}").arg(QString(221, u'x'))), QString());
}

// An answer whose body says nothing presentable is worded by its status; with no body at all, by the
// status number.
TEST(PlaylistLoadException, ErrorPagesAreWordedByTheirStatus)
{
    // Markup yields no provider message, so only the status can choose the sentence. 418 gets the
    // general one, and 502 and 503 share theirs.
    const QString page = QStringLiteral("<html><body>Not Found</body></html>");
    const std::pair<int, const char *> cases[] = {
        {401, "The playlist account could not be verified. Please check the account status in your panel."},
        {404, "The requested item is no longer available from the provider."},
        {429, "The provider is busy right now. Please wait a moment and try again."},
        {451, "This content is not available from the provider for this request."},
        {418, "The provider could not complete this request. Please try again."},
        {502, "The provider server is temporarily unavailable. Please try again later."},
        {503, "The provider server is temporarily unavailable. Please try again later."},
    };
    for (const auto &[status, sentence] : cases)
        EXPECT_EQ(describeProviderAnswer(status, page).english(), QString::fromUtf8(sentence)) << status;
    // A body of blanks counts as no body: 404 is named by its number here, while the same status
    // with a page says the item is no longer available.
    EXPECT_EQ(describeProviderAnswer(404, QStringLiteral(" \n")).english(),
              QStringLiteral("The playlist server returned status 404 and refused the request."));
    // The same for an account's answers, which go through the network error.
    EXPECT_EQ(describeNetworkError(HttpError(HttpErrorKind::BadResponse, QStringLiteral("http://h/x"), {}, answer(502, page))).english(),
              QStringLiteral("The provider server is temporarily unavailable. Please try again later."));
}

TEST(PlaylistSourceKeys, KeysChangeWithEveryFieldAndHeadersAreTrimmed)
{
    // The blanks around the address, agent and origin, and the referer made only of blanks, tell
    // raw use from trimmed use in the checks below.
    SourceProfile profile;
    profile.id = QStringLiteral("p1");
    profile.name = QStringLiteral("Mine");
    profile.playlistUrl = QStringLiteral(" http://h/list.m3u");
    profile.userAgent = QStringLiteral("  Agent/1 ");
    profile.referer = QStringLiteral("   ");
    profile.origin = QStringLiteral(" http://o ");
    profile.username = QStringLiteral("u");
    profile.password = QStringLiteral("p");

    // Fields are joined as stored, blanks included, and an unset one still leaves its empty slot,
    // so positions stay fixed.
    EXPECT_EQ(playlistProfileKey(profile), QStringLiteral("p1| http://h/list.m3u|||  Agent/1 |   | http://o |u|p|"));
    // Without a guide address the playlist address as stored names the guide.
    EXPECT_EQ(playlistGuideKey(profile), QStringLiteral("guide-v2| http://h/list.m3u|  Agent/1 |   | http://o |u|p|"));
    // A referer that is blank after trimming is left out, not sent as an empty header.
    EXPECT_EQ(playlistRequestHeaders(profile), (HttpHeaders{{QStringLiteral("User-Agent"), QStringLiteral("Agent/1")},
                                                       {QStringLiteral("Origin"), QStringLiteral("http://o")}}));

    SourceProfile changed = profile;
    // The password is part of both keys, so a changed login alone makes a different source.
    changed.password = QStringLiteral("q");
    EXPECT_NE(playlistProfileKey(changed), playlistProfileKey(profile));
    EXPECT_NE(playlistGuideKey(changed), playlistGuideKey(profile));
    changed = profile;
    changed.name = QStringLiteral("Renamed"); // the name is not part of either key
    EXPECT_EQ(playlistProfileKey(changed), playlistProfileKey(profile));

    changed = profile;
    changed.epgUrl = QStringLiteral("  http://g/epg.xml ");
    EXPECT_EQ(playlistGuideSource(changed), QStringLiteral("http://g/epg.xml"));
    // A blank guide address counts as unset, and with no playlist address either, the local file's
    // path names the guide.
    changed.epgUrl = QStringLiteral("  ");
    changed.playlistUrl.reset();
    changed.localFilePath = QStringLiteral("/home/me/list.m3u");
    EXPECT_EQ(playlistGuideSource(changed), QStringLiteral("/home/me/list.m3u"));
}

// Xtream Codes accounts and the addresses built from them.
//
// Invariants beyond "no crash":
// - an account needs a user name and a password;
// - every stream address parses, keeps the playlist's host, has no quote and no white space, and
//   gives back the user name and the password as whole path segments;
// - log redaction of any text quoting a built address (of an account with a scheme and a host) does
//   not depend on the password or the user name: nothing of them survives, whatever surrounds it.

#include "fuzz_support.h"

#include "core/network/log_redaction.h"
#include "features/playlists/data/xtream_credentials.h"

#include <QStringList>

#include <algorithm>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

QStringList addresses(const XtreamCredentials &c, const QString &id, const QString &extension)
{
    return {c.liveStreamUrl(id, extension), c.catchupSourceUrl(id), c.movieUrl(id, extension),
            c.seriesEpisodeUrl(id, extension), c.guideAddress(), c.playerApiAddress()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    kestro::fuzz::Input in(data, size);
    SourceProfile profile;
    profile.id = QStringLiteral("p");
    profile.playlistUrl = in.textField();
    profile.username = in.textField();
    profile.password = in.textField();
    const QString id = in.textField();
    const QString extension = in.textField();
    const QString before = in.textField();
    const QString after = in.textField();

    const auto credentials = tryExtractXtreamCredentials(profile);
    if (!credentials)
        return 0;
    check(!credentials->username.isEmpty() && !credentials->password.isEmpty(), "an account without secrets");

    XtreamCredentials other = *credentials;
    other.username = QStringLiteral("someone");
    other.password = QStringLiteral("something");
    const QStringList built = addresses(*credentials, id, extension);
    const QStringList replaced = addresses(other, id, extension);
    for (qsizetype i = 0; i < built.size(); ++i) {
        const QString &address = built.at(i);
        const bool clean = std::none_of(address.cbegin(), address.cend(),
                                        [](QChar c) { return c == u'\'' || c == u'"' || c.isSpace(); });
        check(clean, "a quote or white space in a built address", show(address));
        const QUrl url(address);
        check(url.isValid(), "a built address does not parse", show(address));
        check(url.host() == credentials->baseUri.host(), "a built address left the playlist's host", show(address));
        if (i < 4) {
            const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
            const qsizetype n = segments.size();
            check(n >= 4, "a stream address lost its segments", show(address));
            check(QUrl::fromPercentEncoding(segments.at(n - 3).toLatin1()) == credentials->username
                      && QUrl::fromPercentEncoding(segments.at(n - 2).toLatin1()) == credentials->password,
                  "the secrets are not whole path segments", show(address));
        }
        // Texts are scanned for absolute addresses; an account without scheme or host builds none
        // that a request would take (the client refuses them before anything is logged).
        if (credentials->baseUri.scheme().isEmpty() || credentials->baseUri.host().isEmpty())
            continue;
        const QString text = before + address + after;
        const QString shown = redactAddressesInText(text);
        check(shown == redactAddressesInText(before + replaced.at(i) + after), "redaction shows something of the secrets",
              show(text) + "\n" + show(shown));
    }
    return 0;
}

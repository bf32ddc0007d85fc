#pragma once

// What the playlist form makes of its entries: the kind of source, the Xtream playlist address, the
// guide address, the profile id and the saved profile. Pure functions, so the form's widget only
// moves texts in and out.

#include "features/sources/domain/source_profile.h"
#include "ports/clock.h"

#include <QString>

#include <optional>

namespace kestro {

// In the order of the form's type buttons.
enum class PlaylistSourceType { m3uUrl, xtreamCodes, localM3u };

// The texts of the form's fields.
struct SourceProfileEntries {
    PlaylistSourceType type = PlaylistSourceType::m3uUrl;
    QString name;
    QString server;
    QString url;
    QString file;
    QString username;
    QString password;
    QString output = QStringLiteral("ts");

    friend bool operator==(const SourceProfileEntries &, const SourceProfileEntries &) = default;
};

namespace source_profile_form {

inline const QString kUntitledPlaylist = QStringLiteral("Untitled Playlist");

// The trimmed text, none when it is empty.
std::optional<QString> textOrNull(const QString &text);

// An address whose path ends in "/get.php" or "/player_api.php" and whose query holds a non-empty
// "username" and "password".
bool looksXtream(const std::optional<QString> &address);
// The same for a stored playlist, whose credentials may also be its own rather than the query's (an
// account listed by the panel has the player API address and keeps its credentials in the keyring).
bool looksXtream(const SourceProfile &profile);

// Local file when the profile has a file path, Xtream when its address looks like one, else M3U
// address (also without a profile).
PlaylistSourceType inferType(const std::optional<SourceProfile> &profile);

// The server of an Xtream address: without its query, without a last "get.php" or "player_api.php"
// and without trailing slashes; a text that is no address comes back unchanged.
QString xtreamServerFromUrl(const std::optional<QString> &address);
// The address's "output" value, else "ts".
QString xtreamOutputFromUrl(const std::optional<QString> &address);
// The profile's own user name (password) when non-empty, else the address's query value.
QString initialUsername(const SourceProfile &profile);
QString initialPassword(const SourceProfile &profile);

// The field texts a form starts with: the profile's, or all empty for a new playlist.
SourceProfileEntries initialEntries(const std::optional<SourceProfile> &existing);

// "<server>/get.php?username=..&password=..&type=m3u_plus&output=..": "http://" when the server
// names no scheme, a last "get.php" or "player_api.php" replaced, the server's own query dropped.
std::optional<QString> buildXtreamPlaylistUrl(const QString &server, const QString &username,
                                              const QString &password, const QString &output);

// The XMLTV guide beside an Xtream playlist script: "xmltv.php" with exactly "username" and
// "password", taken from the arguments or else the address's query. None unless both are known and
// the address is http(s)-like with a host.
std::optional<QString> deriveXmltvUrl(const std::optional<QString> &playlistUrl,
                                      const std::optional<QString> &password,
                                      const std::optional<QString> &username);

// "remote:app:" and the instant in microseconds.
QString newProfileId(Instant nowMicros);
// A local file's id: the first "remote:" becomes "local:".
QString profileIdFor(const QString &id, PlaylistSourceType type);

// The playlist address the entries name (none for a local file).
std::optional<QString> playlistUrlOf(const SourceProfileEntries &entries);
// Whether the entries can be saved: a file for a local file, an address otherwise, and a user name
// and password for an Xtream login.
bool isComplete(const SourceProfileEntries &entries);

// The profile the form saves under `profileId` (before the local-file prefix rule). The guide
// address uses the user name and password fields only for an Xtream login: an M3U address never
// gets another server's credentials.
SourceProfile buildProfile(const SourceProfileEntries &entries, const std::optional<SourceProfile> &existing,
                           const QString &profileId);

// The save button says "Save local copy" when an online playlist is being saved as a local file.
bool savesLocalCopy(PlaylistSourceType type, const std::optional<SourceProfile> &existing);

} // namespace source_profile_form
} // namespace kestro

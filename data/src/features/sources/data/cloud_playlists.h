#pragma once

#include "core/network/web_service_client.h"
#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kestro {

// The wire form of the device account's playlists on the maker's service.
namespace cloud_playlists {

struct ListingPage {
    QJsonArray data;
    int lastPage = 1;
};

// One page of GET "/playlists": `data` (absent: none; not a list: FormatError) and meta.last_page
// truncated to an integer (absent: 1).
QCoro::Task<ListingPage> fetchPage(WebServiceClient &service, QString token, int page);

// A listed playlist as a playlist source whose id is its client_id, or "remote:" + its number.
// Throws FormatError for a client_id that is no text.
SourceProfile profileFromListing(const QJsonObject &listed);

// The address of an Xtream Codes account listed by the service: the server address without trailing
// "/" + "/player_api.php", or the empty text unless server, user name and password are all given.
// The credentials themselves stay in the source's user name and password (the secure store), never
// in the address.
QString xtreamPlaylistUrl(const QString &server, const QString &username, const QString &password);

} // namespace cloud_playlists
} // namespace kestro

#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/data/xtream_credentials.h"
#include "ports/clock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// Category id (as text) to category name, from a categories reply.
using XtreamCategoryMap = QHash<QString, QString>;

// The map of a decoded categories reply: each object element maps "category_id" (empty when
// absent) to "category_name" ("Uncategorized" when absent), a later id replacing an earlier one.
// A reply that is no list gives the empty map.
XtreamCategoryMap xtreamCategoryMap(const QJsonValue &reply);

// Turns the answers of the player API into records. Pure functions over plain data, run in
// background jobs: the lists are tens of megabytes.
namespace XtreamCatalogParser {

// Both catalogue readers fail with XtreamLoginRejected when the answer is the account object of a
// refused login.
// The "get_live_streams" answer as channels in the provider's order, with stream addresses ending in
// `extension`. Fails with a FormatError when the body is not JSON or not a list.
QList<Channel> liveChannels(const XtreamCredentials &credentials, const QString &extension,
                            const XtreamCategoryMap &categories, QByteArray streamsBody);

// The "get_vod_streams" or "get_series" answer as items of `type`; the categories body gives their
// category names (a body that is not a JSON list gives none). Fails with PlaylistLoadException
// "The provider returned an invalid catalog. Please try again." when the list is not a JSON list.
QList<MediaItem> mediaCatalog(const XtreamCredentials &credentials, MediaItemType type,
                              const QByteArray &categoriesBody, QByteArray streamsBody);

// The account's expiry from the answer without an action: "user_info"."exp_date" as whole seconds
// since the epoch; none for "0", blank, anything else, or an answer without such an object.
std::optional<Instant> accountExpiry(const QString &body);

} // namespace XtreamCatalogParser

} // namespace kestro

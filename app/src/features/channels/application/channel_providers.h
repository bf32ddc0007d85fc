#pragma once

// The live channels of the selected playlist as stored, and grouped by category.

#include "features/channels/domain/channel.h"
#include "features/playlists/application/catalog_rules.h"
#include "state/providers.h"

#include <QList>

namespace kestro {

extern const FutureProvider<QList<Channel>> availableChannelsProvider;
// The channels grouped by category, made on the thread pool; groupedChannelsProvider reads its value.
extern const FutureProvider<GroupedChannels> channelGroupingProvider;
extern const Provider<GroupedChannels> groupedChannelsProvider;

} // namespace kestro

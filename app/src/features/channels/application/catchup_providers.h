#pragma once

// The catch-up page's state: which channels offer replays, the archive of one channel and the Xtream
// archive client. Read by the catch-up page only; released when no page watches them.

#include "services/serial_task_queue.h"
#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "state/providers.h"

#include <QList>

#include <memory>

namespace kestro {

class CatchupRepository;

// A channel as the key of its archive: two keys are equal when every field that decides the archive
// (identity, guide keys, addresses and catch-up form) is.
struct CatchupArchiveKey {
    Channel channel;
    friend bool operator==(const CatchupArchiveKey &a, const CatchupArchiveKey &b);
};
size_t qHash(const CatchupArchiveKey &key, size_t seed = 0) noexcept;

extern const Provider<std::shared_ptr<CatchupRepository>> catchupRepositoryProvider;
// Downloads of the live catalogue for catch-up take turns here: a second one finds the first one's
// result stored and reads it instead of downloading again.
extern const Provider<std::shared_ptr<SerialTaskQueue>> catchupCatalogQueueProvider;
// The selected playlist's channels that offer replays (supported archive, group not hidden).
extern const FutureProvider<QList<Channel>> catchupChannelsProvider;
// The replayable programmes of one channel, newest first: the provider's archive for an Xtream Codes
// channel, else the channel's guide programmes.
extern const FutureProviderFamily<QList<EpgProgram>, CatchupArchiveKey> catchupProgrammesProvider;

} // namespace kestro

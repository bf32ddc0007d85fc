#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>

namespace kestro {

class HttpClient;

// The archived programmes of one channel of an Xtream Codes account, with the provider's own archive
// ids and local start texts, so that the catch-up screen can offer them even without a guide. Its
// requests go to absolute addresses on the provider's server. Called on the interface thread; the
// reply is read on a worker.
class CatchupRepository {
public:
    explicit CatchupRepository(HttpClient &client);

    // Asks the account behind the channel's live address ("…/live/<user>/<password>/<stream>.<ext>",
    // the catch-up source when the channel has one) for its archive table; the empty list without a
    // request when the address has no such path. Newest first. Network failures, refused statuses and
    // a reply that is not a JSON object fail with the client's error or a FormatError.
    QCoro::Task<QList<EpgProgram>> loadXtreamArchive(SourceProfile profile, Channel channel);

    // The archived programmes of "epg_listings": elements that are objects, with "has_archive" (when
    // present) 1, "1" or true, readable start and stop seconds and start before stop. Titles are
    // Base64 of UTF-8 (else taken as they stand). One programme per start and stop, the later element
    // winning; newest first.
    static QList<EpgProgram> parseListings(const Channel &channel, const QJsonValue &listings);

private:
    HttpClient &_client;
};

} // namespace kestro

#pragma once

#include "features/sources/data/playlist_save_exception.h"
#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kestro {

class CredentialStore;
class WebServiceClient;

// Writes and deletes one playlist of the device account on the maker's service. Playlists of a local
// file never leave the device. Failures reach the user as PlaylistSaveException; callers save or
// delete the local source only after this succeeded.
class PlaylistCloudRepository {
public:
    PlaylistCloudRepository(WebServiceClient &service, CredentialStore &credentials);

    QCoro::Task<void> save(SourceProfile profile);
    QCoro::Task<void> deletePlaylist(QString id);

private:
    WebServiceClient &_service;
    CredentialStore &_credentials;
};

} // namespace kestro

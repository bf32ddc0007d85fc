#pragma once

#include "features/player/domain/remote_subtitle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

class CredentialStore;
class WebServiceClient;

// Searches the maker's web service for subtitles of the playing title. The service knows the device
// by its bearer token, so a device that has not signed in cannot search.
class SubtitleRepository {
public:
    static inline const QString signInRequiredMessage = QStringLiteral("Device sign-in required for cloud subtitles.");

    // Both must outlive this.
    SubtitleRepository(WebServiceClient &service, CredentialStore &credentials);

    // id: the TMDB id of the title; season and episode only for an episode. Without a stored token
    // it fails with a StateError and sends nothing; HTTP failures propagate.
    QCoro::Task<QList<RemoteSubtitle>> search(QString id, std::optional<int> season = std::nullopt,
                                              std::optional<int> episode = std::nullopt);

private:
    WebServiceClient &_service;
    CredentialStore &_credentials;
};

} // namespace kestro

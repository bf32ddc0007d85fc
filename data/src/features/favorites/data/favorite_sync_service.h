#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace kestro {

class CredentialStore;
class LocalMetadataStore;
class WebServiceClient;

// Keeps the favourite channels, movies and series of one metadata store in step with the device
// account, both ways. Local changes become operations against a baseline (the favourites as last
// agreed with the service) kept in an outbox until the service took them; the service's changes
// since the last known revision are applied locally unless the user changed that favourite
// meanwhile. Its state lives in the settings "favorites.generation", "favorites.baseline",
// "favorites.outbox" and "favorites.revision".
class FavoriteSyncService : public std::enable_shared_from_this<FavoriteSyncService> {
public:
    // The service of that store, made on first use; it goes away with the store.
    static std::shared_ptr<FavoriteSyncService> forStore(WebServiceClient &service, CredentialStore &credentials,
                                                         LocalMetadataStore &store);

    FavoriteSyncService(WebServiceClient &service, CredentialStore &credentials, LocalMetadataStore &store);
    ~FavoriteSyncService();

    // One run with the account's generation. Returns at once while a run is in progress or once the
    // store has started closing. Fails with the error of the failed step.
    QCoro::Task<void> sync(qint64 generation);
    // A local favourites change: during a run it only marks the run dirty (one follow-up run after
    // it); otherwise it (re)starts the debounce, after which a run starts with the known generation.
    void changed();

    void setDebounceInterval(std::chrono::milliseconds interval);
    bool isRunning() const { return _running; }
    bool isDisposed() const { return _disposed; }
    std::optional<qint64> knownGeneration() const { return _generation; }

    // Item key of a favourite towards the service: SHA-256 (hex) of "channel:<id>" or "<type>:<id>".
    static QString channelItemKey(const QString &channelId);
    static QString mediaItemKey(MediaItemType type, const QString &mediaId);
    // Entries {kind, payload} as the service stores them.
    static QJsonObject channelEntry(const Channel &channel);
    static QJsonObject mediaEntry(const MediaItem &item);
    // Records rebuilt from a received payload, with the defaults of missing fields.
    static Channel channelFromPayload(const QJsonObject &payload);
    static MediaItem mediaFromPayload(const QString &kind, const QJsonObject &payload);

    // Requests one run may send at most after its operations are out, so that a service that keeps
    // announcing more changes cannot hold the run forever; the rest comes with the next run.
    static constexpr int kMaxPullRequests = 64;
    static constexpr int kBatchSize = 250;

private:
    QCoro::Task<void> run(qint64 generation);
    void finishRun();

    // Given again by every forStore call, so the service always talks through the current client.
    WebServiceClient *_service;
    CredentialStore *_credentials;
    QPointer<LocalMetadataStore> _store;
    bool _running = false;
    bool _dirty = false;
    bool _disposed = false;
    std::optional<qint64> _generation;
    QTimer _debounce;
};

} // namespace kestro

#pragma once

// The catalogues of the selected playlist as stored: what each section holds, its download state, and
// the downloads of a section and of a new playlist's first live catalogue.

#include "core/database/catalog_cache_snapshot.h"
#include "features/playlists/application/catalog_download_state.h"
#include "features/sources/domain/source_profile.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

namespace kestro {

class CatalogDownloadStateNotifier final : public Notifier<CatalogDownloadStates> {
public:
    CatalogDownloadStates build() { return {}; }
    CatalogDownloadUiState stateFor(HomeCatalogSection section) const;
    void setDownloading(HomeCatalogSection section, QString message);
    void setReady(HomeCatalogSection section, int count);
    void setFailed(HomeCatalogSection section, QString message);
    void setFailed(HomeCatalogSection section, CatalogDownloadFailure failure);
    // Back to idle, as before any download (a failure that no longer applies).
    void setIdle(HomeCatalogSection section);

private:
    void logPhase(HomeCatalogSection section) const;
};

// Downloads one catalogue section of the selected playlist into the store.
class CatalogSyncController {
public:
    explicit CatalogSyncController(ProviderContainer &container) : _container(&container) {}
    QCoro::Task<CatalogDownloadResult> downloadSection(HomeCatalogSection section);

private:
    QPointer<ProviderContainer> _container;
};

extern const FutureProviderFamily<CatalogCacheSnapshot, HomeCatalogSection> catalogCacheSnapshotProvider;
extern const NotifierProvider<CatalogDownloadStateNotifier> catalogDownloadStateProvider;
extern const Provider<std::shared_ptr<CatalogSyncController>> catalogSyncControllerProvider;
extern const FutureProviderFamily<void, SourceProfile> initialLiveCatalogProvider;

} // namespace kestro

#pragma once

#include "core/database/pending_metadata_store.h"
#include "ports/credential_store.h"
#include "ports/source_profiles_repository.h"

#include <memory>

namespace kestro {

// Playlist sources: their non-secret fields in the metadata database, their user name, password and
// access token in the secure store under "source_profile:<id>:username|password|token". A store opened
// without the secure store gets this repository's.
class LocalSourceProfilesRepository final : public SourceProfilesRepository {
public:
    LocalSourceProfilesRepository(PendingMetadataStore store, std::shared_ptr<CredentialStore> secrets);

    QCoro::Task<QList<SourceProfile>> loadProfiles() override;
    // Saves the row, then writes or deletes the secrets in the order user name, password, token
    // (absent or empty deletes). Not atomic: a failing secret leaves the row saved and the later ones as they were.
    QCoro::Task<void> saveProfile(SourceProfile profile) override;
    QCoro::Task<void> deleteProfile(QString id) override;
    QCoro::Task<void> completeOnboarding() override;
    QCoro::Task<bool> isOnboardingComplete() override;

private:
    QCoro::Task<std::shared_ptr<LocalMetadataStore>> store();
    // Secrets no stored row refers to any more leave the secure store; a failure is only logged.
    QCoro::Task<void> sweep(std::shared_ptr<LocalMetadataStore> metadata);

    PendingMetadataStore _store;
    std::shared_ptr<CredentialStore> _secrets;
};

} // namespace kestro

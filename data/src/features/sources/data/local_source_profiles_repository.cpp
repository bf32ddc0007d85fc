#include "features/sources/data/local_source_profiles_repository.h"

#include "core/database/stored_secret_vault.h"
#include "core/security/secure_store_keys.h"
#include "ports/secure_key_value_store.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace kestro {

namespace secret_keys = secure_store_keys;

namespace {

QCoro::Task<void> writeOrDelete(CredentialStore &secrets, QString key, std::optional<QString> value)
{
    if (value && !value->isEmpty())
        co_await secrets.writeSecret(std::move(key), std::move(*value));
    else
        co_await secrets.deleteSecret(std::move(key));
}

} // namespace

LocalSourceProfilesRepository::LocalSourceProfilesRepository(PendingMetadataStore store,
                                                             std::shared_ptr<CredentialStore> secrets)
    : _store(std::move(store)), _secrets(std::move(secrets))
{
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalSourceProfilesRepository::store()
{
    auto store = co_await awaitStore(_store);
    if (!store->hasCredentialStore())
        store->setCredentialStore(_secrets);
    co_return store;
}

QCoro::Task<QList<SourceProfile>> LocalSourceProfilesRepository::loadProfiles()
{
    auto metadata = co_await store();
    // First round: the ids. Then every secret, one after another, and the worker builds the records.
    // Without a keyring the list still loads when a playlist in it can be used: one that needs no
    // secret works as ever, one that does comes without its secrets (and without the addresses that
    // refer to them), and whatever then needs them fails with the keyring's own error. When none can
    // be used, the load fails with that error.
    const QList<SourceProfile> bare = co_await metadata->loadProfiles({}, true);
    QHash<QString, SourceProfileSecret> secrets;
    std::exception_ptr keyringFailure;
    for (const SourceProfile &profile : bare) {
        try {
            secrets.insert(profile.id, co_await readSourceProfileSecret(_secrets, profile.id));
        } catch (const SecureStoreError &) {
            qWarning("The secrets of a playlist could not be read from the keyring");
            keyringFailure = std::current_exception();
        }
    }
    QList<SourceProfile> profiles = co_await metadata->loadProfiles(secrets, true);
    if (keyringFailure) {
        const bool usable = std::any_of(profiles.cbegin(), profiles.cend(), [&secrets](const SourceProfile &profile) {
            return secrets.contains(profile.id) || !profile.playlistUrl.value_or(QString()).isEmpty()
                || !profile.localFilePath.value_or(QString()).isEmpty();
        });
        if (!usable)
            std::rethrow_exception(keyringFailure);
    }
    co_return profiles;
}

QCoro::Task<void> LocalSourceProfilesRepository::saveProfile(SourceProfile profile)
{
    auto metadata = co_await store();
    co_await metadata->saveProfile(profile);
    co_await writeOrDelete(*_secrets, secret_keys::sourceProfileSecret(profile.id, secret_keys::usernameName), profile.username);
    co_await writeOrDelete(*_secrets, secret_keys::sourceProfileSecret(profile.id, secret_keys::passwordName), profile.password);
    co_await writeOrDelete(*_secrets, secret_keys::sourceProfileSecret(profile.id, secret_keys::tokenName), profile.accessToken);
    // A changed password leaves the old one behind.
    co_await sweep(metadata);
}

QCoro::Task<void> LocalSourceProfilesRepository::deleteProfile(QString id)
{
    auto metadata = co_await store();
    co_await metadata->deleteProfile(id);
    co_await _secrets->deleteSecret(secret_keys::sourceProfileSecret(id, secret_keys::usernameName));
    co_await _secrets->deleteSecret(secret_keys::sourceProfileSecret(id, secret_keys::passwordName));
    co_await _secrets->deleteSecret(secret_keys::sourceProfileSecret(id, secret_keys::tokenName));
    co_await sweep(metadata);
}

QCoro::Task<void> LocalSourceProfilesRepository::sweep(std::shared_ptr<LocalMetadataStore> metadata)
{
    try {
        co_await metadata->sweepStoredSecrets();
    } catch (const std::exception &error) {
        // The playlist is saved or deleted all the same; what is left goes at the next start.
        qWarning("Stored secrets no row refers to could not be removed: %s", error.what());
    }
}

QCoro::Task<void> LocalSourceProfilesRepository::completeOnboarding()
{
    auto metadata = co_await store();
    co_await metadata->setOnboardingComplete();
}

QCoro::Task<bool> LocalSourceProfilesRepository::isOnboardingComplete()
{
    auto metadata = co_await store();
    co_return co_await metadata->isOnboardingComplete();
}

} // namespace kestro

/*
 * Declares the settings repository that keeps its values as texts in the metadata store. Each
 * operation is a QCoro task, and the typed loads and saves share a few private helpers that wait
 * for the store and handle the text. Tasks use the object's members while they run, so the
 * repository must outlive the ones it has started.
 */
#pragma once

#include "core/database/pending_metadata_store.h"
#include "core/security/parental_pin_hasher.h"
#include "ports/settings_repository.h"

namespace kestro {

// The user's settings in the metadata database's app_settings table (keys: settings_keys.h). Values that
// do not parse read as the key's default; a failed store request fails the operation with its error.
class LocalSettingsRepository final : public SettingsRepository {
public:
    // Takes a store that may still be opening; nothing is awaited here, each operation waits for
    // it itself.
    explicit LocalSettingsRepository(PendingMetadataStore store, ParentalPinHasher pinHasher = ParentalPinHasher());

    QCoro::Task<std::optional<QString>> loadSelectedSourceProfileId() override;
    QCoro::Task<void> saveSelectedSourceProfileId(std::optional<QString> id) override;

    QCoro::Task<bool> hasParentalPin() override;
    QCoro::Task<void> saveParentalPin(QString pin) override;
    QCoro::Task<void> clearParentalPin() override;
    // May also write: a match against a stored hash in an outdated form saves the PIN again in the
    // current one.
    QCoro::Task<bool> verifyParentalPin(QString pin) override;

    QCoro::Task<QSet<QString>> loadHiddenCategories(QString scope) override;
    QCoro::Task<void> saveHiddenCategories(QString scope, QSet<QString> categories) override;

    QCoro::Task<bool> loadSubtitlesEnabled() override;
    QCoro::Task<void> saveSubtitlesEnabled(bool enabled) override;
    QCoro::Task<double> loadSubtitleSize() override;
    QCoro::Task<void> saveSubtitleSize(double size) override;
    QCoro::Task<quint32> loadSubtitleTextColor() override;
    QCoro::Task<void> saveSubtitleTextColor(quint32 argb) override;
    QCoro::Task<quint32> loadSubtitleBackgroundColor() override;
    QCoro::Task<void> saveSubtitleBackgroundColor(quint32 argb) override;
    QCoro::Task<bool> loadSubtitleBold() override;
    QCoro::Task<void> saveSubtitleBold(bool bold) override;

    QCoro::Task<QString> loadLiveStreamFormat() override;
    QCoro::Task<void> saveLiveStreamFormat(QString format) override;

    QCoro::Task<std::optional<QLocale>> loadPreferredLocale() override;
    QCoro::Task<void> savePreferredLocale(std::optional<QLocale> locale) override;

    QCoro::Task<void> clearRecentMedia(std::optional<MediaItemType> type) override;
    QCoro::Task<void> clearRecentChannels() override;

private:
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);
    // True unless the stored text is exactly "false", so an absent flag counts as on.
    QCoro::Task<bool> readFlag(QString key);
    // Gives `fallback` when the key is absent, is no whole number or lies outside the 32-bit
    // range, signed or unsigned.
    QCoro::Task<quint32> readColor(QString key, quint32 fallback);

    PendingMetadataStore _store;
    ParentalPinHasher _pinHasher;
};

} // namespace kestro

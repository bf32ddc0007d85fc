/*
 * Gathers the names under which settings are stored, so that reading and writing code share one
 * spelling. The texts are persistent data: after a change to one, values saved under the old name
 * are no longer found and the setting reads as its default. Names marked as prefixes are completed
 * at run time and are no keys by themselves.
 */
#pragma once

#include <QString>

namespace kestro::settings_keys {

// Every key of the app_settings table. An absent key always reads as the key's default.
inline const QString selectedSourceProfileId = QStringLiteral("selected_source_profile_id");
// Holds the hasher's output, not the PIN; an empty value counts as no PIN.
inline const QString parentalPinHash = QStringLiteral("parental_pin_hash");
inline const QString hiddenCategoriesPrefix = QStringLiteral("hidden_categories_"); // + "liveTv", "movies", "series"
inline const QString subtitlesEnabled = QStringLiteral("subtitles_enabled");
inline const QString subtitleSize = QStringLiteral("subtitle_size");
inline const QString subtitleTextColor = QStringLiteral("subtitle_text_color");
inline const QString subtitleBackgroundColor = QStringLiteral("subtitle_background_color");
inline const QString subtitleBold = QStringLiteral("subtitle_bold");
inline const QString liveStreamFormat = QStringLiteral("live_stream_format");
inline const QString preferredLanguageCode = QStringLiteral("preferred_language_code");
inline const QString onboardingComplete = QStringLiteral("onboarding_complete");
inline const QString displayScale = QStringLiteral("ui.display_scale");
inline const QString catchupMetadataPrefix = QStringLiteral("catchup_metadata:"); // + profile id
inline const QString playlistsGeneration = QStringLiteral("playlists.generation");
inline const QString favoritesGeneration = QStringLiteral("favorites.generation");
inline const QString favoritesBaseline = QStringLiteral("favorites.baseline");
inline const QString favoritesOutbox = QStringLiteral("favorites.outbox");
inline const QString favoritesRevision = QStringLiteral("favorites.revision");

// Scopes to append to hiddenCategoriesPrefix: "series" gives "hidden_categories_series". They are
// part of stored keys, so the same care applies to them.
inline const QString hiddenCategoryScopeLiveTv = QStringLiteral("liveTv");
inline const QString hiddenCategoryScopeMovies = QStringLiteral("movies");
inline const QString hiddenCategoryScopeSeries = QStringLiteral("series");

} // namespace kestro::settings_keys

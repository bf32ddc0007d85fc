/*
 * Declares, as an abstract class, how the user's choices are loaded, saved and cleared without
 * blocking the caller. The operations return QCoro tasks, so a result or an error is known once
 * the task has been awaited. Arguments are taken by value, so an implementing coroutine keeps its
 * own copies while it is suspended and does not depend on the caller's objects.
 */
#pragma once

#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// The user's persistent choices.
class SettingsRepository {
public:
    virtual ~SettingsRepository() = default;

    virtual QCoro::Task<std::optional<QString>> loadSelectedSourceProfileId() = 0;
    // None or an empty id clears the selection.
    virtual QCoro::Task<void> saveSelectedSourceProfileId(std::optional<QString> id) = 0;

    // No call hands the PIN back: a caller can ask whether there is one, or have a candidate
    // checked.
    virtual QCoro::Task<bool> hasParentalPin() = 0;
    virtual QCoro::Task<void> saveParentalPin(QString pin) = 0;
    virtual QCoro::Task<void> clearParentalPin() = 0;
    virtual QCoro::Task<bool> verifyParentalPin(QString pin) = 0;

    // Scopes: "liveTv", "movies", "series".
    virtual QCoro::Task<QSet<QString>> loadHiddenCategories(QString scope) = 0;
    // The scope is plain text, so the compiler does not catch a misspelt one.
    virtual QCoro::Task<void> saveHiddenCategories(QString scope, QSet<QString> categories) = 0;

    virtual QCoro::Task<bool> loadSubtitlesEnabled() = 0;
    virtual QCoro::Task<void> saveSubtitlesEnabled(bool enabled) = 0;
    virtual QCoro::Task<double> loadSubtitleSize() = 0;
    virtual QCoro::Task<void> saveSubtitleSize(double size) = 0;
    // Alpha is in the top byte: 0x80FF0000 is red at about half opacity.
    virtual QCoro::Task<quint32> loadSubtitleTextColor() = 0; // ARGB
    virtual QCoro::Task<void> saveSubtitleTextColor(quint32 argb) = 0;
    virtual QCoro::Task<quint32> loadSubtitleBackgroundColor() = 0; // ARGB
    virtual QCoro::Task<void> saveSubtitleBackgroundColor(quint32 argb) = 0;
    virtual QCoro::Task<bool> loadSubtitleBold() = 0;
    virtual QCoro::Task<void> saveSubtitleBold(bool bold) = 0;

    // "default", "ts" or "m3u8".
    virtual QCoro::Task<QString> loadLiveStreamFormat() = 0;
    virtual QCoro::Task<void> saveLiveStreamFormat(QString format) = 0;

    // None means: follow the system.
    virtual QCoro::Task<std::optional<QLocale>> loadPreferredLocale() = 0;
    // Takes None as well, so a loaded value can be passed back unchanged.
    virtual QCoro::Task<void> savePreferredLocale(std::optional<QLocale> locale) = 0;

    // None clears the recent titles of both types.
    virtual QCoro::Task<void> clearRecentMedia(std::optional<MediaItemType> type) = 0;
    virtual QCoro::Task<void> clearRecentChannels() = 0;
};

} // namespace kestro

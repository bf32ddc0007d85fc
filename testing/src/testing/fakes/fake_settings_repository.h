/*
 * Each setting is a public field that a test can preset or inspect, with a load and save pair over
 * it. Every operation raises the shared failure before it reads or changes anything, so a failed
 * save keeps the old value and a failed clear is not recorded. Saves mostly store what they are
 * given; the selected profile id and the hidden categories treat empty input as nothing stored.
 * The two clear operations for recent items hold no history and only record that they were called.
 */
#pragma once

#include "ports/settings_repository.h"
#include "testing/fakes/fake_failure.h"

#include <utility>

#include <QHash>
#include <QList>

namespace kestro::testing {

// The settings in memory, starting from the defaults of a fresh installation.
class FakeSettingsRepository final : public SettingsRepository {
public:
    std::optional<QString> selectedSourceProfileId;
    std::optional<QString> parentalPin;
    // Keyed by scope. saveHiddenCategories leaves no entry for a scope whose set is empty.
    QHash<QString, QSet<QString>> hiddenCategories;
    bool subtitlesEnabled = true;
    double subtitleSize = 64;
    // Alpha, red, green, blue from the top byte down: opaque white here, and a fully transparent
    // background below.
    quint32 subtitleTextColor = 0xFFFFFFFFu;
    quint32 subtitleBackgroundColor = 0;
    bool subtitleBold = true;
    QString liveStreamFormat = QStringLiteral("default");
    std::optional<QLocale> preferredLocale = QLocale(QLocale::English);
    // One entry per clearRecentMedia call: the type, or none for all.
    QList<std::optional<MediaItemType>> clearedRecentMedia;
    int clearedRecentChannels = 0;
    // Shared by all operations, so a test cannot make a single one fail while the others work.
    FakeFailure failure;

    QCoro::Task<std::optional<QString>> loadSelectedSourceProfileId() override
    {
        failure.raiseIfSet();
        // Without the const view the first load would leave the optional set but its string empty,
        // and the next load would report an empty id instead of the real one.
        co_return std::as_const(selectedSourceProfileId);
    }
    QCoro::Task<void> saveSelectedSourceProfileId(std::optional<QString> id) override
    {
        failure.raiseIfSet();
        // An empty id is stored as none, so a load after saving "" gives no selection.
        selectedSourceProfileId = id && !id->isEmpty() ? id : std::nullopt;
        co_return;
    }
    QCoro::Task<bool> hasParentalPin() override
    {
        failure.raiseIfSet();
        // An empty stored PIN counts as no PIN.
        co_return parentalPin && !parentalPin->isEmpty();
    }
    QCoro::Task<void> saveParentalPin(QString pin) override
    {
        failure.raiseIfSet();
        parentalPin = pin;
        co_return;
    }
    QCoro::Task<void> clearParentalPin() override
    {
        failure.raiseIfSet();
        parentalPin.reset();
        co_return;
    }
    QCoro::Task<bool> verifyParentalPin(QString pin) override
    {
        failure.raiseIfSet();
        // With no PIN stored nothing matches, not even an empty entry. The comparison is exact,
        // including case.
        co_return parentalPin && *parentalPin == pin;
    }
    QCoro::Task<QSet<QString>> loadHiddenCategories(QString scope) override
    {
        failure.raiseIfSet();
        // An unknown scope gives an empty set and adds no entry to the map.
        co_return hiddenCategories.value(scope);
    }
    QCoro::Task<void> saveHiddenCategories(QString scope, QSet<QString> categories) override
    {
        failure.raiseIfSet();
        // Dropping the entry reads back the same as storing an empty set, since the load falls
        // back to one. The new set replaces the old one whole; the two are not merged.
        if (categories.isEmpty())
            hiddenCategories.remove(scope);
        else
            hiddenCategories.insert(scope, categories);
        co_return;
    }
    QCoro::Task<bool> loadSubtitlesEnabled() override
    {
        failure.raiseIfSet();
        // Plain numbers and flags are returned directly, as moving them is the same as copying.
        co_return subtitlesEnabled;
    }
    QCoro::Task<void> saveSubtitlesEnabled(bool enabled) override
    {
        failure.raiseIfSet();
        subtitlesEnabled = enabled;
        co_return;
    }
    QCoro::Task<double> loadSubtitleSize() override
    {
        failure.raiseIfSet();
        co_return subtitleSize;
    }
    QCoro::Task<void> saveSubtitleSize(double size) override
    {
        failure.raiseIfSet();
        subtitleSize = size;
        co_return;
    }
    QCoro::Task<quint32> loadSubtitleTextColor() override
    {
        failure.raiseIfSet();
        co_return subtitleTextColor;
    }
    QCoro::Task<void> saveSubtitleTextColor(quint32 argb) override
    {
        failure.raiseIfSet();
        subtitleTextColor = argb;
        co_return;
    }
    QCoro::Task<quint32> loadSubtitleBackgroundColor() override
    {
        failure.raiseIfSet();
        co_return subtitleBackgroundColor;
    }
    QCoro::Task<void> saveSubtitleBackgroundColor(quint32 argb) override
    {
        failure.raiseIfSet();
        subtitleBackgroundColor = argb;
        co_return;
    }
    QCoro::Task<bool> loadSubtitleBold() override
    {
        failure.raiseIfSet();
        co_return subtitleBold;
    }
    QCoro::Task<void> saveSubtitleBold(bool bold) override
    {
        failure.raiseIfSet();
        subtitleBold = bold;
        co_return;
    }
    QCoro::Task<QString> loadLiveStreamFormat() override
    {
        failure.raiseIfSet();
        co_return std::as_const(liveStreamFormat);
    }
    QCoro::Task<void> saveLiveStreamFormat(QString format) override
    {
        failure.raiseIfSet();
        liveStreamFormat = format;
        co_return;
    }
    QCoro::Task<std::optional<QLocale>> loadPreferredLocale() override
    {
        failure.raiseIfSet();
        // No value is a valid answer, distinct from the English default.
        co_return std::as_const(preferredLocale);
    }
    QCoro::Task<void> savePreferredLocale(std::optional<QLocale> locale) override
    {
        failure.raiseIfSet();
        preferredLocale = locale;
        co_return;
    }
    QCoro::Task<void> clearRecentMedia(std::optional<MediaItemType> type) override
    {
        failure.raiseIfSet();
        // Recorded after the failure check, so the list holds only the calls that succeeded.
        clearedRecentMedia.append(type);
        co_return;
    }
    QCoro::Task<void> clearRecentChannels() override
    {
        failure.raiseIfSet();
        ++clearedRecentChannels;
        co_return;
    }
};

} // namespace kestro::testing

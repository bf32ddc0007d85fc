#pragma once

// The settings that the settings page changes and the rest of the window follows: the interface scale
// and language, the live stream format, the subtitle style, the hidden categories and the parental PIN.

#include "engine/completion_latch.h"
#include "features/settings/domain/subtitle_settings.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// The interface scale, 0.7..1.2, stored as "ui.display_scale".
class DisplayScaleNotifier final : public Notifier<double> {
public:
    static constexpr double kMinimum = 0.7;
    static constexpr double kMaximum = 1.2;

    double build();
    QCoro::Task<void> setScale(double scale);
    // The stored scale has been read (and applied, unless a scale was set before it came).
    CompletionLatch &storedRead() { return _storedRead; }

    static double clampScale(double scale);
    // The stored text: none reads as 1, a text that is no number as 1.
    static double parseStored(const std::optional<QString> &text);
    // Decimal text, a whole number with ".0" ("1.0", "0.85").
    static QString storedText(double scale);

private:
    static QCoro::Task<void> loadStored(DisplayScaleNotifier *self, Ref ref, int generation);
    int _generation = 0; // bumped by every build and every setScale: a load only lands on its own build
    CompletionLatch _storedRead;
};

// The interface language; none follows the system.
class PreferredLocaleNotifier final : public Notifier<std::optional<QLocale>> {
public:
    std::optional<QLocale> build();
    void setLocale(std::optional<QLocale> locale);
    // The stored language has been read (and applied, unless one was chosen before it came).
    CompletionLatch &storedRead() { return _storedRead; }

private:
    static QCoro::Task<void> loadStored(PreferredLocaleNotifier *self, Ref ref, int generation);
    bool _loadScheduled = false;
    int _generation = 0;
    CompletionLatch _storedRead;
};

// "default", "ts" or "m3u8".
class LiveStreamFormatNotifier final : public AsyncNotifier<QString> {
public:
    QCoro::Task<QString> build();
    QCoro::Task<void> setFormat(QString format);
};

class SubtitleSettingsNotifier final : public AsyncNotifier<SubtitleSettings> {
public:
    QCoro::Task<SubtitleSettings> build();
    QCoro::Task<void> save(SubtitleSettings settings);
    // Shows another size without storing it.
    void previewSize(double size);
};

extern const FutureProviderFamily<QSet<QString>, QString> hiddenCategoriesProvider;
extern const FutureProvider<bool> parentalPinEnabledProvider;
extern const AsyncNotifierProvider<LiveStreamFormatNotifier> liveStreamFormatProvider;
extern const AsyncNotifierProvider<SubtitleSettingsNotifier> subtitleSettingsProvider;
extern const NotifierProvider<DisplayScaleNotifier> displayScaleProvider;
extern const NotifierProvider<PreferredLocaleNotifier> preferredLocaleProvider;

} // namespace kestro

/*
 * Loads, publishes and stores the settings behind the settings page. Scale and language have a
 * synchronous build, so they give a default at once and fetch the stored value in a scheduled
 * task; a generation number drops that value when a newer one was set in the meantime. Stream
 * format and subtitle style are asynchronous and give their first value when the store has
 * answered. The setters publish the new value before they write it, so listeners do not wait for
 * the store. Scale goes through the metadata store as text, the rest through the settings
 * repository.
 */
#include "features/settings/application/settings_providers.h"

#include "features/settings/data/settings_keys.h"
#include "ports/settings_repository.h"
#include "services/service_providers.h"
#include "services/state_tasks.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace kestro {

// ---- DisplayScaleNotifier

double DisplayScaleNotifier::clampScale(double scale)
{
    // std::clamp would hand a NaN straight back, as each comparison with it is false. Infinities
    // also give 1.0 here, not the nearer bound.
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, kMinimum, kMaximum);
}

double DisplayScaleNotifier::parseStored(const std::optional<QString> &text)
{
    // Text that parses is still clamped: "1.5" gives 1.2 and " 0.5 " gives 0.7, while "abc" gives
    // 1.0.
    bool ok = false;
    const double value = text.value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    return clampScale(ok ? value : 1.0);
}

QString DisplayScaleNotifier::storedText(double scale)
{
    // The shortest text that reads back as the same double, so 0.85 stays "0.85". A plain "1"
    // becomes "1.0"; text with an exponent is left alone, since ".0" after it would not be a
    // number.
    QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

double DisplayScaleNotifier::build()
{
    // The load carries the number of its build. If build makes it 1 and setScale then makes it 2,
    // the load finds 1 against 2 and leaves the state alone.
    const int generation = ++_generation;
    const Ref buildRef = ref();
    later([this, buildRef, generation] {
        if (buildRef.mounted())
            detach(loadStored(this, buildRef, generation), appStateLog, "display scale load");
    });
    return 1.0;
}

QCoro::Task<void> DisplayScaleNotifier::loadStored(DisplayScaleNotifier *self, Ref ref, int generation)
{
    // The function is static and takes ref by value, so after the awaits it can ask ref whether
    // the notifier is still mounted before it touches self.
    PendingMetadataStore pending = ref.read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    const std::optional<QString> text = co_await store->readAppSetting(settings_keys::displayScale);
    // Disposed, rebuilt or set by the user meanwhile: the stored value is stale.
    if (!ref.mounted())
        co_return;
    if (self->_generation == generation)
        self->setState(parseStored(text));
    // Reached also when the value was dropped, so whoever waits on the latch goes on after a
    // setScale that came first.
    self->_storedRead.finish();
}

QCoro::Task<void> DisplayScaleNotifier::setScale(double scale)
{
    const double clamped = clampScale(scale);
    // Bumped before the first await, so a load still under way can no longer replace the user's
    // choice. State and store get the same clamped value.
    ++_generation;
    setState(clamped);
    PendingMetadataStore pending = ref().read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    co_await store->writeAppSetting(settings_keys::displayScale, storedText(clamped));
}

// ---- PreferredLocaleNotifier

std::optional<QLocale> PreferredLocaleNotifier::build()
{
    // The flag keeps a further build from scheduling a second load. The generation is not bumped
    // here, only in setLocale.
    if (!_loadScheduled) {
        _loadScheduled = true;
        const int generation = _generation;
        const Ref buildRef = ref();
        later([this, buildRef, generation] {
            if (buildRef.mounted())
                detach(loadStored(this, buildRef, generation), appStateLog, "language load");
        });
    }
    return QLocale(QLocale::English);
}

QCoro::Task<void> PreferredLocaleNotifier::loadStored(PreferredLocaleNotifier *self, Ref ref, int generation)
{
    const std::shared_ptr<SettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const std::optional<QLocale> stored = co_await settings->loadPreferredLocale();
    if (!ref.mounted())
        co_return; // disposed
    // Marked read once this settles, whichever way.
    const auto read = qScopeGuard([self] { self->_storedRead.finish(); });
    if (self->_generation != generation)
        co_return; // rebuilt, or a language was chosen meanwhile
    // An empty stored value is a choice of its own, to follow the system, and replaces the English
    // that build returned.
    if (!stored) {
        self->setState(std::nullopt);
        co_return;
    }
    // Only the language is kept: a stored Canadian French becomes plain QLocale(French). A
    // language outside the list leaves the English from build in place.
    static const QList<QLocale::Language> supported = {QLocale::English, QLocale::French, QLocale::Spanish,
                                                        QLocale::Arabic};
    if (supported.contains(stored->language()))
        self->setState(QLocale(stored->language()));
}

void PreferredLocaleNotifier::setLocale(std::optional<QLocale> locale)
{
    ++_generation;
    setState(locale);
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    detach(settings->savePreferredLocale(locale), appStateLog, "language save");
}

// ---- live stream format and subtitles

QCoro::Task<QString> LiveStreamFormatNotifier::build()
{
    const std::shared_ptr<SettingsRepository> settings = ref().watch(settingsRepositoryProvider);
    co_return co_await settings->loadLiveStreamFormat();
}

QCoro::Task<void> LiveStreamFormatNotifier::setFormat(QString format)
{
    setState(AsyncValue<QString>::data(format));
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    co_await settings->saveLiveStreamFormat(format);
}

QCoro::Task<SubtitleSettings> SubtitleSettingsNotifier::build()
{
    const std::shared_ptr<SettingsRepository> settings = ref().watch(settingsRepositoryProvider);
    // The five values are read one after another and published together, so listeners do not see a
    // half-filled style.
    SubtitleSettings loaded;
    loaded.enabled = co_await settings->loadSubtitlesEnabled();
    loaded.size = co_await settings->loadSubtitleSize();
    loaded.textColor = co_await settings->loadSubtitleTextColor();
    loaded.backgroundColor = co_await settings->loadSubtitleBackgroundColor();
    loaded.bold = co_await settings->loadSubtitleBold();
    co_return loaded;
}

QCoro::Task<void> SubtitleSettingsNotifier::save(SubtitleSettings settings)
{
    setState(AsyncValue<SubtitleSettings>::data(settings));
    const std::shared_ptr<SettingsRepository> repository = ref().read(settingsRepositoryProvider);
    // Each field is a write of its own, in this order; an exception from one ends the sequence and
    // reaches the awaiting caller.
    co_await repository->saveSubtitlesEnabled(settings.enabled);
    co_await repository->saveSubtitleSize(settings.size);
    co_await repository->saveSubtitleTextColor(settings.textColor);
    co_await repository->saveSubtitleBackgroundColor(settings.backgroundColor);
    co_await repository->saveSubtitleBold(settings.bold);
}

void SubtitleSettingsNotifier::previewSize(double size)
{
    // Before the style has loaded there is no value to vary, and the preview does nothing. The
    // local copy keeps the pointer valid while the new state is set.
    const AsyncValue<SubtitleSettings> current = state();
    if (const SubtitleSettings *value = current.valueOrNull())
        setState(AsyncValue<SubtitleSettings>::data(value->withSize(size)));
}

// One provider for each scope. The hidden categories editor uses its section keys as scopes and
// invalidates each after saving it.
const FutureProviderFamily<QSet<QString>, QString> hiddenCategoriesProvider =
    FutureProvider<QSet<QString>>::family<QString>([](Ref ref, QString scope) -> QCoro::Task<QSet<QString>> {
        const std::shared_ptr<SettingsRepository> settings = ref.watch(settingsRepositoryProvider);
        co_return co_await settings->loadHiddenCategories(scope);
    });

const FutureProvider<bool> parentalPinEnabledProvider([](Ref ref) -> QCoro::Task<bool> {
    const std::shared_ptr<SettingsRepository> settings = ref.watch(settingsRepositoryProvider);
    co_return co_await settings->hasParentalPin();
});

// A const at namespace scope is local to its source file unless declared extern first; the
// declarations in the header make these visible to other files.
const AsyncNotifierProvider<LiveStreamFormatNotifier> liveStreamFormatProvider;
const AsyncNotifierProvider<SubtitleSettingsNotifier> subtitleSettingsProvider;
const NotifierProvider<DisplayScaleNotifier> displayScaleProvider;
const NotifierProvider<PreferredLocaleNotifier> preferredLocaleProvider;

} // namespace kestro

/*
 * Keeps each setting as a text under its key and converts between that text and the typed value.
 * The typed loads and saves go through read, write and remove, which first wait for the store; the
 * two clearRecent operations call the store directly. Loads turn absent or unusable text into a
 * default, so saves need not write defaults up front. PIN hashing and checking run in the
 * background, between the store requests that read and write the hash.
 */
#include "features/settings/data/local_settings_repository.h"

#include "core/concurrency/background_task.h"
#include "features/settings/data/settings_keys.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace keys = settings_keys;

namespace {

const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");
// Stored for "follow the system", which has to differ from an absent key, as that reads as
// English.
const QString systemLanguage = QStringLiteral("system");

// PBKDF2 takes a noticeable moment: never on the interface thread. (Not coroutines themselves: the
// lambdas must not capture a coroutine's parameters.)
QCoro::Task<QString> hashInBackground(ParentalPinHasher hasher, QString pin)
{
    // The hasher is copied and the PIN moved into the lambda, so the job owns all it uses and does
    // not depend on the caller's frame.
    return runInBackground([hasher, pin = std::move(pin)] { return hasher.hash(pin); });
}

QCoro::Task<bool> verifyInBackground(ParentalPinHasher hasher, QString pin, QString stored)
{
    return runInBackground(
        [hasher, pin = std::move(pin), stored = std::move(stored)] { return hasher.verify(pin, stored); });
}

// readFlag compares with the same falseText, so the written and the recognised spelling cannot
// drift apart.
QString flagText(bool value)
{
    return value ? trueText : falseText;
}

} // namespace

LocalSettingsRepository::LocalSettingsRepository(PendingMetadataStore store, ParentalPinHasher pinHasher)
    : _store(std::move(store)), _pinHasher(pinHasher)
{
}

// The key is taken by value because the coroutine may suspend before using it; a reference could
// outlive its text. The same holds for write and remove.
QCoro::Task<std::optional<QString>> LocalSettingsRepository::read(QString key)
{
    auto store = co_await awaitStore(_store);
    co_return co_await store->readAppSetting(std::move(key));
}

QCoro::Task<void> LocalSettingsRepository::write(QString key, QString value)
{
    auto store = co_await awaitStore(_store);
    co_await store->writeAppSetting(std::move(key), std::move(value));
}

QCoro::Task<void> LocalSettingsRepository::remove(QString key)
{
    auto store = co_await awaitStore(_store);
    co_await store->deleteAppSetting(std::move(key));
}

QCoro::Task<bool> LocalSettingsRepository::readFlag(QString key)
{
    // Only "false" turns these off.
    const std::optional<QString> value = co_await read(std::move(key));
    // An empty optional is unequal to any text, so an absent key reads as true, as does any text
    // other than "false".
    co_return value != falseText;
}

QCoro::Task<quint32> LocalSettingsRepository::readColor(QString key, quint32 fallback)
{
    const std::optional<QString> value = co_await read(std::move(key));
    if (!value)
        co_return fallback;
    bool ok = false;
    // Parsed as 64 bits because an opaque colour such as 4294967295 does not fit a signed 32-bit
    // integer.
    const qlonglong number = value->toLongLong(&ok);
    // Also accepts a colour written as a signed 32-bit value.
    if (!ok || number < -2147483648LL || number > 0xFFFFFFFFLL)
        co_return fallback;
    // The conversion wraps modulo 2^32: "-1" becomes 0xFFFFFFFF and "-16777216" becomes
    // 0xFF000000.
    co_return static_cast<quint32>(number);
}

QCoro::Task<std::optional<QString>> LocalSettingsRepository::loadSelectedSourceProfileId()
{
    return read(keys::selectedSourceProfileId);
}

QCoro::Task<void> LocalSettingsRepository::saveSelectedSourceProfileId(std::optional<QString> id)
{
    // An empty id is removed, not stored, so loading gives none afterwards and not an empty text.
    if (!id || id->isEmpty())
        return remove(keys::selectedSourceProfileId);
    return write(keys::selectedSourceProfileId, *id);
}

QCoro::Task<bool> LocalSettingsRepository::hasParentalPin()
{
    const std::optional<QString> stored = co_await read(keys::parentalPinHash);
    co_return stored && !stored->isEmpty();
}

QCoro::Task<void> LocalSettingsRepository::saveParentalPin(QString pin)
{
    // The hash is finished before anything is written, so a failure while hashing leaves the
    // stored one in place.
    const QString hashed = co_await hashInBackground(_pinHasher, std::move(pin));
    co_await write(keys::parentalPinHash, hashed);
}

QCoro::Task<void> LocalSettingsRepository::clearParentalPin()
{
    return remove(keys::parentalPinHash);
}

QCoro::Task<bool> LocalSettingsRepository::verifyParentalPin(QString pin)
{
    const std::optional<QString> stored = co_await read(keys::parentalPinHash);
    // False also means that no PIN is set; hasParentalPin tells the two cases apart.
    if (!stored || stored->isEmpty())
        co_return false;
    // The PIN is copied here, not moved, because saveParentalPin may need it again below.
    const bool matches = co_await verifyInBackground(_pinHasher, pin, *stored);
    // A PIN kept by an older version as a bare digest is replaced by the salted form once it is known.
    if (matches && ParentalPinHasher::needsRehash(*stored))
        co_await saveParentalPin(pin);
    co_return matches;
}

// The scope completes the key: "movies" reads "hidden_categories_movies". Names are separated by
// line feeds, and an absent key gives an empty set.
QCoro::Task<QSet<QString>> LocalSettingsRepository::loadHiddenCategories(QString scope)
{
    const std::optional<QString> stored = co_await read(keys::hiddenCategoriesPrefix + scope);
    QSet<QString> names;
    if (stored) {
        for (const QString &name : stored->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names.insert(name);
    }
    co_return names;
}

QCoro::Task<void> LocalSettingsRepository::saveHiddenCategories(QString scope, QSet<QString> categories)
{
    if (categories.isEmpty())
        return remove(keys::hiddenCategoriesPrefix + scope);
    // QSet has no fixed order, so the names are sorted to give equal sets equal text: News and
    // Drama are stored as Drama, then News.
    QStringList names(categories.cbegin(), categories.cend());
    std::sort(names.begin(), names.end()); // code-unit order
    return write(keys::hiddenCategoriesPrefix + scope, names.join(QLatin1Char('\n')));
}

QCoro::Task<bool> LocalSettingsRepository::loadSubtitlesEnabled()
{
    return readFlag(keys::subtitlesEnabled);
}

QCoro::Task<void> LocalSettingsRepository::saveSubtitlesEnabled(bool enabled)
{
    return write(keys::subtitlesEnabled, flagText(enabled));
}

QCoro::Task<double> LocalSettingsRepository::loadSubtitleSize()
{
    const std::optional<QString> stored = co_await read(keys::subtitleSize);
    bool ok = false;
    const double size = stored ? stored->toDouble(&ok) : 0.0;
    co_return ok && std::isfinite(size) ? size : 64.0;
}

QCoro::Task<void> LocalSettingsRepository::saveSubtitleSize(double size)
{
    // Stored as a whole number, halves away from zero: 47.5 becomes 48. A value that is not finite
    // has no rounding and is saved as the default, 64.
    const long long rounded = std::isfinite(size) ? std::llround(size) : 64;
    return write(keys::subtitleSize, QString::number(rounded));
}

QCoro::Task<quint32> LocalSettingsRepository::loadSubtitleTextColor()
{
    return readColor(keys::subtitleTextColor, 0xFFFFFFFFu);
}

QCoro::Task<void> LocalSettingsRepository::saveSubtitleTextColor(quint32 argb)
{
    // Written as an unsigned decimal: 0xFF000000 is stored as "4278190080", which readColor
    // accepts.
    return write(keys::subtitleTextColor, QString::number(argb));
}

QCoro::Task<quint32> LocalSettingsRepository::loadSubtitleBackgroundColor()
{
    // The default 0 has an alpha of zero, so no background shows until a colour is saved.
    return readColor(keys::subtitleBackgroundColor, 0u);
}

QCoro::Task<void> LocalSettingsRepository::saveSubtitleBackgroundColor(quint32 argb)
{
    return write(keys::subtitleBackgroundColor, QString::number(argb));
}

QCoro::Task<bool> LocalSettingsRepository::loadSubtitleBold()
{
    return readFlag(keys::subtitleBold);
}

QCoro::Task<void> LocalSettingsRepository::saveSubtitleBold(bool bold)
{
    return write(keys::subtitleBold, flagText(bold));
}

QCoro::Task<QString> LocalSettingsRepository::loadLiveStreamFormat()
{
    const std::optional<QString> stored = co_await read(keys::liveStreamFormat);
    // The comparison is exact, so "TS" or any unknown text reads as "default". Saving does not
    // check the format; this is where it is filtered.
    if (stored == QStringLiteral("ts") || stored == QStringLiteral("m3u8"))
        co_return *stored;
    co_return QString::fromLatin1("default");
}

QCoro::Task<void> LocalSettingsRepository::saveLiveStreamFormat(QString format)
{
    return write(keys::liveStreamFormat, std::move(format));
}

// Three outcomes: an absent key gives English, "system" gives none, and any other text is handed
// to QLocale as a language code.
QCoro::Task<std::optional<QLocale>> LocalSettingsRepository::loadPreferredLocale()
{
    const std::optional<QString> stored = co_await read(keys::preferredLanguageCode);
    if (!stored)
        co_return QLocale(QLocale::English);
    if (*stored == systemLanguage)
        co_return std::nullopt;
    co_return QLocale(*stored);
}

QCoro::Task<void> LocalSettingsRepository::savePreferredLocale(std::optional<QLocale> locale)
{
    if (!locale)
        return write(keys::preferredLanguageCode, systemLanguage);
    // Only the language is kept: Austrian German is saved as "de" and loads without its territory.
    return write(keys::preferredLanguageCode, QLocale::languageToCode(locale->language()));
}

QCoro::Task<void> LocalSettingsRepository::clearRecentMedia(std::optional<MediaItemType> type)
{
    auto store = co_await awaitStore(_store);
    // Without a type the name stays empty and is passed on that way.
    std::optional<QString> name;
    if (type)
        name = mediaItemTypeName(*type);
    co_await store->clearRecentMediaItems(name);
}

QCoro::Task<void> LocalSettingsRepository::clearRecentChannels()
{
    auto store = co_await awaitStore(_store);
    co_await store->clearRecentChannels();
}

} // namespace kestro

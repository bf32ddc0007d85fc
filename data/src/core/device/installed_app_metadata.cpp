/*
 * Builds an ordered list of text pairs describing the running app: the one-argument read passes
 * the compiled-in version and build to the other, which asks the host for the model and assembles
 * the list that metadataValue searches.
 */
#include "core/device/installed_app_metadata.h"

#include "core/device/platform_names.h"
#include "kestro/build_config.h"
#include "ports/native_channel.h"

#include <QSysInfo>

namespace kestro {

namespace {

// The channel is taken by value so that the coroutine's frame keeps it alive across the await.
QCoro::Task<std::optional<QString>> deviceModel(std::shared_ptr<NativeChannel> channel)
{
    if (!channel)
        co_return std::nullopt;
    try {
        const QCborValue reply = co_await channel->invoke(QStringLiteral("deviceModel"), QCborValue());
        // A reply of another type falls through to nullopt, just as a failed call does.
        if (reply.isString())
            co_return reply.toString();
    } catch (const std::exception &) {
        // No handler, an error reply or no host: the model stays unknown.
    }
    co_return std::nullopt;
}

QString osVersion()
{
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.isEmpty() ? QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() : pretty;
}

} // namespace

QCoro::Task<InstalledAppMetadataMap> InstalledAppMetadata::read(std::shared_ptr<NativeChannel> windowChannel)
{
    co_return co_await read(std::move(windowChannel), QStringLiteral(KESTRO_VERSION),
                            QStringLiteral(KESTRO_BUILD_NUMBER));
}

QCoro::Task<InstalledAppMetadataMap> InstalledAppMetadata::read(std::shared_ptr<NativeChannel> windowChannel,
                                                                QString version, QString build)
{
    // A version of white space alone counts as missing too; returning here also skips the call to
    // the host.
    if (version.trimmed().isEmpty()) {
        co_return InstalledAppMetadataMap{{QStringLiteral("app_version"), QStringLiteral("unknown")},
                                          {QStringLiteral("app_variant"), appVariantName()}};
    }
    const std::optional<QString> model = co_await deviceModel(std::move(windowChannel));
    InstalledAppMetadataMap map{{QStringLiteral("app_version"), version.trimmed()},
                                {QStringLiteral("app_build"), build.trimmed()},
                                {QStringLiteral("app_variant"), appVariantName()},
                                {QStringLiteral("os_version"), osVersion()}};
    if (model)
        map.append({QStringLiteral("model"), *model});
    co_return map;
}

// A linear search where the first match wins; an absent key gives a null string, which isEmpty()
// cannot tell from a blank app_build.
QString metadataValue(const InstalledAppMetadataMap &map, const QString &key)
{
    for (const auto &[k, v] : map) {
        if (k == key)
            return v;
    }
    return {};
}

} // namespace kestro

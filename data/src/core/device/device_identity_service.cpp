/*
 * Settles the identifier of this installation and keeps it alike in the credential store and in a
 * backup file. load() joins calls on the same store into one run of loadOnce, which asks the host
 * for the machine identity, settles the binding and then takes the identifier from the first
 * source that has one: the stored identifier, the legacy entry, the backup, the binding. Whatever
 * the source, normalizeIdentifier brings it into the one accepted form before it is written back,
 * first to the store and then to the file.
 */
#include "core/device/device_identity_service.h"

#include "core/database/owner_only_files.h"

#include "core/async/in_flight_requests.h"
#include "core/device/platform_names.h"
#include "core/security/secure_store_keys.h"
#include "ports/credential_store.h"
#include "ports/errors.h"
#include "ports/native_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <functional>

namespace kestro {

namespace {

const QString &kIdKey = secure_store_keys::deviceIdentityId;
const QString &kLegacyKey = secure_store_keys::deviceIdentityMac;
const QString &kBindingKey = secure_store_keys::deviceIdentityBinding;

// Precedes the machine identity in the binding. Never change it: machines without a stored identity
// derive their identifier from it.
const QString kBindingSalt = QStringLiteral("KestroDeviceBnd:");
static_assert(sizeof("KestroDeviceBnd:") - 1 == 16);

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString randomBinding()
{
    // 32 bytes are eight quint32 words; hashing them gives 64 hexadecimal digits, the same shape
    // as a binding derived from the machine.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return sha256Hex(bytes);
}

// No channel, or a host that answers with an error, gives nullopt and lets the caller fall back to
// a stored or random binding. A blank or non-text reply throws instead, which ends the load before
// anything is written.
QCoro::Task<std::optional<QString>> machineIdentity(std::shared_ptr<NativeChannel> channel)
{
    if (!channel)
        co_return std::nullopt;
    QCborValue reply;
    try {
        reply = co_await channel->invoke(QStringLiteral("stableIdentity"), QCborValue());
    } catch (const NativeCallError &) {
        co_return std::nullopt; // "identity_unavailable"
    } catch (const NativeNotImplementedError &) {
        co_return std::nullopt;
    }
    const QString text = reply.isString() ? reply.toString() : QString();
    if (text.trimmed().isEmpty())
        throw StateError(QStringLiteral("Unable to establish device identity. Please retry."));
    // Part of the derivation: keep it as it is on every platform.
    co_return QStringLiteral("windows:") + text;
}

// nullopt means that there is no file. One that exists but cannot be opened throws, so it is not
// taken for absent and replaced.
std::optional<QString> readBackup(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot read the device identity backup: ") + file.errorString());
    narrowToOwner(path); // one an older version left open to others
    return QString::fromUtf8(file.readAll());
}

// Writes a neighbouring ".pending" file and renames it over the old one, so a failed write leaves
// the previous backup in place.
void writeBackup(const QString &folder, const QString &path, const QString &identifier)
{
    if (!makeOwnerOnlyFolder(folder))
        throw FileSystemError(QStringLiteral("Cannot create the application support folder."));
    const QString pending = path + QStringLiteral(".pending");
    QFile file(pending);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(QStringLiteral("Cannot write the device identity backup: ") + file.errorString());
    // Narrowed while the file is still empty, before the identifier goes in.
    narrowToOwner(file.handle());
    const QByteArray bytes = identifier.toUtf8();
    // flush() brings errors of the buffered write to light before the old backup is replaced.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemError(QStringLiteral("Cannot write the device identity backup: ") + file.errorString());
    file.close();
    std::error_code error;
    // Replaces an existing target, which QFile::rename refuses to do.
    std::filesystem::rename(pending.toStdString(), path.toStdString(), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot replace the device identity backup: ")
                              + QString::fromStdString(error.message()));
}

QCoro::Task<DeviceIdentity> loadOnce(CredentialStore &store, std::shared_ptr<NativeChannel> channel, QString folder)
{
    const std::optional<QString> machine = co_await machineIdentity(std::move(channel));

    QString binding;
    if (machine) {
        // The salt stands in front, so trimming only affects the end of the host's text: a reply
        // of "abc " hashes "KestroDeviceBnd:windows:abc".
        binding = sha256Hex((kBindingSalt + *machine).trimmed().toUtf8());
    } else {
        binding = (co_await store.readSecret(kBindingKey)).value_or(QString());
        if (binding.isEmpty())
            binding = randomBinding();
    }
    // A derived binding is stored too, so a later run in which the host gives no identity finds it
    // again.
    co_await store.writeSecret(kBindingKey, binding);

    const QString storedId = (co_await store.readSecret(kIdKey)).value_or(QString());
    QString legacy;
    if (storedId.isEmpty())
        legacy = (co_await store.readSecret(kLegacyKey)).value_or(QString());

    const QString backupPath = QDir(folder).filePath(DeviceIdentityService::backupFileName());
    const std::optional<QString> backupContent = readBackup(backupPath);
    std::optional<QString> backup;
    if (backupContent) {
        backup = backupContent->trimmed();
        // A malformed backup, an empty one included, fails the load even when the store holds an
        // identifier.
        if (!DeviceIdentityService::isIdentifier(*backup))
            throw FormatError(QStringLiteral("Stored device identity is invalid"));
    }

    QString identifier;
    if (!storedId.isEmpty()) {
        identifier = DeviceIdentityService::normalizeIdentifier(storedId);
        if (identifier != storedId)
            co_await store.writeSecret(kIdKey, identifier);
    } else {
        // The binding comes last; its 64 digits do not have the identifier form, so
        // normalizeIdentifier hashes them once more.
        const QString source = !legacy.isEmpty() ? legacy : backup ? *backup : binding;
        identifier = DeviceIdentityService::normalizeIdentifier(source);
        co_await store.writeSecret(kIdKey, identifier);
    }

    // Compares the untrimmed content, so a backup with a stray line break is rewritten while an
    // exact one is left alone.
    if (!backupContent || *backupContent != identifier)
        writeBackup(folder, backupPath, identifier);

    co_return DeviceIdentity{identifier, devicePlatformName()};
}

// Loads in flight, keyed by their credential store.
InFlightRequests<DeviceIdentity> &pendingLoads()
{
    static InFlightRequests<DeviceIdentity> loads;
    return loads;
}

} // namespace

DeviceIdentityService::DeviceIdentityService(CredentialStore &store, std::shared_ptr<NativeChannel> windowChannel,
                                             QString supportFolder)
    : _store(store), _channel(std::move(windowChannel)), _supportFolder(std::move(supportFolder))
{
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::load()
{
    // The store's address is the key: services on one store share a load, so two first runs cannot
    // each make a random binding.
    const QString key = QString::number(reinterpret_cast<quintptr>(&_store), 16);
    // The channel and folder are copied, so the load does not depend on this service; the store is
    // held by reference and must outlive it.
    std::function<QCoro::Task<DeviceIdentity>()> start = [&store = _store, channel = _channel,
                                                          folder = _supportFolder] {
        return loadOnce(store, channel, folder);
    };
    QCoro::Task<DeviceIdentity> shared = pendingLoads().run(key, std::move(start));
    co_return co_await std::move(shared);
}

bool DeviceIdentityService::isIdentifier(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
    return pattern.match(text).hasMatch();
}

// The same input gives the same result, and a result passed in again comes back unchanged, since
// it already has the identifier form.
QString DeviceIdentityService::normalizeIdentifier(const QString &stored)
{
    const QString text = stored.trimmed().toUpper();
    if (isIdentifier(text))
        return text;
    QByteArray bytes = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(6);
    // Sets bit 1 and clears bit 0 of the first byte: 0x45 becomes 0x47, then 0x46.
    bytes[0] = char((quint8(bytes[0]) | 0x02) & ~0x01);
    QStringList groups;
    // Each byte fills two digits, so 5 gives "05" and the result passes isIdentifier.
    for (const char b : bytes)
        groups.append(QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper());
    return groups.join(u':');
}

} // namespace kestro

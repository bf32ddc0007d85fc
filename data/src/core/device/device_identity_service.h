#pragma once

#include "core/device/device_identity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kestro {

class CredentialStore;
class NativeChannel;

// Produces the device identifier: from the secure store, restored from the backup file
// "device-identity-v1" in the application-support folder when the store lost it, or derived from the
// machine's identity (asked of the host's window channel) when nothing is stored.
class DeviceIdentityService {
public:
    // windowChannel may be null (no host): the binding then comes from the store or random bytes.
    DeviceIdentityService(CredentialStore &store, std::shared_ptr<NativeChannel> windowChannel, QString supportFolder);

    // Concurrent loads over the same credential store share one run.
    QCoro::Task<DeviceIdentity> load();

    // Trimmed and upper-cased; a text not in the identifier form becomes the locally administered
    // unicast address made of the first six bytes of its SHA-256.
    static QString normalizeIdentifier(const QString &stored);
    static bool isIdentifier(const QString &text);
    static QString backupFileName() { return QStringLiteral("device-identity-v1"); }

private:
    CredentialStore &_store;
    std::shared_ptr<NativeChannel> _channel;
    QString _supportFolder;
};

} // namespace kestro

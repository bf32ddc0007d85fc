// The files the program keeps beside its databases, and their folders, are readable by their owner
// only: made so when new, narrowed when an older version left them open to others.
#include "core/database/database_location.h"
#include "core/database/migration_lock.h"
#include "core/device/device_identity_service.h"

#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/fakes/fake_native_channel.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

void openToOthers(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

} // namespace

TEST(OwnerOnlyFiles, TheDatabaseFolderAndItsLockFilesAreTheOwnersAlone)
{
    const mode_t before = ::umask(022);
    TempDir documents;
    const QString folder = documents.file(QStringLiteral("Kestro Player"));
    const QString lock = folder + QStringLiteral("/.migration.lock");

    prepareDatabaseLocation(documents.path());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(lock), 0600u);

    // Left open by an older version: the next start narrows both.
    openToOthers(folder, 0755);
    openToOthers(lock, 0644);
    prepareDatabaseLocation(documents.path());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(lock), 0600u);

    // The lock of a guide download beside its database is made the same way.
    const QString guideLock = documents.file(QStringLiteral("guide.sqlite.sync-lock"));
    { MigrationLock held(std::filesystem::path(guideLock.toStdU16String())); }
    EXPECT_EQ(modeOf(guideLock), 0600u);
    openToOthers(guideLock, 0644);
    { MigrationLock held(std::filesystem::path(guideLock.toStdU16String())); }
    EXPECT_EQ(modeOf(guideLock), 0600u);
    ::umask(before);
}

TEST(OwnerOnlyFiles, TheDeviceIdentityBackupAndItsFolderAreTheOwnersAlone)
{
    const mode_t before = ::umask(022);
    TempDir home;
    const QString support = home.file(QStringLiteral("support"));
    const QString backup = support + u'/' + DeviceIdentityService::backupFileName();
    FakeCredentialStore store;
    auto channel = std::make_shared<FakeNativeChannel>();

    await(DeviceIdentityService(store, channel, support).load());
    EXPECT_EQ(modeOf(support), 0700u);
    EXPECT_EQ(modeOf(backup), 0600u);

    // A backup an older version left open, that is up to date and so not written again.
    openToOthers(backup, 0644);
    openToOthers(support, 0755);
    await(DeviceIdentityService(store, channel, support).load());
    EXPECT_EQ(modeOf(backup), 0600u);
    ::umask(before);
}

// What the window says when its store fails: a keyring that is missing or locked, a read-only or full
// disk, a damaged or foreign database file. The real composition root over the real store on disk
// (opened the way the program opens it, from a documents folder), the real secure store.
#include "app_container_fixture.h"

#include "assets/app_assets.h"
#include "app/app_entry_screen.h"
#include "buttons/app_button.h"
#include "core/database/sqlite_connection.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_state_card.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "ports/errors.h"
#include "ports/favorites_repository.h"
#include "testing/catalog_fixtures.h"
#include "testing/child_test.h"
#include "testing/loopback_server.h"
#include "testing/private_keyring.h"
#include "testing/random_bytes.h"
#include "testing/screenshots.h"
#include "testing/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestro;
using namespace kestro::testing;
using Page = AppEntryScreen::Page;

namespace {

// Set in the child process of a keyring test: which keyring it runs against.
const char *const kKeyringVariable = "KESTRO_TEST_STORE_KEYRING";

class StoreFailurePages : public AppContainerTest {
protected:
    void SetUp() override
    {
        // A keyring test's child talks to a session bus of its own, fixed before anything uses the bus.
        if (const QString keyring = qEnvironmentVariable(kKeyringVariable); !keyring.isEmpty()) {
            privateKeyring = std::make_unique<PrivateKeyring>(keyring == u"missing" ? PrivateKeyring::Start::BusOnly
                                                                                      : PrivateKeyring::Start::WithKeyring);
            ASSERT_FALSE(privateKeyring->busAddress().isEmpty()) << privateKeyring->error().toStdString();
            qputenv("DBUS_SESSION_BUS_ADDRESS", privateKeyring->busAddress().toUtf8());
        }
        documents = dir.file(QStringLiteral("Documents"));
        QDir().mkpath(documents);
        // The store is opened as the program opens it: prepared in the documents folder.
        customizeEnvironment = [this](AppEnvironment &environment) {
            if (!supportFolder.isEmpty())
                environment.supportFolder = supportFolder;
            environment.openStore = [this](std::shared_ptr<CredentialStore> secrets)
                -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
                ++storeOpenings;
                QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening =
                    LocalMetadataStore::openIn(documents, std::move(secrets));
                std::shared_ptr<LocalMetadataStore> store = co_await std::move(opening);
                openedStores.push_back(store);
                co_return store;
            };
        };
        AppContainerTest::SetUp();
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
        ScriptedResponse playlist;
        playlist.body = kTwoChannelPlaylist;
        playlist.contentType = "audio/x-mpegurl";
        playlists.route("GET", "/list.m3u", playlist);
    }
    void TearDown() override
    {
        closeWindow();
        AppContainerTest::TearDown();
    }

    QString databasePath() const { return documents + QStringLiteral("/Kestro Player/kestro_player.sqlite"); }

    AppEntryScreen *open(AppLanguage language = AppLanguage::en)
    {
        closeWindow();
        root = new QWidget;
        container->attachTo(root);
        AppThemeContext::install(root);
        AppLocalizationScope::install(root, language);
        root->resize(1280, 800);
        auto *navigator = new Navigator(root);
        navigator->resize(root->size());
        auto pushed = navigator->push(PageRoute::create([this]() -> QWidget * { return screen = new AppEntryScreen(root); }));
        Q_UNUSED(pushed);
        root->show();
        return screen;
    }
    void closeWindow()
    {
        delete root;
        root = nullptr;
    }
    // A new window over a new container on the same files, as at the next start.
    void restart()
    {
        closeWindow();
        disposeContainer();
        // A program that starts again has nothing of its last run in memory: the work the old stores
        // still do in the background (the sweep of the secure store at their opening) ends first, so that
        // no secret they learnt reaches the next run's stores on this file.
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(openedStores.cbegin(), openedStores.cend(),
                               [](const std::shared_ptr<LocalMetadataStore> &store) { return store.use_count() == 1; });
        })) << "a store of the last run is still in use";
        openedStores.clear();
        container = makeContainer();
    }
    bool reaches(Page page)
    {
        return waitUntil([&] { return screen && screen->page() == page; });
    }
    AppStateCard *card() const { return screen ? screen->findChild<AppStateCard *>() : nullptr; }
    QString notice() const
    {
        AppNotificationHost *host = screen ? AppNotificationHost::of(screen) : nullptr;
        return host && host->current() ? host->current()->message() : QString();
    }
    QString text(AppLanguage language, AppText key) const { return AppLocalizations::forLanguage(language).text(key); }

    // The user's road to a stored playlist: onboarding done, an M3U playlist saved and opened once.
    // With a username and password the playlist is a provider account whose link carries them, which
    // this server does not serve: then only its secrets matter, not its channels.
    void storePlaylist(std::optional<QString> username = std::nullopt, std::optional<QString> password = std::nullopt)
    {
        const bool account = username.has_value();
        await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding());
        const QString address = account ? QStringLiteral("/get.php?username=%1&password=%2")
                                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(*username)),
                                                   QString::fromLatin1(QUrl::toPercentEncoding(password.value_or(QString()))))
                                        : QStringLiteral("/list.m3u");
        SourceProfile profile = m3uProfile(QStringLiteral("p1"), playlists.url(address));
        profile.username = username;
        profile.password = password;
        saveProfile(profile);
        select(profile.id);
        open();
        ASSERT_TRUE(reaches(Page::Shell));
        if (!account) {
            ASSERT_EQ(value(availableChannelsProvider).size(), 2);
        }
    }

    // The error page of the playlist step, in both directions, with the sentence for the failure.
    void expectSourcesCard(AppText sentence, const QString &shot)
    {
        for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
            open(language);
            ASSERT_TRUE(reaches(Page::SourcesError));
            ASSERT_TRUE(card());
            EXPECT_EQ(card()->title(), text(language, AppText::sourceLibraryUnavailable));
            EXPECT_EQ(card()->message(), text(language, sentence));
            saveScreenshot(root, QStringLiteral("%1-%2").arg(shot, appLanguageCode(language)));
        }
    }

    void pressRefresh() { screen->findChild<AppButton *>(QStringLiteral("entry-error-refresh"))->press(); }

    std::unique_ptr<PrivateKeyring> privateKeyring;
    QString documents;
    QString supportFolder; // when set, the support folder of the containers made from then on
    LoopbackServer playlists;
    QWidget *root = nullptr;
    QPointer<AppEntryScreen> screen;
};

} // namespace

// A damaged database file, and one of another program, are kept aside and the window starts anew on
// an empty library (onboarding), saying so once; the next start says nothing.
TEST_F(StoreFailurePages, ADamagedOrForeignDatabaseIsKeptAsideAndToldOnce)
{
    struct Case {
        const char *name;
        AppLanguage language;
        bool foreign;
    };
    for (const Case c : {Case{"damaged", AppLanguage::en, false}, Case{"damaged", AppLanguage::ar, false},
                         Case{"foreign", AppLanguage::en, true}, Case{"foreign", AppLanguage::ar, true}}) {
        SCOPED_TRACE(std::string(c.name) + " " + appLanguageCode(c.language).toStdString());
        restart();
        QDir(documents).removeRecursively();
        QDir().mkpath(documents + QStringLiteral("/Kestro Player"));
        if (c.foreign) {
            auto db = SqliteConnection::open(databasePath());
            db.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
        } else {
            QFile file(databasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(randomBytes(32768, 7));
        }
        QFile original(databasePath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();

        open(c.language);
        ASSERT_TRUE(reaches(Page::Onboarding));
        const QString expected =
            text(c.language, c.foreign ? AppText::foreignLibraryFileSetAside : AppText::damagedLibraryFileSetAside);
        ASSERT_TRUE(waitUntil([&] { return notice() == expected; })) << notice().toStdString();
        saveScreenshot(root, QStringLiteral("store-%1-set-aside-%2").arg(QLatin1String(c.name), appLanguageCode(c.language)));
        const QStringList kept = QDir(documents + QStringLiteral("/Kestro Player"))
                                     .entryList({QStringLiteral("kestro_player.sqlite.*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile keptFile(documents + QStringLiteral("/Kestro Player/") + kept.front());
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), bytes);

        restart();
        open(c.language);
        ASSERT_TRUE(reaches(Page::Onboarding));
        letTurnsPass(); // the turns in which the first opening's notice came
        EXPECT_TRUE(notice().isEmpty()) << notice().toStdString();
    }
}

// A documents folder on a read-only disk: the playlist step says the folder cannot be written. A
// read-only mount where the test can make one, else (not as root) a folder without write permission.
TEST_F(StoreFailurePages, AReadOnlyFolderSaysSo)
{
    SmallDisk disk(documents, 8 << 20);
    if (!disk.mounted() && ::geteuid() == 0)
        GTEST_SKIP() << "needs a read-only mount (" << disk.error().toStdString() << ") or a user that file permissions stop";
    storePlaylist();
    restart();
    const QString folder = documents + QStringLiteral("/Kestro Player");
    if (disk.mounted()) {
        // The store of the run before closes its files on its own worker: the disk is busy until it has.
        ASSERT_TRUE(waitUntil([&] { return disk.makeReadOnly(); })) << disk.error().toStdString();
    } else {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            ::chmod(QFile::encodeName(folder + u'/' + name).constData(), 0400);
        ::chmod(QFile::encodeName(folder).constData(), 0500);
    }
    // What is stored shows, and the window says why nothing can be saved.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        restart(); // a start on the folder as it is now
        open(language);
        ASSERT_TRUE(reaches(Page::Shell)) << (card() ? card()->message().toStdString() : std::string());
        EXPECT_EQ(value(availableChannelsProvider).size(), 2);
        ASSERT_TRUE(waitUntil([&] { return notice() == text(language, AppText::storageFolderReadOnly); })) << notice().toStdString();
        saveScreenshot(root, QStringLiteral("store-read-only-%1").arg(appLanguageCode(language)));
    }
    if (!disk.mounted()) {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            ::chmod(QFile::encodeName(folder + u'/' + name).constData(), 0600);
    }
}

// On a full disk the window opens on the stored playlist and catalogue; a save that fails says the
// disk is full, and what was stored before is still there.
TEST_F(StoreFailurePages, AFullDiskStillShowsTheStoredCatalogue)
{
    SmallDisk disk(documents, 16 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own: " << disk.error().toStdString();
    // The guide snapshots and the device identity live on the same disk, as in the user's home.
    supportFolder = documents + QStringLiteral("/support");
    restart();
    storePlaylist();
    restart();
    ASSERT_TRUE(disk.fill()) << disk.error().toStdString();

    open();
    ASSERT_TRUE(reaches(Page::Shell)) << (card() ? card()->message().toStdString() : std::string());
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);

    const std::shared_ptr<FavoritesRepository> favorites = container->read(favoritesRepositoryProvider);
    const Channel channel = value(availableChannelsProvider).front();
    std::exception_ptr failure;
    try {
        await(favorites->setFavoriteChannel(channel.id, true, channel));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(userFacingErrorMessage(root, failure), text(AppLanguage::en, AppText::storageDiskFull));
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
}

// No Secret Service on the session at all: a playlist that keeps no secret opens with its catalogue
// (one that needs the keyring says so: see the locked keyring below).
TEST_F(StoreFailurePages, WithoutASecretServiceAPlaylistWithoutSecretsOpens)
{
    if (qEnvironmentVariable(kKeyringVariable) != u"missing") {
        TempDir home;
        const auto failed = runTestInChild("StoreFailurePages.WithoutASecretServiceAPlaylistWithoutSecretsOpens",
                                           {{QString::fromLatin1(kKeyringVariable), QStringLiteral("missing")}}, home);
        EXPECT_FALSE(failed.has_value()) << *failed;
        return;
    }
    // The playlist was added while the keyring still ran; an M3U playlist keeps no secret.
    {
        const std::shared_ptr<LocalMetadataStore> opened = store();
        await(opened->setOnboardingComplete());
        await(opened->saveProfile(m3uProfile(QStringLiteral("p1"), playlists.url(QStringLiteral("/list.m3u")))));
        await(opened->saveCachedChannels(QStringLiteral("p1"), {testChannel(QStringLiteral("a")), testChannel(QStringLiteral("b"))}));
        await(opened->writeAppSetting(QStringLiteral("selected_source_profile_id"), QStringLiteral("p1")));
    }
    open();
    ASSERT_TRUE(reaches(Page::Shell)) << (card() ? card()->message().toStdString() : std::string());
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
}

// A locked keyring under the only playlist, an account whose link holds its login: the playlist step
// says the keyring is missing or locked; unlocking it, then Refresh, opens the library with its secrets.
TEST_F(StoreFailurePages, ALockedKeyringSaysSoAndUnlockingThenRefreshRecovers)
{
    if (qEnvironmentVariable(kKeyringVariable) != u"locked") {
        TempDir home;
        const auto failed = runTestInChild("StoreFailurePages.ALockedKeyringSaysSoAndUnlockingThenRefreshRecovers",
                                           {{QString::fromLatin1(kKeyringVariable), QStringLiteral("locked")}}, home);
        EXPECT_FALSE(failed.has_value()) << *failed;
        return;
    }
    storePlaylist(QStringLiteral("viewer"), QStringLiteral("Zq7+Kp/9 x!w"));
    // The keyring is locked before the program starts again, so the new run learns no secret from it.
    ASSERT_TRUE(privateKeyring->lock()) << privateKeyring->error().toStdString();
    restart();
    expectSourcesCard(AppText::systemKeyringMissingOrLocked, QStringLiteral("store-keyring-locked"));
    ASSERT_TRUE(privateKeyring->unlock()) << privateKeyring->error().toStdString();
    pressRefresh();
    ASSERT_TRUE(reaches(Page::Shell)) << (card() ? card()->message().toStdString() : std::string());
    const QList<SourceProfile> profiles = await(container->read(sourceProfilesRepositoryProvider)->loadProfiles());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.front().password, std::optional<QString>(QStringLiteral("Zq7+Kp/9 x!w")));
}

// The Playlists tab in a real window over the real container, the store on disk, the test keyring,
// the service stand-in and loopback providers: adding every kind of playlist, editing, selecting and
// deleting with failures, the layouts and the access panel.
#include "../../app/app_container_fixture.h"
#include "../../app/app_window_fixture.h"

#include "app/device_access_identity.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"
#include "core/theme/app_theme_context.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "features/sources/application/playlist_file_picker.h"
#include "features/sources/presentation/playlist_access_panel.h"
#include "features/sources/presentation/source_profile_form.h"
#include "features/sources/presentation/source_profiles_screen.h"
#include "features/sources/presentation/sources_kit.h"
#include "buttons/app_icon_button.h"
#include "widgets/app_state_card.h"
#include "identity/kestro_identity_field.h"
#include "notifications/app_snack_bar.h"
#include "identity/kestro_branded_qr.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "playlists/playlist_manager_widgets.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/window_helpers.h"
#include "testing/xtream_stand_in.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <future>

using kestro::testing::await;
using kestro::testing::RecordedRequest;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The "+" and "&" need escaping in a query, so the password has two spellings: as typed, and
// pw-7Hq%2Bx%26y inside an address. The search of the database looks for both.
const QString kPassword = QStringLiteral("pw-7Hq+x&y");
const QString kUsername = QStringLiteral("viewer-93k");

// The real repository, refusing the next save or delete once when asked to.
class FlakyProfiles final : public SourceProfilesRepository {
public:
    explicit FlakyProfiles(std::shared_ptr<SourceProfilesRepository> real) : _real(std::move(real)) {}
    QCoro::Task<QList<SourceProfile>> loadProfiles() override { return _real->loadProfiles(); }
    QCoro::Task<void> saveProfile(SourceProfile profile) override
    {
        // The flag is cleared before the throw, so the next try reaches the real store. As this is
        // a coroutine, the exception comes out where the task is awaited. Nothing has been written
        // by then.
        if (failNextSave) {
            failNextSave = false;
            throw std::runtime_error("disk full");
        }
        co_await _real->saveProfile(std::move(profile));
    }
    QCoro::Task<void> deleteProfile(QString id) override
    {
        // Fails the same way as a save: once, before the real store is touched, so the playlist is
        // still there for the next try.
        if (failNextDelete) {
            failNextDelete = false;
            throw std::runtime_error("database is locked");
        }
        co_await _real->deleteProfile(std::move(id));
    }
    QCoro::Task<void> completeOnboarding() override { return _real->completeOnboarding(); }
    QCoro::Task<bool> isOnboardingComplete() override { return _real->isOnboardingComplete(); }

    // Set by a test just before the action that should fail. Each flag covers one call and resets
    // itself.
    bool failNextSave = false;
    bool failNextDelete = false;

private:
    std::shared_ptr<SourceProfilesRepository> _real;
};

// Runs the page over the base fixture's container, rebuilt with two overrides: the repository that
// can fail on demand and a file picker the test controls. A test fills the stores first, calls
// show(), and then works through the page's own controls. The window has to go before the
// container does.
class SourceProfilesScreenTest : public kestro::testing::AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // The base setup can skip or fail without leaving this function, so the rest is stopped by
        // hand before it uses a container that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Overrides are handed over when a container is made, so the base's container is replaced
        // and not changed.
        disposeContainer();
        std::vector<Override> overrides;
        // Runs when the container builds the repository, so flaky is null until then. Building it
        // again would put a new wrapper with both flags off in its place.
        overrides.push_back(sourceProfilesRepositoryProvider.overrideWith([this](Ref ref) {
            auto real = std::make_shared<LocalSourceProfilesRepository>(ref.watch(pendingMetadataStoreProvider),
                                                                        ref.watch(secureStoreProvider));
            flaky = std::make_shared<FlakyProfiles>(real);
            return std::shared_ptr<SourceProfilesRepository>(flaky);
        }));
        overrides.push_back(playlistFilePickerProvider.overrideWith([this](Ref) {
            return PlaylistFilePicker([this](QWidget *parent) -> QCoro::Task<std::optional<QString>> {
                // Counted before the answer is given. A cancelled pick changes nothing in the
                // form, so this count is the one sign a test can wait for.
                ++pickerCalls;
                if (systemDialog)
                    co_return co_await pickPlaylistFileWithSystemDialog(parent);
                co_return pickedFile;
            });
        }));
        container = makeContainer(std::move(overrides));
        // Three channels, against one in the second list and one on the Xtream server, so a
        // channel count or name tells which source was downloaded.
        provider.route("GET", "/lounge.m3u",
                       ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://s/1\n"
                                              "#EXTINF:-1 group-title=\"News\",Two\nhttp://s/2\n"
                                              "#EXTINF:-1 group-title=\"Sport\",Three\nhttp://s/3\n"));
        provider.route("GET", "/second.m3u", ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,Solo\nhttp://s/9\n"));
        xtream.reply("get_live_streams",
                     ScriptedResponse::json(R"([{"stream_id":1,"num":1,"name":"Xtream One","category_id":"7"}])"));
        xtream.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"7","category_name":"News"}])"));
    }
    void TearDown() override
    {
        // The page in the window works over the container, so the window is destroyed while the
        // container still exists.
        window.reset();
        // A test may have disposed of the container itself, as the one that searches the database
        // file does. The base teardown runs only while there still is one.
        if (container)
            AppContainerTest::TearDown();
    }

    // The tab in a window of the size, on the first page of the window's navigator.
    SourceProfilesScreen *show(QSize size, AppLanguage language = AppLanguage::en)
    {
        // Takes the place of any earlier window, and with it the earlier page: navigator and
        // screen are set again on the next line.
        window = kestro::testing::makeAppWindow(*container, size, language);
        screen = kestro::testing::showOnFirstPage<SourceProfilesScreen>(*window, navigator);
        // The page is handed out only when its summary is visible, so a test can read widgets
        // straight away.
        EXPECT_TRUE(waitUntil([this] { return screen->findChild<QWidget *>(QStringLiteral("playlist-summary"))->isVisible(); }));
        return screen;
    }
    void resizeWindow(QSize size)
    {
        window->resize(size);
        // Lets the resize and layout events run, so that sizes and columns read after this call
        // belong to the new window size.
        QCoreApplication::processEvents();
    }
    void signIn()
    {
        const QString token = service.issueToken();
        // Kept so that expectNoSecretsOnDisk() can look for the token as well.
        serviceToken = token;
        await(container->read(secureStoreProvider)->writeSecret(secure_store_keys::apiToken, token));
    }
    void giveIdentity(const QString &key)
    {
        await(container->read(secureStoreProvider)->writeSecret(secure_store_keys::deviceKey, key));
        // The identity does not follow a key written straight to the store. It is dropped here and
        // read again on the next line, before a page shows it.
        container->invalidate(deviceAccessIdentityProvider);
        value(deviceAccessIdentityProvider);
    }
    QList<SourceProfile> profiles() { return container->read(sourceProfilesControllerProvider).valueOr({}); }
    std::optional<QString> selected() { return container->read(selectedSourceProfileIdProvider); }

    // Looks through all descendants, hidden ones too, so finding a widget says nothing about its
    // visibility. A missing one is reported by name and comes back as null.
    template <typename W = QWidget>
    W *find(QWidget *root, const QString &name)
    {
        W *widget = root->findChild<W *>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    // The dialog's form while one is open.
    SourceProfileForm *dialogForm()
    {
        // Null both without a dialog and when the dialog has no form, so the same call serves to
        // wait for the opening and for the closing.
        QWidget *dialog = navigator->findChild<QWidget *>(QStringLiteral("source-profile-dialog"));
        return dialog ? dialog->findChild<SourceProfileForm *>() : nullptr;
    }
    static void type(SourcesTextField *field, const QString &text)
    {
        // The old text is cleared directly, and the new text then arrives as key presses on the
        // inner input, the way a user's typing does.
        field->setText(QString());
        QTest::keyClicks(field->input(), text);
    }
    void fill(SourceProfileForm *form, const QString &name, const QString &text)
    {
        type(find<SourcesTextField>(form, name), text);
    }
    // Presses the button and waits until the form is no longer saving.
    void saveWith(SourceProfileForm *form)
    {
        // Checks that the save button can be found by its name in the form's window. The press
        // itself goes through the form.
        find<AppButton>(form->window(), QStringLiteral("source-save-button"));
        form->saveButton()->press();
        // The form is asked again after the save, so this is for a form that stays: the inline
        // one, or a dialog whose save fails. Where a dialog closes on success, the tests press the
        // button and wait for dialogForm() to become null.
        ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
    }
    QString snackText() { return kestro::testing::shownNotification(screen); }
    PlaylistManagerCard *card(const QString &id)
    {
        // Cards are matched by the profile id they carry as a property and not by position.
        // Without a match the result is null, which the waits check before they use the card.
        for (PlaylistManagerCard *c : screen->cards())
            if (c->property("profileId").toString() == id)
                return c;
        return nullptr;
    }
    // The database file and its write-ahead log as they lie on disk.
    QByteArray databaseBytes()
    {
        QByteArray bytes;
        // With a write-ahead log, recent writes can lie in the -wal file before SQLite moves them
        // into the main one. Searching the main file alone could miss a secret. A file that is not
        // there is skipped.
        for (const QString &name : {QStringLiteral("kestro_player.sqlite"), QStringLiteral("kestro_player.sqlite-wal")}) {
            QFile file(dir.file(name));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }
    void expectNoSecretsOnDisk()
    {
        const QByteArray bytes = databaseBytes();
        // Without any bytes the search below would find nothing and pass for the wrong reason.
        ASSERT_FALSE(bytes.isEmpty());
        // The password is searched for in its escaped spelling too, as a stored playlist address
        // would carry it.
        for (const QString &secret : {kPassword, kUsername, QString::fromLatin1(QUrl::toPercentEncoding(kPassword)), serviceToken}) {
            // The token is empty in a test that never signed in, and every byte array contains an
            // empty one.
            if (!secret.isEmpty()) {
                EXPECT_FALSE(bytes.contains(secret.toUtf8())) << "the database file holds " << secret.toStdString();
            }
        }
    }
    void shot(const QString &name)
    {
        QCoreApplication::processEvents();
        kestro::testing::saveScreenshot(window.get(), name);
    }

    std::unique_ptr<QWidget> window;
    // Set by show() along with the screen. Neither is owned here, and both are stale once the
    // window is reset, until the next show().
    Navigator *navigator = nullptr;
    SourceProfilesScreen *screen = nullptr;
    std::shared_ptr<FlakyProfiles> flaky;
    // No value stands for a cancelled picker, which is what a test gets until it sets a path.
    std::optional<QString> pickedFile;
    bool systemDialog = false;
    int pickerCalls = 0;
    QString serviceToken;
    kestro::testing::LoopbackServer provider;
    kestro::testing::XtreamStandIn xtream;
};

TEST_F(SourceProfilesScreenTest, AnEmptyListShowsTheCountZeroAndNoSourcesAndTheAddControlStillWorks)
{
    show({1280, 800});
    EXPECT_TRUE(screen->isWide());
    PlaylistAccessPanel *panel = screen->accessPanel();
    // Neither a device key nor an identifier has been stored yet, so both identity fields show
    // their fallback texts. Without them there is no link, and the QR tile stays hidden.
    EXPECT_EQ(find<QLabel>(panel, QStringLiteral("playlist-summary-info"))->text(), QStringLiteral("Your playlists  -  0"));
    EXPECT_EQ(find<KestroIdentityField>(panel, QStringLiteral("playlist-summary-mac"))->value(), QStringLiteral("MAC unavailable"));
    EXPECT_EQ(find<KestroIdentityField>(panel, QStringLiteral("playlist-summary-key"))->value(),
              QStringLiteral("Device key unavailable"));
    EXPECT_FALSE(panel->link());
    EXPECT_FALSE(panel->qrTile()->isVisible());
    auto *empty = find<AppStateCard>(screen, QStringLiteral("playlist-empty-card"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("No sources yet"));
    shot(QStringLiteral("playlists_empty_1280x800_en"));

    // Wide: the add control goes to the inline form's name field.
    find<AppButton>(screen, QStringLiteral("create-source-button"))->press();
    // Waited for and not checked at once, as the focus may arrive a few events after the press.
    EXPECT_TRUE(waitUntil([&] { return find<SourcesTextField>(screen->inlineForm(), QStringLiteral("source-name-field"))->input()->hasFocus(); }));

    // Narrow: it opens the form in a dialog, which Cancel closes.
    resizeWindow({760, 800});
    EXPECT_FALSE(screen->isWide());
    EXPECT_FALSE(screen->inlinePanel()->isVisible());
    find<AppButton>(screen, QStringLiteral("create-source-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
    // No existing profile in the form means that saving it would add a playlist and not edit one.
    EXPECT_FALSE(dialogForm()->existing());
    shot(QStringLiteral("playlists_form_m3u_dialog_760x800_en"));
    dialogForm()->cancelButton()->press();
    // The form being gone is not enough: a depth of 1 shows that the navigator is back on the page
    // itself.
    EXPECT_TRUE(waitUntil([&] { return dialogForm() == nullptr && navigator->depth() == 1; }));
}

TEST_F(SourceProfilesScreenTest, LayoutsFollowThePageWidth)
{
    show({939, 800});
    // The page is 40 narrower than this window: 939 gives 899 and 940 gives 900, the two sides of
    // the wide limit. The windows 500 high used further down lose only 16, so 606 gives 590.
    EXPECT_EQ(screen->pageWidth(), 899);
    EXPECT_FALSE(screen->isWide());
    EXPECT_EQ(screen->cardColumns(), 2);
    resizeWindow({940, 800});
    EXPECT_EQ(screen->pageWidth(), 900);
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(screen->inlinePanel()->isVisible());
    // The list drops from two columns to one as the page grows by a single pixel, because the
    // inline form now takes its share of the width.
    EXPECT_EQ(screen->cardColumns(), 1);

    struct Case {
        QSize window;
        double page;
        int columns;
    };
    // 720 not compact gives 2; 590 compact gives 1; 650 compact gives 2.
    for (const Case &c : {Case{{760, 800}, 720, 2}, Case{{606, 500}, 590, 1}, Case{{666, 500}, 650, 2}}) {
        resizeWindow(c.window);
        EXPECT_EQ(screen->pageWidth(), c.page);
        EXPECT_EQ(screen->cardColumns(), c.columns) << c.page;
    }

    // Below 520 the add control is an icon button with the tooltip.
    resizeWindow({535, 500});
    EXPECT_EQ(screen->pageWidth(), 519);
    // The control is fetched from the heading again after each resize, since the two widths use
    // different classes. A cast to the wrong class gives null and fails the check.
    auto *icon = qobject_cast<AppIconButton *>(screen->heading()->trailing());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pressable()->toolTip(), QStringLiteral("New Playlist"));
    resizeWindow({536, 500});
    auto *labelled = qobject_cast<AppButton *>(screen->heading()->trailing());
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->label(), QStringLiteral("New Playlist"));
}

TEST_F(SourceProfilesScreenTest, TwoM3uAddsFromTheInlineFormKeepTwoPlaylistsAndDownloadTheLiveCatalog)
{
    signIn();
    show({1280, 800});
    // Moves the shell off Home, so the later check for tab 0 proves that the save went there.
    container->notifier(shellTabProvider)->select(1);
    SourceProfileForm *form = screen->inlineForm();
    // Incomplete: nothing is sent or stored.
    saveWith(form);
    // The form checks its own fields before anything else happens, so an incomplete entry reaches
    // neither the service nor the store.
    EXPECT_EQ(form->errorText(), QStringLiteral("Complete the playlist connection details before saving."));
    EXPECT_TRUE(service.requestsTo("/device/playlists").isEmpty());
    // Another type: the error about the details of the first one goes; the same type keeps it.
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("source-type-m3u-url")), Qt::LeftButton);
    EXPECT_TRUE(form->errorText());
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("source-type-xtream")), Qt::LeftButton);
    EXPECT_FALSE(form->errorText());
    EXPECT_FALSE(form->findChild<QWidget *>(QStringLiteral("source-form-error"))->isVisible());
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("source-type-m3u-url")), Qt::LeftButton);

    fill(form, QStringLiteral("source-name-field"), QStringLiteral("Lounge"));
    fill(form, QStringLiteral("source-url-field"), provider.url("/lounge.m3u"));
    saveWith(form);
    ASSERT_FALSE(form->errorText()) << form->errorText()->toStdString();
    ASSERT_EQ(profiles().size(), 1);
    const SourceProfile first = profiles().first();
    // The id is made during the save, so only its prefix can be known here.
    EXPECT_TRUE(first.id.startsWith(u"remote:app:"));
    EXPECT_EQ(first.name, QStringLiteral("Lounge"));
    EXPECT_EQ(selected(), first.id);
    EXPECT_EQ(container->read(shellTabProvider), 0);
    // The three channels of the lounge list are there without a separate download step, as saving
    // a new playlist also selects it and fetches its live section.
    EXPECT_EQ(value(availableChannelsProvider).size(), 3);
    EXPECT_EQ(container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase,
              CatalogDownloadPhase::ready);
    // Exactly one: the incomplete attempt above sent nothing.
    EXPECT_EQ(service.requestsTo("/device/playlists").size(), 1);
    // The form starts a new playlist: empty fields and no id yet.
    EXPECT_EQ(form->entries().name, QString());
    EXPECT_EQ(form->entries().url, QString());
    // If the form kept the id of the first playlist, the next save would overwrite that one
    // instead of adding a second.
    EXPECT_FALSE(form->profileId());

    fill(form, QStringLiteral("source-url-field"), provider.url("/second.m3u"));
    saveWith(form);
    ASSERT_EQ(profiles().size(), 2);
    EXPECT_NE(profiles().at(0).id, profiles().at(1).id);
    // The second playlist was given no name and takes the fallback. The check does not rely on the
    // order of the list, so either position will do.
    EXPECT_TRUE(profiles().at(0).name == QStringLiteral("Untitled Playlist") || profiles().at(1).name == QStringLiteral("Untitled Playlist"));
    EXPECT_EQ(screen->cards().size(), 2);
    ASSERT_TRUE(card(first.id));
}

TEST_F(SourceProfilesScreenTest, AnXtreamAccountAddedInTheDialogBuildsItsAddressesAndKeepsItsSecretsOffTheDatabase)
{
    signIn();
    show({760, 800});
    find<AppButton>(screen, QStringLiteral("create-source-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
    SourceProfileForm *form = dialogForm();
    find<AppButton>(form, QStringLiteral("source-type-xtream"))->press();
    EXPECT_EQ(form->type(), PlaylistSourceType::xtreamCodes);
    fill(form, QStringLiteral("source-name-field"), QStringLiteral("Panel"));
    // The server typed without a scheme, ending in the player API script.
    const QString server = xtream.origin().mid(int(qstrlen("http://"))) + QStringLiteral("/player_api.php");
    // The form has to add the scheme and cut off the script before it builds its links. Otherwise
    // the addresses checked after the save would not start with the plain origin.
    fill(form, QStringLiteral("source-server-field"), server);
    fill(form, QStringLiteral("source-username-field"), kUsername);
    fill(form, QStringLiteral("source-password-field"), kPassword);
    EXPECT_EQ(find<SourcesTextField>(form, QStringLiteral("source-password-field"))->lineEdit()->echoMode(), QLineEdit::Password);
    shot(QStringLiteral("playlists_form_xtream_dialog_760x800_en"));

    // The service refuses once: the message stays in the dialog and nothing is stored.
    service.force("POST", "/device/playlists", ScriptedResponse::json(R"({"message":"limit"})", 422));
    // The dialog stays open after a refusal, so the form is still there to be read for its
    // message.
    saveWith(form);
    EXPECT_EQ(form->errorText(),
              QStringLiteral("Could not save online. Check the connection details and your account playlist limit."));
    EXPECT_TRUE(profiles().isEmpty());
    // The id is fixed at the first attempt. Were a new one made for each retry, the attempt that
    // the service accepts but the store refuses would leave a second playlist online.
    const std::optional<QString> id = form->profileId();
    ASSERT_TRUE(id);
    // A store failure after the online save.
    flaky->failNextSave = true;
    // This time the service accepts and the local write fails. The message is a different one from
    // the online refusal, and still nothing is listed here.
    saveWith(form);
    EXPECT_EQ(form->errorText(), QStringLiteral("Could not save the playlist. Please retry."));
    EXPECT_TRUE(profiles().isEmpty());

    // Pressed directly, without saveWith(), because success closes the dialog and the form goes
    // with it.
    form->saveButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() == nullptr; })) << "the dialog closes after the save";
    ASSERT_EQ(profiles().size(), 1);
    const SourceProfile saved = profiles().first();
    EXPECT_EQ(saved.id, *id) << "the retry keeps the id";
    const QString base = xtream.origin();
    // In both links "+" is written as %2B and "&" as %26, while the username and password fields
    // checked below hold the text as typed.
    EXPECT_EQ(saved.playlistUrl, base + QStringLiteral("/get.php?username=viewer-93k&password=pw-7Hq%2Bx%26y&type=m3u_plus&output=ts"));
    EXPECT_EQ(saved.epgUrl, base + QStringLiteral("/xmltv.php?username=viewer-93k&password=pw-7Hq%2Bx%26y"));
    EXPECT_EQ(saved.username, kUsername);
    EXPECT_EQ(saved.password, kPassword);
    EXPECT_EQ(selected(), saved.id);
    EXPECT_EQ(value(availableChannelsProvider).value(0).name, QStringLiteral("Xtream One"));
    EXPECT_FALSE(xtream.apiRequests("get_live_streams").isEmpty());
    // The last request is the one that belongs to the stored playlist. The refused attempt and the
    // one before the store failure were posted as well.
    const QJsonObject sent = QJsonDocument::fromJson(service.requestsTo("/device/playlists").last().body).object();
    EXPECT_EQ(sent.value(QStringLiteral("type")).toString(), QStringLiteral("xtream"));

    // The secrets live in the keyring only.
    const std::optional<QString> storedPassword = await(container->read(secureStoreProvider)->readSecret(
        secure_store_keys::sourceProfileSecret(saved.id, secure_store_keys::passwordName)));
    EXPECT_EQ(storedPassword, kPassword);
    // Ends the container's use of the database before its files are read. From here on the test
    // must not touch a provider, and TearDown() sees that the container is gone.
    disposeContainer();
    expectNoSecretsOnDisk();
}

TEST_F(SourceProfilesScreenTest, EditingSelectingAndDeletingEachRecoverFromAFailure)
{
    signIn();
    SourceProfile lounge = m3uProfile(QStringLiteral("remote:app:1"), provider.url("/lounge.m3u"));
    lounge.name = QStringLiteral("Lounge");
    lounge.epgUrl = QStringLiteral("http://guide.example.com/epg.xml");
    SourceProfile second = m3uProfile(QStringLiteral("remote:app:2"), provider.url("/second.m3u"));
    second.name = QStringLiteral("Second");
    // Both playlists are put on the service as well as in the store, since the delete steps
    // further down work on both sides.
    await(container->read(playlistCloudRepositoryProvider)->save(lounge));
    await(container->read(playlistCloudRepositoryProvider)->save(second));
    saveProfile(lounge);
    saveProfile(second);
    select(lounge.id);
    show({760, 800});
    ASSERT_EQ(screen->cards().size(), 2);
    EXPECT_TRUE(card(lounge.id)->isSelected());
    EXPECT_EQ(find<AppButton>(card(lounge.id), QStringLiteral("playlist-use-button"))->label(), QStringLiteral("Active"));
    EXPECT_EQ(find<AppButton>(card(second.id), QStringLiteral("playlist-use-button"))->label(), QStringLiteral("Use this playlist"));

    // Edit: the dialog shows the profile; a failed online save keeps it open with the message.
    find<AppIconButton>(card(lounge.id), QStringLiteral("playlist-edit-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
    SourceProfileForm *form = dialogForm();
    // The form shows the address itself, because an address without the Xtream shape is edited as
    // a plain M3U address.
    EXPECT_EQ(form->entries().url, lounge.playlistUrl);
    EXPECT_EQ(form->saveButton()->label(), QStringLiteral("Save"));
    fill(form, QStringLiteral("source-name-field"), QStringLiteral("Lounge HD"));
    // A 500 brings the sentence about the connection, while the 422 in the test before brings the
    // one about the account limit.
    service.force("POST", "/device/playlists", ScriptedResponse::json("{}", 500));
    saveWith(form);
    EXPECT_EQ(form->errorText(),
              QStringLiteral("Could not save online. Check your connection and retry. Your entries are still here."));
    // The forced answer has been used up, so the same entries now go through without being typed
    // again.
    form->saveButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() == nullptr; }));
    // The card is looked up anew on each try, because the list may be between two states while the
    // edit arrives.
    ASSERT_TRUE(waitUntil([&] { return card(lounge.id) && card(lounge.id)->name() == QStringLiteral("Lounge HD"); }));
    EXPECT_EQ(profiles().size(), 2);
    EXPECT_EQ(selected(), lounge.id) << "an edit changes no selection";
    for (const SourceProfile &p : profiles())
        if (p.id == lounge.id) {
            // The form has no guide in its entries, so an edit has to carry the guide over from
            // the existing profile or it would be lost with a mere rename.
            EXPECT_EQ(p.epgUrl, lounge.epgUrl) << "an M3U address without credentials keeps its guide";
        }

    // Select the other one: it becomes active and Home shows.
    container->notifier(shellTabProvider)->select(1);
    // The tab was moved off Home first, so the return to tab 0 is the work of this button.
    find<AppButton>(card(second.id), QStringLiteral("playlist-use-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return selected() == second.id; }));
    EXPECT_TRUE(waitUntil([&] { return container->read(shellTabProvider) == 0; }));
    ASSERT_TRUE(waitUntil([&] { return card(second.id) && card(second.id)->isSelected(); }));
    // "Active" again keeps the selection and goes Home.
    container->notifier(shellTabProvider)->select(1);
    find<AppButton>(card(second.id), QStringLiteral("playlist-use-button"))->press();
    EXPECT_TRUE(waitUntil([&] { return container->read(shellTabProvider) == 0; }));
    EXPECT_EQ(selected(), second.id);

    // Delete: "Cancel" keeps it; the online step fails once, then the local one; the third try removes it.
    auto confirmDelete = [&](const QString &id, const char *button) {
        // Opens the confirmation from the card and presses the button with the given object name.
        // The title is fixed to "Delete Second?", so the helper fits that one playlist. A failed
        // assertion leaves only the helper, not the test.
        find<AppIconButton>(card(id), QStringLiteral("playlist-delete-button"))->press();
        ASSERT_TRUE(waitUntil([&] { return navigator->findChild<QWidget *>(QStringLiteral("confirmation-dialog")); }));
        EXPECT_EQ(find<QLabel>(navigator, QStringLiteral("confirmation-title"))->text(), QStringLiteral("Delete Second?"));
        find<AppButton>(navigator, QString::fromLatin1(button))->press();
    };
    confirmDelete(second.id, "confirm-cancel-button");
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(profiles().size(), 2);

    // Deleting online starts by asking for the list of playlists, so failing that request stops
    // the delete before either side has changed.
    service.force("GET", "/playlists", ScriptedResponse::json("{}", 500));
    confirmDelete(second.id, "confirm-delete-button");
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Could not delete online. Check your connection and retry. Your playlist has been kept."));
    EXPECT_EQ(profiles().size(), 2);

    flaky->failNextDelete = true;
    // Counted before the attempt, so the drop by one shows how far it got: the online delete went
    // through and the local one did not.
    const int onlineBefore = int(service.playlists().size());
    confirmDelete(second.id, "confirm-delete-button");
    // Waits for this exact sentence and not for any message, as the one from the failed online
    // step may still be showing.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Additional details are unavailable right now."); }));
    EXPECT_EQ(int(service.playlists().size()), onlineBefore - 1) << "gone online first";
    EXPECT_EQ(profiles().size(), 2) << "kept here after the local failure";

    confirmDelete(second.id, "confirm-delete-button");
    // The playlist is already gone from the service by now, so the delete must accept that and go
    // on to remove the local entry.
    ASSERT_TRUE(waitUntil([&] { return profiles().size() == 1; }));
    EXPECT_EQ(selected(), std::nullopt) << "deleting the selected playlist clears the selection";
    EXPECT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
}

// The dialog closed while its save is on the way to the service, which then refuses it: the refusal
// arrives at a form that is gone and must leave it alone.
TEST_F(SourceProfilesScreenTest, ARefusalThatArrivesAfterTheDialogClosedLeavesTheGoneFormAlone)
{
    signIn();
    // The test holds back the service's answer with this promise, so it decides when the refusal
    // is sent.
    std::promise<void> release;
    // A shared future can be copied into the route handler, which a plain future does not allow.
    const std::shared_future<void> released = release.get_future().share();
    // Set on the server's thread and read on the test's thread, hence atomic.
    std::atomic<bool> held{false};
    service.server().route("POST", "/api/v1/device/playlists", [&held, released](const RecordedRequest &) {
        held = true;
        released.wait();
        return ScriptedResponse::json(R"({"message":"limit"})", 422);
    });
    // Whatever happens below, the server's thread is let go before the server stops.
    auto letGo = qScopeGuard([&release] { release.set_value(); });
    show({760, 800});
    find<AppButton>(screen, QStringLiteral("create-source-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
    // Becomes null by itself when the form is deleted, so the test can see the moment it is gone
    // without touching a dead object.
    QPointer<SourceProfileForm> form = dialogForm();
    fill(form, QStringLiteral("source-name-field"), QStringLiteral("Lounge"));
    fill(form, QStringLiteral("source-url-field"), provider.url("/lounge.m3u"));

    // Called directly and not through the button, to keep the task: the test can then await the
    // save after its form has been deleted.
    QCoro::Task<void> saving = form->save();
    // Once the request is held by the service, the refusal can no longer arrive before the dialog
    // closes.
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    ASSERT_TRUE(form->isSaving());
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
    // The guard must be dismissed first, because setting the value of a promise a second time
    // throws.
    letGo.dismiss();
    release.set_value();
    // Lets the save run to its end with the refusal and no form. Getting past this line is the
    // main check, and the empty list below shows that nothing was stored.
    await(std::move(saving));
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(SourceProfilesScreenTest, ALocalFilePickedThroughTheDialogIsSavedOnlyHereAsALocalCopy)
{
    const QString path = dir.write(QStringLiteral("lists/home.m3u"), "#EXTM3U\n#EXTINF:-1,Local One\nhttp://s/1\n");
    SourceProfile online = m3uProfile(QStringLiteral("remote:app:5"), provider.url("/lounge.m3u"));
    online.name = QStringLiteral("Online");
    saveProfile(online);
    select(online.id);
    show({760, 800});
    find<AppIconButton>(card(online.id), QStringLiteral("playlist-edit-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
    SourceProfileForm *form = dialogForm();
    find<AppButton>(form, QStringLiteral("source-type-local-file"))->press();
    // The label changes with the type because an online playlist is being edited: saving will add
    // a local playlist beside it.
    EXPECT_EQ(form->saveButton()->label(), QStringLiteral("Save local copy"));
    EXPECT_EQ(form->entries().url, online.playlistUrl) << "the other fields keep their texts";

    // Cancelling the picker changes nothing; a picked file fills the field.
    find<AppButton>(form, QStringLiteral("source-browse-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return pickerCalls == 1; }));
    // No path has been set yet, so this first pick counts as cancelled and the file field must
    // still be empty.
    EXPECT_EQ(form->entries().file, QString());
    pickedFile = path;
    find<AppButton>(form, QStringLiteral("source-browse-button"))->press();
    ASSERT_TRUE(waitUntil([&] { return form->entries().file == path; }));
    shot(QStringLiteral("playlists_form_local_dialog_760x800_en"));

    // Forgets the requests made up to here, so the count of zero below speaks for the save alone.
    service.clearRequests();
    form->saveButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialogForm() == nullptr; }));
    EXPECT_EQ(service.requestCount(), 0) << "a local file is never sent online";
    ASSERT_EQ(profiles().size(), 2);
    SourceProfile local;
    // The copy is found as the one that is not the online playlist, so the result does not depend
    // on the order of the list.
    for (const SourceProfile &p : profiles())
        if (p.id != online.id)
            local = p;
    // Derived from the edited playlist's id, remote:app:5, by changing the prefix, so the online
    // entry keeps its own id and stays.
    EXPECT_EQ(local.id, QStringLiteral("local:app:5"));
    EXPECT_EQ(local.localFilePath, path);
    EXPECT_FALSE(local.playlistUrl);
    EXPECT_EQ(selected(), online.id) << "an edit selects nothing";

    // Selected, its channels come from the file.
    select(local.id);
    // The file holds one channel, while the online playlist's address serves three, so a count of
    // 1 shows that the file was read.
    EXPECT_EQ(await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv)).count, 1);
}

// Qt's own open-file dialog (the one a desktop without a platform dialog shows), driven the three ways
// a user picks a file in it; each time the form's file field shows the chosen path and Save stores it.
TEST_F(SourceProfilesScreenTest, TheRealOpenFileDialogFillsTheFileFieldEachWayAFileIsPicked)
{
    // With native dialogs off, Qt builds the dialog from its own widgets, which can be found by
    // object name and driven with key and mouse events.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    systemDialog = true;
    const QString folder = dir.file(QStringLiteral("picked"));
    // The space in the name checks that the path comes through whole from all three ways of
    // picking.
    const QString path = dir.write(QStringLiteral("picked/home list.m3u"), "#EXTM3U\n#EXTINF:-1,Local One\nhttp://s/1\n");
    dir.write(QStringLiteral("picked/other.m3u8"), "#EXTM3U\n");
    show({1280, 800});
    container->notifier(shellTabProvider)->select(1);
    SourceProfileForm *form = screen->inlineForm();
    find<AppButton>(form, QStringLiteral("source-type-local-file"))->press();
    auto *field = find<SourcesTextField>(form, QStringLiteral("source-file-field"));
    auto *fieldEdit = qobject_cast<QLineEdit *>(field->input());
    ASSERT_TRUE(fieldEdit);

    // Opens the dialog from Browse in the folder of the files.
    auto openDialog = [&]() -> QFileDialog * {
        find<AppButton>(form, QStringLiteral("source-browse-button"))->press();
        QFileDialog *dialog = nullptr;
        // The dialog opens after Browse has returned, so it is polled for as the active modal
        // widget. If it never shows, the caller gets null.
        EXPECT_TRUE(waitUntil([&] {
            dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }));
        if (!dialog)
            return nullptr;
        dialog->setDirectory(folder);
        // The dialog has the keyboard, as it has for a user once it shows: its name field has the focus.
        // Without it the dialog takes each folder of a path being typed as chosen (it drops what it chose
        // before only while the field has the focus), and Enter opens a folder instead of the file.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(name && waitUntil([&] { return name->hasFocus(); }));
        return dialog;
    };
    // The lambdas return void because the ASSERT macros leave a function with a plain return. Each
    // way gets a freshly opened dialog with the focus in its name field.
    const std::function<void(QFileDialog *)> ways[] = {
        // The path typed into the name field, then Enter.
        [&](QFileDialog *dialog) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->clear();
            QTest::keyClicks(name, path);
            // The completion list that typing opened takes an Enter of its own; it is closed first, as a
            // user's next key would.
            if (QCompleter *completion = name->completer(); completion && completion->popup()->isVisible())
                completion->popup()->hide();
            QTest::keyClick(name, Qt::Key_Return);
        },
        // The file's name typed, then the Open button.
        [&](QFileDialog *dialog) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(name && buttons);
            name->clear();
            // The bare name is resolved against the folder that openDialog() has set, unlike the
            // full path typed in the first way.
            QTest::keyClicks(name, QStringLiteral("home list.m3u"));
            QPushButton *open = buttons->button(QDialogButtonBox::Open);
            ASSERT_TRUE(open);
            // The button is waited for, since a click on a disabled button would do nothing.
            ASSERT_TRUE(waitUntil([&] { return open->isEnabled(); }));
            QTest::mouseClick(open, Qt::LeftButton);
        },
        // A double click on the file in the list.
        [&](QFileDialog *dialog) {
            auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
            ASSERT_TRUE(list);
            QModelIndex file;
            // Qt's file model reads a folder in the background, so the rows may not be there at
            // once. The search is repeated until the name turns up under the list's root index.
            ASSERT_TRUE(waitUntil([&] {
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row)
                    if (list->model()->index(row, 0, root).data().toString() == u"home list.m3u")
                        file = list->model()->index(row, 0, root);
                return file.isValid();
            }));
            // The row is scrolled into view first, so that the centre of its rectangle lies inside
            // the viewport. The clicks go to the viewport because visualRect() uses its
            // coordinates.
            list->scrollTo(file);
            const QPoint at = list->visualRect(file).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        },
    };
    int way = 0;
    for (const auto &pick : ways) {
        SCOPED_TRACE(way++);
        // Emptied before each round. Otherwise the path left by the round before would end the
        // wait before the new pick has been read.
        field->setText(QString());
        QFileDialog *dialog = openDialog();
        ASSERT_TRUE(dialog);
        QPointer<QFileDialog> opened(dialog);
        pick(dialog);
        ASSERT_TRUE(waitUntil([&] { return form->entries().file == path; })) << form->entries().file.toStdString();
        // The entries and the visible input are checked apart, as a path could be stored in the
        // form without being shown.
        EXPECT_EQ(fieldEdit->text(), path) << "the field shows the chosen path";
        EXPECT_TRUE(fieldEdit->isVisible());
        EXPECT_TRUE(waitUntil([&] { return opened.isNull(); })) << "the dialog is gone once read";
    }
    shot(QStringLiteral("playlists_form_local_file_picked_1280x800_en"));

    // Cancelled, the field keeps the file.
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    QPointer<QFileDialog> opened(dialog);
    // Closing the dialog without a choice has to leave the form as it was, even though a file was
    // picked earlier.
    dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return opened.isNull(); }));
    EXPECT_EQ(form->entries().file, path);

    saveWith(form);
    ASSERT_FALSE(form->errorText()) << form->errorText()->toStdString();
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles().first().localFilePath, path);
    EXPECT_EQ(value(availableChannelsProvider).size(), 1);
}

// The display size scales the form's and the summary's texts with every other text of the theme, at
// once when it changes while the page shows.
TEST_F(SourceProfilesScreenTest, TheFormsTextsFollowTheDisplayScale)
{
    show({1280, 800});
    find<AppButton>(screen->inlineForm(), QStringLiteral("source-type-xtream"))->press();
    QCoreApplication::processEvents();
    // Takes the visible labels that have text, each with its font size in pixels. The same label
    // objects are measured again after the change, so they have to live through it.
    const auto sizes = [&] {
        QList<std::pair<QLabel *, int>> out;
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                out.append({label, label->font().pixelSize()});
        return out;
    };
    const QList<std::pair<QLabel *, int>> before = sizes();
    // Guards the loop below, which would pass without checking anything if no label had been
    // found.
    ASSERT_GE(before.size(), 5) << "the field labels, the section titles, the note and the summary";
    AppThemeContext::setDisplayScale(window.get(), 1.2);
    QCoreApplication::processEvents();
    for (const auto &[label, size] : before) {
        SCOPED_TRACE(label->text().toStdString());
        // Sizes are rounded to the nearest pixel: 14 becomes 16.8 and so 17, and 13 becomes 15.6
        // and so 16.
        EXPECT_EQ(label->font().pixelSize(), int(std::lround(size * 1.2)));
    }
    shot(QStringLiteral("playlists_inline_xtream_scale120_1280x800_en"));
    AppThemeContext::setDisplayScale(window.get(), 1.0);
    QCoreApplication::processEvents();
    // Going back has to give exactly the first sizes. Scaling the current size instead of the
    // original one could leave rounding errors behind.
    for (const auto &[label, size] : before)
        EXPECT_EQ(label->font().pixelSize(), size) << label->text().toStdString();
}

TEST_F(SourceProfilesScreenTest, TheAccessPanelShowsTheIdentityAndPlacesTheQrCodeByItsWidth)
{
    value(deviceIdentityProvider);
    giveIdentity(QStringLiteral("dk-2048"));
    show({1280, 800});
    const std::optional<DeviceAccessIdentity> identity = value(deviceAccessIdentityProvider);
    ASSERT_TRUE(identity);
    PlaylistAccessPanel *panel = screen->accessPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->link().has_value(); }));
    EXPECT_EQ(find<KestroIdentityField>(panel, QStringLiteral("playlist-summary-mac"))->value(), identity->deviceIdentifier);
    EXPECT_EQ(find<KestroIdentityField>(panel, QStringLiteral("playlist-summary-key"))->value(), QStringLiteral("dk-2048"));
    // The key stands last in the link's fragment, and having no special characters it appears
    // there unchanged.
    EXPECT_TRUE(panel->link()->endsWith(u"&device_key=dk-2048"));
    EXPECT_EQ(panel->qrTile()->uri(), *panel->link());
    EXPECT_EQ(find<QLabel>(panel, QStringLiteral("playlist-summary-host"))->text(), QUrl(identity->websiteAddress).host());

    // A second panel outside the page can be given any width, while the one in the page gets its
    // width from the layout. It shows the same data.
    PlaylistAccessPanel loose;
    PlaylistAccessPanel::Data data = panel->data();
    loose.setData(data);
    loose.show();
    // The height is asked for at the new width, because the stacked arrangement needs more of it
    // than the one side by side.
    loose.resize(439, loose.heightForWidth(439));
    EXPECT_FALSE(loose.qrBeside());
    EXPECT_GT(loose.qrTile()->y(), loose.findChild<QWidget *>(QStringLiteral("playlist-summary-mac"))->y());
    loose.resize(440, loose.heightForWidth(440));
    EXPECT_TRUE(loose.qrBeside());
    EXPECT_LT(loose.qrTile()->x(), loose.findChild<QWidget *>(QStringLiteral("playlist-summary-mac"))->x());
    // One pixel less in width puts the code below the identity instead of beside it, which makes
    // the panel taller.
    EXPECT_GT(loose.heightForWidth(439), loose.heightForWidth(440));

    // A blank key: no link, no code.
    data.deviceKey = QStringLiteral("   ");
    loose.setData(data);
    EXPECT_FALSE(loose.link());
    EXPECT_FALSE(loose.qrTile()->isVisibleTo(&loose));

    // "Reload playlists" runs the cloud sync and shows its loading state meanwhile.
    auto *reload = find<AppButton>(panel, QStringLiteral("playlist-summary-reload"));
    // The delayed answer keeps the sync running long enough for the loading state to be seen after
    // the press.
    service.delay("GET", "/device", std::chrono::milliseconds(300));
    reload->press();
    EXPECT_TRUE(reload->isLoading());
    EXPECT_TRUE(waitUntil([&] { return !reload->isLoading(); }));
    shot(QStringLiteral("playlists_access_panel_1280x800_en"));
}

TEST_F(SourceProfilesScreenTest, AFailedReloadOfThePlaylistsTellsWhy)
{
    value(deviceIdentityProvider);
    giveIdentity(QStringLiteral("dk-2048"));
    show({1280, 800});
    auto *reload = find<AppButton>(screen->accessPanel(), QStringLiteral("playlist-summary-reload"));
    ASSERT_TRUE(reload);
    // Presses Reload and waits until it has stopped loading. The request count must have grown, so
    // a button that merely shows a loading state and asks nobody would fail.
    auto pressAndWait = [&] {
        const int before = service.requestCount();
        reload->press();
        EXPECT_TRUE(reload->isLoading());
        EXPECT_TRUE(waitUntil([&] { return !reload->isLoading(); }));
        EXPECT_GT(service.requestCount(), before) << "the run asked the service";
    };
    // A run that goes through says nothing.
    pressAndWait();
    // Gives a message the chance to appear before the check that there is none.
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), QString());

    // The service refusing the device: the sentence of the failure's kind, the playlists kept.
    const qsizetype kept = profiles().size();
    const struct {
        int status;
        const char *sentence;
    } cases[] = {{503, "The provider server is temporarily unavailable. Please try again later."},
                 {429, "The provider is busy right now. Please wait a moment and try again."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Only the device request is refused, and its status alone decides which sentence is
        // shown.
        service.force("GET", "/device", ScriptedResponse::json("{}", c.status));
        pressAndWait();
        // The two sentences differ, so a message left from the first round cannot satisfy the
        // second.
        EXPECT_TRUE(waitUntil([&] { return snackText() == QString::fromLatin1(c.sentence); })) << snackText().toStdString();
        shot(QStringLiteral("playlists_reload_failed_%1_1280x800_en").arg(c.status));
        EXPECT_EQ(profiles().size(), kept);
        // Drops whatever forced answer is left, so that the next status is not mixed with this
        // one.
        service.clearForced();
    }
}

// The window's picture around `widget` (a ring drawn by its frame, just outside it, counts), once it
// has settled.
QImage pictureAround(QWidget *window, QWidget *widget)
{
    // The rectangle is moved into the window's coordinates, widened by 6 on every side and cut at
    // the window's edge. A button of 100 by 40 at (200, 50) gives a picture of 112 by 52 at (194,
    // 44).
    const QRect area = QRect(widget->mapTo(window, QPoint()), widget->size()).adjusted(-6, -6, 6, 6) & window->rect();
    QImage last = window->grab(area).toImage();
    // Pictures are taken about 20 ms apart until two in a row are equal, so a focus animation has
    // ended. After 60 rounds, about 1.2 seconds, the last picture is returned even if it still
    // changes.
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(20);
        QImage next = window->grab(area).toImage();
        if (next == last)
            return next;
        last = std::move(next);
    }
    return last;
}

TEST_F(SourceProfilesScreenTest, EveryTabStopShowsItsFocusInEnglishAndArabic)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString suffix = language == AppLanguage::ar ? QStringLiteral("_ar") : QStringLiteral("_en");
        SCOPED_TRACE(suffix.toStdString());
        show({1280, 800}, language);
        kestro::testing::giveKeyboardTo(*window);
        // Widgets get no keyboard focus in a window that is not active, so every check below
        // depends on this.
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        // The local file form: its Browse button is a stop too.
        find<AppButton>(screen->inlineForm(), QStringLiteral("source-type-local-file"))->press();
        // From the last stop, Tab comes round to the first, the page's back button.
        find(screen, QStringLiteral("create-source-button"))->setFocus(Qt::TabFocusReason);
        // Tab is sent to whichever widget has the focus. Starting at the last stop also shows that
        // the order closes into a ring.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *first = find(screen, QStringLiteral("playlist-back-button"));
        ASSERT_TRUE(first->hasFocus());

        // Tab once round the page: every stop is a view on screen that looks otherwise with the focus.
        QStringList stops;
        QWidget *stop = first;
        // The body has to run before the condition, because the walk starts on the very stop that
        // ends it. The limit of 30 stops keeps a broken tab order from running for ever.
        do {
            // A field's input is named by the field around it.
            QString name = stop->objectName();
            // Climbs to the nearest named ancestor and adds the class of the input, which gives
            // names such as source-name-field/QLineEdit.
            for (QWidget *w = stop->parentWidget(); name.isEmpty() && w; w = w->parentWidget())
                if (!w->objectName().isEmpty())
                    name = w->objectName() + QStringLiteral("/") + QString::fromLatin1(stop->metaObject()->className());
            stops.append(name);
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(stop->isVisible());
            EXPECT_GE(stop->width(), 24);
            EXPECT_GE(stop->height(), 24);
            EXPECT_TRUE(window->rect().contains(QRect(stop->mapTo(window.get(), QPoint()), stop->size())))
                << "wholly in the window";
            // Taken while the stop has the focus and compared with a picture of the same area
            // after the focus is cleared. If the two are equal, a user could not tell where the
            // focus is.
            const QImage focused = pictureAround(window.get(), stop);
            if (name == QStringLiteral("source-browse-button") || name == QStringLiteral("playlist-summary-reload"))
                shot(QStringLiteral("playlists_focus_%1_1280x800").arg(name) + suffix);
            stop->clearFocus();
            EXPECT_NE(pictureAround(window.get(), stop), focused) << "the focus shows";
            // The focus is given back before the next Tab, so that the walk goes on from this
            // stop.
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, Qt::Key_Tab);
            stop = QApplication::focusWidget();
            ASSERT_TRUE(stop);
        } while (stop != first && stops.size() < 30);
        // The same order is expected in both languages, so a mirrored layout does not change the
        // sequence. The list also fails if a new control joins the tab order.
        EXPECT_EQ(stops.join(u' ').toStdString(),
                  "playlist-back-button playlist-summary-reload source-type-m3u-url source-type-xtream "
                  "source-type-local-file source-name-field/QLineEdit source-file-field/QLineEdit source-browse-button "
                  "source-cancel-button source-save-button create-source-button");
        // The window is closed before the next language opens its own.
        window.reset();
    }
}

TEST_F(SourceProfilesScreenTest, ScreenshotsInEnglishAndArabic)
{
    // The pictures are for people to look at, so the test is skipped unless the variable is set to
    // something.
    if (qEnvironmentVariableIsEmpty("KESTRO_TEST_SCREENSHOTS"))
        GTEST_SKIP() << "set KESTRO_TEST_SCREENSHOTS to take the pictures";
    value(deviceIdentityProvider);
    giveIdentity(QStringLiteral("K7Q2-9XMA-44PL"));
    SourceProfile xtreamProfile = m3uProfile(QStringLiteral("remote:app:3"), xtream.playlistLink(kUsername, kPassword));
    xtreamProfile.name = QStringLiteral("Xtream panel");
    SourceProfile m3u = m3uProfile(QStringLiteral("remote:app:2"), provider.url("/lounge.m3u"));
    m3u.name = QStringLiteral("Lounge M3U with a rather long name that does not fit");
    SourceProfile file;
    file.id = QStringLiteral("local:app:1");
    file.name = QStringLiteral("Home file");
    file.localFilePath = dir.write(QStringLiteral("home.m3u"), "#EXTM3U\n");
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString suffix = language == AppLanguage::ar ? QStringLiteral("_ar") : QStringLiteral("_en");
        // The second language starts with the playlists of the first still stored. They are
        // removed straight from the repository, and the controller is refreshed next, as the page
        // reads its list from there.
        for (const SourceProfile &p : {file, m3u, xtreamProfile})
            await(container->read(sourceProfilesRepositoryProvider)->deleteProfile(p.id));
        await(container->notifier(sourceProfilesControllerProvider)->refresh());
        show({1280, 800}, language);
        shot(QStringLiteral("playlists_empty_1280x800") + suffix);
        for (const SourceProfile &p : {file, m3u, xtreamProfile})
            saveProfile(p);
        select(xtreamProfile.id);
        ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 3; }));
        shot(QStringLiteral("playlists_three_1280x800") + suffix);
        find<AppButton>(screen->inlineForm(), QStringLiteral("source-type-xtream"))->press();
        shot(QStringLiteral("playlists_inline_xtream_1280x800") + suffix);
        find<AppButton>(screen->inlineForm(), QStringLiteral("source-type-local-file"))->press();
        shot(QStringLiteral("playlists_inline_local_1280x800") + suffix);
        find<AppButton>(screen->inlineForm(), QStringLiteral("source-type-m3u-url"))->press();
        shot(QStringLiteral("playlists_inline_m3u_1280x800") + suffix);
        resizeWindow({900, 800});
        shot(QStringLiteral("playlists_three_900x800") + suffix);
        resizeWindow({520, 800});
        shot(QStringLiteral("playlists_three_520x800") + suffix);
        // One playlist of each type is opened for editing, so each form is pictured with its
        // fields filled. Cancel closes the dialog without a save, which leaves the three playlists
        // as they are for the next picture.
        for (const auto &[p, kind] : {std::pair{xtreamProfile, "xtream"}, std::pair{m3u, "m3u"}, std::pair{file, "local"}}) {
            find<AppIconButton>(card(p.id), QStringLiteral("playlist-edit-button"))->press();
            ASSERT_TRUE(waitUntil([&] { return dialogForm() != nullptr; }));
            shot(QStringLiteral("playlists_edit_%1_dialog_520x800").arg(QLatin1String(kind)) + suffix);
            dialogForm()->cancelButton()->press();
            ASSERT_TRUE(waitUntil([&] { return dialogForm() == nullptr; }));
        }
        resizeWindow({1280, 800});
    }
}

} // namespace
} // namespace kestro


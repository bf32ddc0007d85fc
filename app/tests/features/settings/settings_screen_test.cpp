// The Settings tab in a real window over the real container, the store on disk, the test keyring and a
// loopback playlist: every card's dialog stores its values and a reopened dialog shows them, "Cancel"
// stores nothing, the live format change downloads the channels again, a PIN set here locks the next
// start, and a store failure is told in one sentence.
#include "../../app/app_container_fixture.h"
#include "../../app/app_window_fixture.h"

#include "assets/app_assets.h"
#include "app/app_entry_screen.h"
#include "buttons/app_button.h"
#include "choice/app_choice_strip.h"
#include "choice/app_selection_list.h"
#include "core/theme/app_theme_context.h"
#include "widgets/section_top_bar.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "dialogs/app_modal.h"
#include "features/settings/data/local_settings_repository.h"
#include "features/settings/presentation/settings_kit.h"
#include "features/settings/presentation/settings_screen.h"
#include "fields/app_pin_field.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "panels/app_setting_card.h"
#include "testing/fakes/fake_native_channel.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;

namespace {

// Runs the tab's dialogs end to end and checks what reaches the store, the cards and the snack
// bar. The settings repository in the container is wrapped so that a chosen save can throw once,
// while stored rows are read straight from the store, past that wrapper. show() has to come before
// card(), open(), dialogClosed() and snackText(), because it fills the screen and navigator they
// use. A typical step opens a dialog by card index, changes widgets found by object name, presses
// a button and waits for the navigator to be back at depth 1. Saves end asynchronously, so results
// are polled; a check that nothing was saved runs the event loop once and then reads.
const QByteArray kPlaylist = "#EXTM3U\n"
                             "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"
                             "#EXTINF:-1 tvg-id=\"two\" group-title=\"Sport\",Two\nhttp://127.0.0.1:9/two.ts\n"
                             "#EXTINF:-1 tvg-id=\"three\" group-title=\" Sport \",Three\nhttp://127.0.0.1:9/3.ts\n"
                             "#EXTINF:-1 tvg-id=\"four\" group-title=\"  \",Four\nhttp://127.0.0.1:9/4.ts\n";

// The real settings repository; the saves named here fail once when asked to.
class FlakySettings final : public SettingsRepository {
public:
    // The wrapped repository must not be null: the forwards use it without a check. Ownership is
    // shared, so it lives at least as long as this wrapper.
    explicit FlakySettings(std::shared_ptr<SettingsRepository> real) : _real(std::move(real)) {}

    // A test arms a flag, and the matching save clears it as it throws, so one failure is told and
    // the next save goes through again.
    bool failHiddenSave = false;
    bool failBoldSave = false;

    // The plain forwards are not coroutines: they hand back the real repository's own task, so its
    // result or exception reaches the caller unchanged.
    QCoro::Task<std::optional<QString>> loadSelectedSourceProfileId() override { return _real->loadSelectedSourceProfileId(); }
    QCoro::Task<void> saveSelectedSourceProfileId(std::optional<QString> id) override { return _real->saveSelectedSourceProfileId(id); }
    QCoro::Task<bool> hasParentalPin() override { return _real->hasParentalPin(); }
    QCoro::Task<void> saveParentalPin(QString pin) override { return _real->saveParentalPin(pin); }
    QCoro::Task<void> clearParentalPin() override { return _real->clearParentalPin(); }
    QCoro::Task<bool> verifyParentalPin(QString pin) override { return _real->verifyParentalPin(pin); }
    QCoro::Task<QSet<QString>> loadHiddenCategories(QString scope) override { return _real->loadHiddenCategories(scope); }
    // Being a coroutine matters here: the throw is kept in the task and surfaces where the caller
    // awaits it, not at the call itself. The arguments are taken by value, so they stay alive in
    // the coroutine while the real save is pending.
    QCoro::Task<void> saveHiddenCategories(QString scope, QSet<QString> categories) override
    {
        // A save for another scope passes through and leaves the flag armed. With "liveTv" saved
        // before "movies", the first section is stored and the second one fails.
        if (failHiddenSave && scope == u"movies") {
            // Cleared before the throw, since nothing after it runs.
            failHiddenSave = false;
            throw std::runtime_error("disk I/O error");
        }
        co_await _real->saveHiddenCategories(scope, categories);
    }
    QCoro::Task<bool> loadSubtitlesEnabled() override { return _real->loadSubtitlesEnabled(); }
    QCoro::Task<void> saveSubtitlesEnabled(bool enabled) override { return _real->saveSubtitlesEnabled(enabled); }
    QCoro::Task<double> loadSubtitleSize() override { return _real->loadSubtitleSize(); }
    QCoro::Task<void> saveSubtitleSize(double size) override { return _real->saveSubtitleSize(size); }
    QCoro::Task<quint32> loadSubtitleTextColor() override { return _real->loadSubtitleTextColor(); }
    QCoro::Task<void> saveSubtitleTextColor(quint32 argb) override { return _real->saveSubtitleTextColor(argb); }
    QCoro::Task<quint32> loadSubtitleBackgroundColor() override { return _real->loadSubtitleBackgroundColor(); }
    QCoro::Task<void> saveSubtitleBackgroundColor(quint32 argb) override { return _real->saveSubtitleBackgroundColor(argb); }
    QCoro::Task<bool> loadSubtitleBold() override { return _real->loadSubtitleBold(); }
    QCoro::Task<void> saveSubtitleBold(bool bold) override
    {
        // Throws before the real save is called, so the stored bold value stays as it was, while
        // settings saved by earlier calls remain written.
        if (failBoldSave) {
            failBoldSave = false;
            throw std::runtime_error("database is locked");
        }
        co_await _real->saveSubtitleBold(bold);
    }
    QCoro::Task<QString> loadLiveStreamFormat() override { return _real->loadLiveStreamFormat(); }
    QCoro::Task<void> saveLiveStreamFormat(QString format) override { return _real->saveLiveStreamFormat(format); }
    QCoro::Task<std::optional<QLocale>> loadPreferredLocale() override { return _real->loadPreferredLocale(); }
    QCoro::Task<void> savePreferredLocale(std::optional<QLocale> locale) override { return _real->savePreferredLocale(locale); }
    QCoro::Task<void> clearRecentMedia(std::optional<MediaItemType> type) override { return _real->clearRecentMedia(type); }
    QCoro::Task<void> clearRecentChannels() override { return _real->clearRecentChannels(); }

private:
    std::shared_ptr<SettingsRepository> _real;
};

// Fixture that swaps the container for one with the failing repository and a scripted colour
// picker, and holds the window under test. The helpers record failures through EXPECT or ASSERT,
// but an ASSERT inside a helper leaves that helper only, not the test that called it.
class SettingsScreenTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // GTEST_SKIP and a fatal failure in the base SetUp() return from that function alone, so
        // this one has to stop by itself before it touches the container.
        if (IsSkipped() || HasFatalFailure())
            return;
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
        // A container from the base class knows neither the overriding repository nor the fake
        // colour channel, so it goes before the new one is built over the same store.
        disposeContainer();
        colors = std::make_shared<FakeNativeChannel>(QStringLiteral("kestro_player/color"));
        // Set before the container is built so that the build can pick up the fake channel. The
        // lambda reads the member when it is called, so a second container in the same test gets
        // the same fake.
        customizeEnvironment = [this](AppEnvironment &environment) { environment.colorChannel = colors; };
        container = makeFlakyContainer();
        ScriptedResponse playlist;
        // Four channels in the groups "News", "Sport", " Sport " and one made of two blanks. The
        // store therefore holds four rows, while the hidden categories dialog lists three names.
        playlist.body = kPlaylist;
        playlist.contentType = "audio/x-mpegurl";
        playlists.route("GET", "/list.m3u", playlist);
    }
    void TearDown() override
    {
        // The window goes before the container, because its widgets read providers from it. When
        // SetUp() stopped early there may be no container, and the base teardown is then left out.
        window.reset();
        if (container)
            AppContainerTest::TearDown();
    }

    std::unique_ptr<ProviderContainer> makeFlakyContainer()
    {
        // The override lambda runs when the container builds the provider, not here, so the
        // pointer to the wrapper is null until something reads the settings repository. Tests set
        // the failure flags after show() for that reason. A second container replaces the pointer
        // with its own wrapper.
        std::vector<Override> overrides;
        overrides.push_back(settingsRepositoryProvider.overrideWith([this](Ref ref) {
            flaky = std::make_shared<FlakySettings>(
                std::make_shared<LocalSettingsRepository>(ref.watch(pendingMetadataStoreProvider)));
            return std::shared_ptr<SettingsRepository>(flaky);
        }));
        return makeContainer(std::move(overrides));
    }

    // The tab in a window of the size, on the first page of the window's navigator.
    SettingsScreen *show(QSize size = {1280, 800}, AppLanguage language = AppLanguage::en)
    {
        // The new window is built first, and the assignment then destroys the old one, so a test
        // may call show() repeatedly with other sizes or languages.
        window = makeAppWindow(*container, size, language);
        // Waiting for "64" in the subtitle card works in any language that writes the size with
        // these digits. It also makes default subtitle settings a precondition: with another size
        // stored, or subtitles disabled, this wait would run out and fail.
        screen = showOnFirstPage<SettingsScreen>(*window, navigator);
        // The stored values have arrived.
        EXPECT_TRUE(waitUntil([this] { return card(3)->valueLabel()->text().contains(QStringLiteral("64")); }));
        return screen;
    }

    // An index out of range gives a null card, and cardValue() uses the card without a check, so
    // indexes must stay within 0 to 7.
    AppSettingCard *card(int index) const { return screen->cards().value(index); }
    QString cardValue(int index) const { return card(index)->valueLabel()->text(); }
    // Sends a real click to the middle of the widget, unlike press(), which calls the button's own
    // method.
    static void tap(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Taps a card and waits for its dialog.
    QWidget *open(int index, const QString &dialogName)
    {
        // The pointer is looked up anew on each poll and accepted only when the top route is modal
        // and its content has the expected name, so a page or another dialog on top does not
        // count. On a timeout the failure is recorded and null is returned. The result is valid
        // only while the dialog is open.
        tap(card(index));
        QWidget *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            Route *top = navigator->top();
            dialog = top && top->isModal() && top->content() && top->content()->objectName() == dialogName
                         ? top->content()
                         : nullptr;
            return dialog != nullptr;
        })) << dialogName.toStdString();
        return dialog;
    }
    // Depth 1 means that just the tab's own page is left. It says nothing about the save behind
    // the dialog, which is why callers go on to poll the store or the snack bar.
    bool dialogClosed() { return waitUntil([&] { return navigator->depth() == 1; }); }
    template <typename W = QWidget>
    W *child(QWidget *in, const QString &name) const
    {
        // The search goes through the whole subtree and also needs the type to match. A null
        // parent or a missing child records a failure and gives null, so a test that expects
        // absence must call findChild() itself.
        W *found = in ? in->findChild<W *>(name) : nullptr;
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void press(QWidget *in, const QString &name)
    {
        // The null check keeps a missing button a recorded failure instead of a crash.
        if (auto *pressable = child<KestroPressable>(in, name))
            pressable->press();
    }
    void typePin(QWidget *dialog, const QString &field, const QString &text)
    {
        // Replaces the whole text at once, so a second call needs no clearing first. No key events
        // are sent.
        if (auto *pin = child<AppPinField>(dialog, field))
            pin->input()->setText(text);
    }
    // Empty while no notification is shown, which tests use to prove that nothing was told.
    QString snackText() const { return shownNotification(screen); }
    // Reads the row past the providers and the wrapper, so it shows what was really written. An
    // empty optional means there is no such key, which differs from a key holding a default value.
    std::optional<QString> setting(const QString &key) { return await(store()->readAppSetting(key)); }

    // A selected playlist whose channels are in the store.
    void selectPlaylist()
    {
        // The profile is saved before it is selected, and the download is awaited, so the channels
        // are stored before any screen is built. This uses up one request to the playlist server.
        saveProfile(m3uProfile(QStringLiteral("p1"), playlists.url(QStringLiteral("/list.m3u"))));
        select(QStringLiteral("p1"));
        await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv));
        ASSERT_EQ(value(availableChannelsProvider).size(), 4);
    }

    std::shared_ptr<FakeNativeChannel> colors;
    // Points to the wrapper of the container that built it last.
    std::shared_ptr<FlakySettings> flaky;
    LoopbackServer playlists;
    // Owns the window and, through the widget tree, the navigator and the screen below.
    std::unique_ptr<QWidget> window;
    // Not owned: it belongs to the window and must not be used after the window is reset.
    Navigator *navigator = nullptr;
    // Becomes null by itself when the window destroys the screen.
    QPointer<SettingsScreen> screen;
};

} // namespace

// The store is fresh, so the expected values are the defaults a user sees on a first visit.
TEST_F(SettingsScreenTest, CardsShowTheStoredValuesInTheirOrder)
{
    show({1280, 800});
    const QStringList titles{QStringLiteral("Display size"),     QStringLiteral("Preferred language"),
                             QStringLiteral("Live Stream Format"), QStringLiteral("Subtitle Settings"),
                             QStringLiteral("Hidden Categories"),  QStringLiteral("Clear History"),
                             QStringLiteral("Parental Control"),   QStringLiteral("Change Playlist")};
    // Fatal on purpose: with fewer cards the loops below would use a null card.
    ASSERT_EQ(screen->cards().size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(card(i)->titleLabel()->text(), titles[i]);
    const QStringList values{QStringLiteral("100%"),           QStringLiteral("English"),
                             QStringLiteral("Default"),        QStringLiteral("64px subtitles"),
                             QStringLiteral("Manage hidden categories"), QStringLiteral("0 entries"),
                             QStringLiteral("Setup a launch PIN"),      QStringLiteral("Open playlist manager")};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cardValue(i), values[i]);
    // The page frame leaves 1280 minus its gutters: four columns of 124 high cells.
    EXPECT_EQ(screen->columns(), 4);
    EXPECT_DOUBLE_EQ(screen->cellHeight(), 124);
    EXPECT_EQ(card(0)->height(), 124);

    // "Change Playlist" shows the playlist manager's tab; the top bar's back action goes home.
    tap(card(7));
    // Read without waiting, so the tab has to change within the click itself. The back action is
    // held to the same rule.
    EXPECT_EQ(container->read(shellTabProvider), 1);
    auto *bar = screen->findChild<SectionTopBar *>();
    ASSERT_TRUE(bar && bar->backButton());
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Settings"));
    bar->backButton()->press();
    EXPECT_EQ(container->read(shellTabProvider), 0);
}

TEST_F(SettingsScreenTest, DisplaySizeAndLanguageAreStoredAndShownAgain)
{
    show();
    QWidget *dialog = open(0, QStringLiteral("display-size-dialog"));
    // The mark is a dynamic property. An unknown property name also reads as false, so it is the
    // true check that ties the test to the right name.
    EXPECT_TRUE(child(dialog, QStringLiteral("display-size-100"))->property("chosen").toBool());
    EXPECT_FALSE(child(dialog, QStringLiteral("display-size-110"))->property("chosen").toBool());
    // Pressing an option both picks it and closes the dialog; there is no separate confirmation as
    // in the live format dialog.
    press(dialog, QStringLiteral("display-size-110"));
    ASSERT_TRUE(dialogClosed());
    // The scale is stored as a factor and shown as a percentage: 1.1 becomes "110%".
    ASSERT_TRUE(waitUntil([&] { return setting(QStringLiteral("ui.display_scale")) == QStringLiteral("1.1"); }));
    EXPECT_DOUBLE_EQ(container->read(displayScaleProvider), 1.1);
    EXPECT_EQ(cardValue(0), QStringLiteral("110%"));
    dialog = open(0, QStringLiteral("display-size-dialog"));
    EXPECT_TRUE(child(dialog, QStringLiteral("display-size-110"))->property("chosen").toBool());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(dialogClosed());

    dialog = open(1, QStringLiteral("language-dialog"));
    EXPECT_TRUE(child(dialog, QStringLiteral("language-en"))->property("chosen").toBool());
    press(dialog, QStringLiteral("language-system"));
    ASSERT_TRUE(dialogClosed());
    // Following the system is stored as a value of its own, "system", not by removing the key.
    ASSERT_TRUE(waitUntil([&] { return setting(QStringLiteral("preferred_language_code")) == QStringLiteral("system"); }));
    EXPECT_EQ(cardValue(1), QStringLiteral("System language"));
    dialog = open(1, QStringLiteral("language-dialog"));
    EXPECT_TRUE(child(dialog, QStringLiteral("language-system"))->property("chosen").toBool());
    press(dialog, QStringLiteral("language-ar"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] { return setting(QStringLiteral("preferred_language_code")) == QStringLiteral("ar"); }));
    // The name is still the English "Arabic": storing a language does not translate this window,
    // which gets its language from the scope installed on it.
    EXPECT_EQ(cardValue(1), QStringLiteral("Arabic"));

    // The window's language changes (the root view does it at once): the tab reads in it.
    AppLocalizationScope::install(window.get(), AppLanguage::fr);
    // The installed language is French while the stored one is Arabic, which proves that the
    // titles follow the window's scope and not the setting. The texts are rebuilt later, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return card(1)->titleLabel()->text() == QStringLiteral("Langue préférée"); }));
    EXPECT_TRUE(waitUntil([&] {
        // More than one top bar may exist, so the check looks for a visible one with the French
        // title instead of taking the first found.
        const auto bars = screen->findChildren<SectionTopBar *>();
        return std::any_of(bars.cbegin(), bars.cend(), [](const SectionTopBar *bar) {
            return bar->isVisible() && bar->titleLabel()->text() == QStringLiteral("Paramètres");
        });
    }));
    EXPECT_EQ(card(0)->titleLabel()->text(), QStringLiteral("Taille d'affichage"));
}

TEST_F(SettingsScreenTest, LiveFormatIsStoredAndTheChannelsAreDownloadedAgain)
{
    selectPlaylist();
    show();
    // The setup has already fetched the list, so requests are counted from here and not from zero.
    const int before = int(playlists.requestsTo("/list.m3u").size());

    // "Cancel" after choosing stores nothing and downloads nothing.
    QWidget *dialog = open(2, QStringLiteral("live-format-dialog"));
    EXPECT_TRUE(child<AppModalOption>(dialog, QStringLiteral("live-format-default"))->isSelected());
    tap(child<AppModalOption>(dialog, QStringLiteral("live-format-ts"))->lift());
    EXPECT_TRUE(child<AppModalOption>(dialog, QStringLiteral("live-format-ts"))->isSelected());
    EXPECT_FALSE(child<AppModalOption>(dialog, QStringLiteral("live-format-default"))->isSelected());
    press(dialog, QStringLiteral("live-format-cancel"));
    ASSERT_TRUE(dialogClosed());
    // Something that must not happen cannot be polled for, so queued work gets one pass before the
    // store and the request count are read.
    QCoreApplication::processEvents();
    // No key at all, although the dialog marks "default": the default applies when nothing is
    // stored.
    EXPECT_EQ(setting(QStringLiteral("live_stream_format")), std::nullopt);
    EXPECT_EQ(int(playlists.requestsTo("/list.m3u").size()), before);

    dialog = open(2, QStringLiteral("live-format-dialog"));
    tap(child<AppModalOption>(dialog, QStringLiteral("live-format-ts"))->lift());
    press(dialog, QStringLiteral("live-format-ok"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] {
        return container->read(catalogDownloadStateProvider).value(HomeCatalogSection::liveTv).phase ==
               CatalogDownloadPhase::ready;
    }));
    EXPECT_EQ(setting(QStringLiteral("live_stream_format")), QStringLiteral("ts"));
    // Exactly one more request: a confirmed change downloads the list once.
    EXPECT_EQ(int(playlists.requestsTo("/list.m3u").size()), before + 1);
    EXPECT_EQ(cardValue(2), QStringLiteral("MPEGTS (.ts)"));

    // The stored format chosen again is stored and downloaded again; a dead server marks Live TV failed.
    dialog = open(2, QStringLiteral("live-format-dialog"));
    EXPECT_TRUE(child<AppModalOption>(dialog, QStringLiteral("live-format-ts"))->isSelected());
    // Replaces the answer for the same path. The request log goes on counting, so the failed
    // attempt is the second after the starting count.
    playlists.route("GET", "/list.m3u", ScriptedResponse::text("down", 500));
    press(dialog, QStringLiteral("live-format-ok"));
    ASSERT_TRUE(waitUntil([&] {
        return container->read(catalogDownloadStateProvider).value(HomeCatalogSection::liveTv).phase ==
               CatalogDownloadPhase::failed;
    }));
    EXPECT_EQ(int(playlists.requestsTo("/list.m3u").size()), before + 2);
    // The format stays stored although the download failed, and no snack bar appears: this failure
    // is told through the section's download phase.
    EXPECT_EQ(setting(QStringLiteral("live_stream_format")), QStringLiteral("ts"));
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(SettingsScreenTest, LiveFormatWithoutAPlaylistOnlyStoresTheFormat)
{
    show();
    QWidget *dialog = open(2, QStringLiteral("live-format-dialog"));
    tap(child<AppModalOption>(dialog, QStringLiteral("live-format-m3u8"))->lift());
    press(dialog, QStringLiteral("live-format-ok"));
    ASSERT_TRUE(waitUntil([&] { return setting(QStringLiteral("live_stream_format")) == QStringLiteral("m3u8"); }));
    // With no playlist selected the state map stays empty, which means that no section even began
    // a download.
    EXPECT_TRUE(container->read(catalogDownloadStateProvider).isEmpty());
    EXPECT_EQ(cardValue(2), QStringLiteral("HLS (.m3u8)"));
}

TEST_F(SettingsScreenTest, ClearHistoryTicksWhatThereIsAndClearsIt)
{
    // The copies differ in id and share a name, so two entries in the history prove that channels
    // are told apart by id.
    Channel one;
    one.id = QStringLiteral("c1");
    one.name = QStringLiteral("One");
    Channel two = one;
    two.id = QStringLiteral("c2");
    await(container->notifier(recentChannelsProvider)->record(one));
    await(container->notifier(recentChannelsProvider)->record(two));
    show();
    // show() waits for the subtitle card alone, so the history count needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return cardValue(5) == QStringLiteral("2 entries"); }));

    QWidget *dialog = open(5, QStringLiteral("clear-history-dialog"));
    auto *channels = child<SettingsTickRow>(dialog, QStringLiteral("clear-history-channels"));
    auto *movies = child<SettingsTickRow>(dialog, QStringLiteral("clear-history-movies"));
    auto *clear = child<QWidget>(dialog, QStringLiteral("clear-history-clear"));
    EXPECT_TRUE(channels->isTicked());
    EXPECT_EQ(channels->subtitle(), QStringLiteral("2 entries"));
    EXPECT_FALSE(movies->isEnabled());
    EXPECT_FALSE(movies->isTicked());
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("clear-history-series"))->isEnabled());
    // Unticking the one ticked row leaves nothing to clear, so the button is disabled; the second
    // press ticks it again and brings the button back.
    channels->press();
    EXPECT_FALSE(clear->isEnabled());
    channels->press();
    EXPECT_TRUE(clear->isEnabled());
    press(dialog, QStringLiteral("clear-history-clear"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("History cleared."); }));
    EXPECT_TRUE(waitUntil([&] { return cardValue(5) == QStringLiteral("0 entries"); }));
    EXPECT_TRUE(await(store()->loadRecentChannels()).isEmpty());

    // Nothing to clear: every row and "Clear Selected" are disabled.
    dialog = open(5, QStringLiteral("clear-history-dialog"));
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("clear-history-channels"))->isEnabled());
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("clear-history-clear"))->isEnabled());
}

TEST_F(SettingsScreenTest, SubtitleSettingsAreStoredFromTheWorkingCopy)
{
    show();
    // The answer is scripted before the button is pressed. The colour is written as 0xAARRGGBB and
    // needs 64 bits, as 0xFFFF0000 does not fit a signed 32-bit integer.
    colors->answer(QStringLiteral("pickColor"), QCborValue(qint64(0xFFFF0000)));
    QWidget *dialog = open(3, QStringLiteral("subtitle-settings-dialog"));
    auto *opacity = child<QSlider>(dialog, QStringLiteral("subtitle-opacity"));
    opacity->setValue(50);
    EXPECT_EQ(child<KestroLabel>(dialog, QStringLiteral("subtitle-opacity-value"))->text(), QStringLiteral("50%"));
    // A picked background keeps the opacity; the slider stays at 50.
    press(dialog, QStringLiteral("subtitle-background-color-choose"));
    // The count rises when the picker is called, which may be before its answer is handled; the
    // event pass after it lets the dialog take the colour in.
    ASSERT_TRUE(waitUntil([&] { return colors->callCount(QStringLiteral("pickColor")) == 1; }));
    QCoreApplication::processEvents();
    // The picked red is opaque. Had its alpha been taken over, the slider would now stand at 100.
    EXPECT_EQ(opacity->value(), 50);
    child<QSlider>(dialog, QStringLiteral("subtitle-size"))->setValue(68);
    EXPECT_EQ(child<KestroLabel>(dialog, QStringLiteral("subtitle-size-value"))->text(), QStringLiteral("68px"));
    EXPECT_EQ(child<AppMarqueeText>(dialog, QStringLiteral("subtitle-preview-text"))->resolvedStyle().size, 68);
    // These presses are toggles: bold and subtitles both start on, so "false" is expected for both
    // after saving.
    press(dialog, QStringLiteral("subtitle-bold"));
    press(dialog, QStringLiteral("subtitle-enabled"));
    // A translucent text colour picked whole (the host answers opaque); a cancelled pick changes nothing.
    colors->answer(QStringLiteral("pickColor"), QCborValue(qint64(0xFF00FF00)));
    press(dialog, QStringLiteral("subtitle-text-color-choose"));
    ASSERT_TRUE(waitUntil([&] { return colors->callCount(QStringLiteral("pickColor")) == 2; }));
    // A null answer stands for a cancelled pick, so the green from the second pick must survive
    // the third.
    colors->answer(QStringLiteral("pickColor"), QCborValue(QCborValue::Null));
    press(dialog, QStringLiteral("subtitle-text-color-choose"));
    ASSERT_TRUE(waitUntil([&] { return colors->callCount(QStringLiteral("pickColor")) == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cardValue(3), QStringLiteral("64px subtitles")) << "nothing is seen before Save";
    press(dialog, QStringLiteral("subtitle-settings-save"));
    ASSERT_TRUE(dialogClosed());
    // The other keys are read right after this wait without one of their own, so the test relies
    // on bold not being written before them.
    ASSERT_TRUE(waitUntil([&] { return setting(QStringLiteral("subtitle_bold")) == QStringLiteral("false"); }));
    EXPECT_EQ(setting(QStringLiteral("subtitles_enabled")), QStringLiteral("false"));
    EXPECT_EQ(setting(QStringLiteral("subtitle_size")), QStringLiteral("68"));
    // Colours are stored as unsigned decimal text. An opacity of 50 % gives 0.5 × 255 = 127.5,
    // rounded to 128 or 0x80, so the red background becomes 0x80FF0000, stored as "2164195328".
    EXPECT_EQ(setting(QStringLiteral("subtitle_background_color")), QString::number(0x80FF0000u));
    EXPECT_EQ(setting(QStringLiteral("subtitle_text_color")), QString::number(0xFF00FF00u));
    EXPECT_EQ(cardValue(3), QStringLiteral("Subtitles disabled"));

    // Reopened, it shows the stored values; changes followed by "Cancel" store nothing.
    dialog = open(3, QStringLiteral("subtitle-settings-dialog"));
    // The way back rounds too: an alpha of 128 is 50.2 % of 255 and shows as 50.
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("subtitle-opacity"))->value(), 50);
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("subtitle-size"))->value(), 68);
    EXPECT_FALSE(child<SettingsSwitch>(dialog, QStringLiteral("subtitle-enabled"))->isOn());
    child<QSlider>(dialog, QStringLiteral("subtitle-opacity"))->setValue(90);
    press(dialog, QStringLiteral("subtitle-settings-cancel"));
    ASSERT_TRUE(dialogClosed());
    QCoreApplication::processEvents();
    EXPECT_EQ(setting(QStringLiteral("subtitle_background_color")), QString::number(0x80FF0000u));

    // A save that fails half-way is told in one sentence.
    flaky->failBoldSave = true;
    dialog = open(3, QStringLiteral("subtitle-settings-dialog"));
    child<QSlider>(dialog, QStringLiteral("subtitle-opacity"))->setValue(90);
    press(dialog, QStringLiteral("subtitle-settings-save"));
    // Waits for any text first and compares afterwards, so a wrong sentence is printed in the
    // failure message.
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Your change could not be saved. Please try again."));
    // The background was written before the bold save threw and is not rolled back: 0.9 × 255 =
    // 229.5 rounds to 230, which is 0xE6.
    EXPECT_EQ(setting(QStringLiteral("subtitle_background_color")), QString::number(0xE6FF0000u)) << "90 % is 230";
}

TEST_F(SettingsScreenTest, ParentalPinIsSetCheckedAndRemoved)
{
    show();
    QWidget *dialog = open(6, QStringLiteral("parental-pin-dialog"));
    // Uses findChild() directly because child() would record a failure for a missing widget, and
    // here the absence is expected: without a PIN there is nothing to check or disable.
    EXPECT_EQ(dialog->findChild<AppPinField *>(QStringLiteral("parental-pin-current")), nullptr);
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("parental-pin-disable")), nullptr);
    // The two entries match, so it is the length of three digits, below the minimum of four, that
    // is refused.
    typePin(dialog, QStringLiteral("parental-pin-new"), QStringLiteral("123"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("123"));
    const int heightBefore = dialog->height();
    press(dialog, QStringLiteral("parental-pin-primary"));
    auto *next = child<AppPinField>(dialog, QStringLiteral("parental-pin-new"));
    ASSERT_TRUE(waitUntil([&] { return next->errorText().has_value(); }));
    EXPECT_EQ(next->errorText(), QStringLiteral("Use matching 4-6 digit PINs"));
    // The dialog grows by the message instead of scrolling its few fields.
    EXPECT_TRUE(waitUntil([&] { return dialog->height() > heightBefore; })) << heightBefore;
    // The scroll area is optional; when there is one, a maximum of 0 means that its content fits
    // without scrolling.
    if (auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("modal-body-scroll"))) {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "no scroll bar";
    }
    kestro::testing::saveScreenshot(dialog->window(), QStringLiteral("settings-pin-mismatch-1280x800-en"));
    // "Cancel" with a valid pair stores nothing.
    typePin(dialog, QStringLiteral("parental-pin-new"), QStringLiteral("2468"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("2468"));
    press(dialog, QStringLiteral("parental-pin-cancel"));
    ASSERT_TRUE(dialogClosed());
    QCoreApplication::processEvents();
    EXPECT_EQ(setting(QStringLiteral("parental_pin_hash")), std::nullopt);

    dialog = open(6, QStringLiteral("parental-pin-dialog"));
    typePin(dialog, QStringLiteral("parental-pin-new"), QStringLiteral("2468"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("2468"));
    press(dialog, QStringLiteral("parental-pin-primary"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Parental PIN enabled."); }));
    EXPECT_TRUE(waitUntil([&] { return cardValue(6) == QStringLiteral("PIN required on app launch"); }));
    // Setting a PIN must not lock the running session; it takes effect on the next start.
    EXPECT_TRUE(container->read(parentalUnlockProvider)) << "this run keeps going";
    EXPECT_TRUE(await(container->read(settingsRepositoryProvider)->verifyParentalPin(QStringLiteral("2468"))));

    // Set: the current PIN is checked only once the new pair is valid.
    dialog = open(6, QStringLiteral("parental-pin-dialog"));
    next = child<AppPinField>(dialog, QStringLiteral("parental-pin-new"));
    // The current PIN is right and the new pair differs, so the message about the pair must
    // appear.
    typePin(dialog, QStringLiteral("parental-pin-current"), QStringLiteral("2468"));
    typePin(dialog, QStringLiteral("parental-pin-new"), QStringLiteral("1357"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("1358"));
    press(dialog, QStringLiteral("parental-pin-primary"));
    ASSERT_TRUE(waitUntil([&] { return next->errorText() == QStringLiteral("Use matching 4-6 digit PINs"); }));
    // Now the pair matches and the current PIN is wrong, so the other message appears, on the same
    // field for the new PIN.
    typePin(dialog, QStringLiteral("parental-pin-current"), QStringLiteral("0000"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("1357"));
    press(dialog, QStringLiteral("parental-pin-primary"));
    ASSERT_TRUE(waitUntil([&] { return next->errorText() == QStringLiteral("Current PIN is wrong"); }));
    // The refused change must leave the old PIN in force.
    EXPECT_TRUE(await(container->read(settingsRepositoryProvider)->verifyParentalPin(QStringLiteral("2468"))));
    // "Disable" with an empty current PIN is refused; with the right one it removes the PIN.
    typePin(dialog, QStringLiteral("parental-pin-current"), QString());
    // The message expected next is the one already shown. Without clearing it the wait would
    // succeed at once on the old text and prove nothing.
    next->setErrorText(std::nullopt);
    press(dialog, QStringLiteral("parental-pin-disable"));
    ASSERT_TRUE(waitUntil([&] { return next->errorText() == QStringLiteral("Current PIN is wrong"); }));
    // The blanks around the digits are deliberate: the current PIN is accepted without regard to
    // them.
    typePin(dialog, QStringLiteral("parental-pin-current"), QStringLiteral(" 2468 "));
    press(dialog, QStringLiteral("parental-pin-disable"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Parental PIN disabled."); }));
    EXPECT_TRUE(waitUntil([&] { return cardValue(6) == QStringLiteral("Setup a launch PIN"); }));
    // Removing the PIN removes the key, so the store looks as it did before a PIN was ever set.
    EXPECT_EQ(setting(QStringLiteral("parental_pin_hash")), std::nullopt);
}

TEST_F(SettingsScreenTest, APinSetHereLocksTheNextStartEvenWhenTheWindowClosesAtOnce)
{
    // Marked complete before the restart, so that the page reached at the end depends on the PIN
    // and not on onboarding.
    await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding());
    show();
    QWidget *dialog = open(6, QStringLiteral("parental-pin-dialog"));
    typePin(dialog, QStringLiteral("parental-pin-new"), QStringLiteral("9753"));
    typePin(dialog, QStringLiteral("parental-pin-confirm"), QStringLiteral("9753"));
    press(dialog, QStringLiteral("parental-pin-primary"));
    // The window goes the moment the dialog has: the PIN was stored when it was confirmed.
    ASSERT_TRUE(dialogClosed());
    // Nothing is awaited between the dialog closing and this line, neither the snack bar nor the
    // card: a save still pending here could be lost with the window and its container.
    window.reset();
    disposeContainer();

    // The next start over the same database asks for the PIN before the shell.
    container = makeFlakyContainer();
    QWidget root;
    // Container, theme and language are installed on the root before the entry screen is created,
    // since that screen is built as a child of this root.
    container->attachTo(&root);
    AppThemeContext::install(&root);
    AppLocalizationScope::install(&root, AppLanguage::en);
    root.resize(1280, 800);
    auto *router = new Navigator(&root);
    router->resize(root.size());
    QPointer<AppEntryScreen> entry;
    auto pushed = router->push(PageRoute::create([&]() -> QWidget * { return entry = new AppEntryScreen(&root); }));
    Q_UNUSED(pushed);
    root.show();
    // Not fatal, so that the navigator is deleted below even when the wait fails.
    EXPECT_TRUE(waitUntil([&] { return entry && entry->page() == AppEntryScreen::Page::PinUnlock; }));
    // Deleted by hand although the root is its parent, so its pages go while the root and what is
    // installed on it are still whole.
    delete router;
}

TEST_F(SettingsScreenTest, HiddenCategoriesAreEditedPerSectionAndStored)
{
    selectPlaylist();
    // "Sport" is a group of the playlist and "Gone" is not, which sets up the check that saving
    // keeps names the dialog cannot show.
    await(container->read(settingsRepositoryProvider)
              ->saveHiddenCategories(QStringLiteral("liveTv"), {QStringLiteral("Gone"), QStringLiteral("Sport")}));
    // The save went past the provider, so its value is dropped and read again; otherwise the
    // dialog could start from the older set.
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("liveTv")));
    (void)value(hiddenCategoriesProvider(QStringLiteral("liveTv")));
    // Stored, but not loaded by any screen yet: "Save" must write it back, not an empty set.
    await(container->read(settingsRepositoryProvider)->saveHiddenCategories(QStringLiteral("series"), {QStringLiteral("Drama")}));
    show({1280, 500});
    QWidget *dialog = open(4, QStringLiteral("hidden-categories-dialog"));
    EXPECT_EQ(child(dialog, QStringLiteral("hidden-categories-box"))->height(), 210);
    auto *list = child<AppSelectionList>(dialog, QStringLiteral("hidden-categories-list"));
    // The names are not trimmed, so " Sport " and "Sport" are two categories, and the one with the
    // leading blank sorts first, as a blank comes before letters.
    ASSERT_EQ(list->itemCount(), 3) << "\" Sport \", \"News\", \"Sport\"; the blank one is left out";
    // The rows may be created after the list itself, so the last one is awaited before any is
    // used.
    ASSERT_TRUE(waitUntil([&] { return list->rowAt(2) != nullptr; }));
    // Captures the list variable by reference, so after the list is looked up again further down
    // the same lambda reads the new one.
    auto row = [&](int i) { return qobject_cast<SettingsTickRow *>(list->rowAt(i)); };
    EXPECT_EQ(row(0)->title(), QStringLiteral(" Sport "));
    EXPECT_EQ(row(1)->title(), QStringLiteral("News"));
    EXPECT_FALSE(row(1)->isTicked());
    EXPECT_TRUE(row(2)->isTicked());
    // Starting from "Gone" and "Sport", these presses add "News", drop "Sport" and add " Sport ",
    // which leaves " Sport ", "Gone" and "News" to be saved.
    row(1)->press();
    row(2)->press();
    row(0)->press();
    // Another section, and back: the ticks stay.
    QPointer<AppSelectionList> before(list);
    auto *sections = child<AppChoiceStrip>(dialog, QStringLiteral("hidden-categories-sections"));
    EXPECT_EQ(sections->selectedIndex(), 0);
    QTest::mouseClick(sections->chips().at(1), Qt::LeftButton);
    // The playlist has live channels alone, so the movies section shows its empty message in place
    // of a list.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("hidden-categories-empty")); }));
    // The strip shows the section whose rows show.
    EXPECT_EQ(sections->selectedIndex(), 1);
    EXPECT_EQ(sections->chips().at(1)->variant(), AppButtonVariant::primary);
    EXPECT_EQ(sections->chips().at(0)->variant(), AppButtonVariant::secondary);
    kestro::testing::saveScreenshot(window.get(), QStringLiteral("hidden-categories-movies-1280x500-en"));
    EXPECT_EQ(child<KestroLabel>(dialog, QStringLiteral("hidden-categories-empty"))->text(),
              QStringLiteral("No categories loaded yet."));
    sections->chips().at(0)->press();
    // The old list has to be gone as well as a new one filled. Looking by name alone could find
    // the list from before the switch, whose ticks would prove nothing.
    ASSERT_TRUE(waitUntil([&] {
        auto *l = dialog->findChild<AppSelectionList *>(QStringLiteral("hidden-categories-list"));
        return !before && l && l->rowAt(1);
    }));
    EXPECT_EQ(sections->selectedIndex(), 0);
    list = dialog->findChild<AppSelectionList *>(QStringLiteral("hidden-categories-list"));
    EXPECT_TRUE(row(0)->isTicked());
    EXPECT_TRUE(row(1)->isTicked());
    EXPECT_FALSE(row(2)->isTicked());
    press(dialog, QStringLiteral("hidden-categories-save"));
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Hidden categories updated."); }));
    // The name that left the catalogue is kept; the names are sorted and joined by line feeds.
    EXPECT_EQ(setting(QStringLiteral("hidden_categories_liveTv")), QStringLiteral(" Sport \nGone\nNews"));
    EXPECT_EQ(value(hiddenCategoriesProvider(QStringLiteral("liveTv"))),
              (QSet<QString>{QStringLiteral(" Sport "), QStringLiteral("Gone"), QStringLiteral("News")}));
    // The movies set is empty and leaves no key, although its save is called too, as the failure
    // at the end of this test shows.
    EXPECT_EQ(setting(QStringLiteral("hidden_categories_movies")), std::nullopt);
    EXPECT_EQ(setting(QStringLiteral("hidden_categories_series")), QStringLiteral("Drama"));

    // "Cancel" after ticking stores nothing.
    dialog = open(4, QStringLiteral("hidden-categories-dialog"));
    list = child<AppSelectionList>(dialog, QStringLiteral("hidden-categories-list"));
    ASSERT_TRUE(waitUntil([&] { return list->rowAt(0) != nullptr; }));
    // " Sport " is ticked again on reopening, so the dialog starts from the saved set.
    EXPECT_TRUE(row(0)->isTicked());
    row(0)->press();
    press(dialog, QStringLiteral("hidden-categories-cancel"));
    ASSERT_TRUE(dialogClosed());
    QCoreApplication::processEvents();
    EXPECT_EQ(setting(QStringLiteral("hidden_categories_liveTv")), QStringLiteral(" Sport \nGone\nNews"));

    // A store failure on the second section is told in one sentence.
    flaky->failHiddenSave = true;
    dialog = open(4, QStringLiteral("hidden-categories-dialog"));
    press(dialog, QStringLiteral("hidden-categories-save"));
    // Waits for the exact sentence, since the earlier success message may still be showing and a
    // check for any text could accept it.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Your change could not be saved. Please try again."); }));
}

TEST_F(SettingsScreenTest, Screenshots)
{
    // True for an unset variable and for an empty one, so the pictures are taken only when a value
    // is given.
    if (qEnvironmentVariableIsEmpty("KESTRO_TEST_SCREENSHOTS"))
        GTEST_SKIP() << "KESTRO_TEST_SCREENSHOTS is not set";
    selectPlaylist();
    // Ties a card index to the object name of its dialog and to the name used in the picture file.
    // The last card has no entry, as it switches the tab and opens no dialog.
    struct Shot {
        int card;
        const char *dialog;
        const char *name;
    };
    const Shot shots[] = {
        {0, "display-size-dialog", "display-size"}, {1, "language-dialog", "language"},
        {2, "live-format-dialog", "live-format"},   {3, "subtitle-settings-dialog", "subtitles"},
        {4, "hidden-categories-dialog", "hidden-categories"}, {5, "clear-history-dialog", "clear-history"},
        {6, "parental-pin-dialog", "parental-pin"},
    };
    // English and Arabic cover both writing directions, and the two widths cover a wide and a
    // narrow layout: four rounds, each with the tab and seven dialogs, make 32 pictures.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (QSize size : {QSize(1280, 800), QSize(480, 800)}) {
            const QString suffix = QStringLiteral("-%1-%2x%3")
                                       .arg(appLanguageCode(language))
                                       .arg(size.width())
                                       .arg(size.height());
            // Replaces the window of the round before. The playlist was selected once above, as
            // the store outlives the windows.
            show(size, language);
            // Lets pending layout and paint work finish before the window is captured.
            QCoreApplication::processEvents();
            saveScreenshot(window.get(), QStringLiteral("settings-tab") + suffix);
            for (const Shot &shot : shots) {
                QWidget *dialog = open(shot.card, QString::fromLatin1(shot.dialog));
                QCoreApplication::processEvents();
                saveScreenshot(window.get(), QStringLiteral("settings-") + QString::fromLatin1(shot.name) + suffix);
                QTest::keyClick(dialog, Qt::Key_Escape);
                // The next card can only be tapped once this dialog is gone. Being fatal in the
                // test body, a dialog that stays open ends the whole run.
                ASSERT_TRUE(dialogClosed());
            }
        }
    }
}

// The player's keys, on-screen display and track dialogs over the window's real playback controller
// and libmpv, playing media made by ffmpeg from a loopback server.
#include "features/player/presentation/playback_keyboard_shortcuts.h"
#include "features/player/presentation/playback_osd.h"
#include "features/player/presentation/playback_track_dialogs.h"
#include "features/player/presentation/player_task.h"
#include "core/security/secure_store.h"

#include "mpv_container_fixture.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "l10n/app_localizations.h"
#include "player/reference_playback_action.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "testing/loopback_server.h"
#include "text/app_marquee_text.h"
#include "testing/screenshots.h"
#include "testing/window_helpers.h"
#include "testing/test_media.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Finds the first option below root whose title matches exactly. A null root gives null, so
// dialog() can be passed straight in; callers check the result before they press it.
PlaybackTrackOption *optionTitled(QWidget *root, const QString &title)
{
    if (!root)
        return nullptr;
    for (auto *option : root->findChildren<PlaybackTrackOption *>())
        if (option->title() == title)
            return option;
    return nullptr;
}

// A player page stand-in: the display over the window's controller, the surface's key bindings and
// the outer shortcuts, as the playback surface puts them together.
class PlayerChromeMpvTest : public MpvContainerTest {
protected:
    // The folder must exist before the movie is written into it; the base fixture deletes both
    // after the suite. 40 s leave room for seeking, and the two languages give the audio dialog
    // something to choose from.
    static void SetUpTestSuite()
    {
        makeMediaFolder();
        generateTestMedia(media->file(QStringLiteral("movie.mp4")),
                          {.seconds = 40, .size = {160, 120}, .frameRate = 5,
                           .audioLanguages = {QStringLiteral("eng"), QStringLiteral("fra")}});
    }

    // Builds the page in dependent steps: the window with its theme and container, then the page
    // with surface and display, then keys and signals, which need both of them.
    void SetUp() override
    {
        MpvContainerTest::SetUp();
        // A skip or fatal failure in the base only returns from its own SetUp, so it is checked
        // again here before the controller is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The cast holds because the base fixture's environment makes the libmpv engine.
        engine = static_cast<MpvPlaybackEngine *>(controller->player());

        AppThemeContext::install(&window);
        container->attachTo(&window);
        window.resize(1280, 720);
        navigator = new Navigator(&window);
        navigator->setGeometry(window.rect());
        (void)navigator->push(PageRoute::create([this] {
            // Surface and display come into being only when the navigator builds the page, so
            // nothing may use them before the push.
            surface = new QWidget;
            // Without a focus policy the key tests could not rely on the surface taking the focus.
            surface->setFocusPolicy(Qt::StrongFocus);
            osd = new PlaybackOsd(surface);
            return surface;
        }));
        window.show();
        // Lets the window's pending show and layout events run, so that the surface has its real
        // size when the display is fitted to it below.
        QCoreApplication::processEvents();
        osd->setGeometry(surface->rect());
        bindKeys();
        QObject::connect(osd, &PlaybackOsd::primaryActionRequested, [this] { runPlayerTask(controller->togglePlayPause()); });
        QObject::connect(osd, &PlaybackOsd::audioTrackSelected, [this](PlaybackAudioTrack track) { runPlayerTask(controller->setAudioTrack(track)); });
        QObject::connect(osd, &PlaybackOsd::subtitlesRequested, [this] { runPlayerTask(openSubtitleMenu(host())); });
        // The display is the context object, so the updates end when it is destroyed.
        QObject::connect(controller->stateListenable(), &PlaybackStateListenable::changed, osd, [this] { rebuild(); });
        // The signal reports only changes; the first inputs have to be set by hand.
        rebuild();
    }

    // Keys pass through two layers: the surface's own bindings, which act through the callbacks
    // given here, and the outer shortcuts, which work on the controller directly.
    void bindKeys()
    {
        PlaybackSurfaceKeyBindings::Surface s;
        // These three answers are fixed, as if the controls were always shown in fullscreen.
        // Whether seeking is possible is read from the live state at each key.
        s.controlsVisible = [] { return true; };
        s.isFullscreen = [] { return true; };
        s.interactive = [] { return true; };
        s.canSeek = [this] { return controller->state()->canSeek(); };
        s.primaryAction = [this] { runPlayerTask(controller->togglePlayPause()); };
        s.toggleMute = [this] { runPlayerTask(controller->toggleMute()); };
        s.seekBy = [this](int seconds) { runPlayerTask(controller->seekBy(std::chrono::seconds(seconds))); };
        new PlaybackSurfaceKeyBindings(surface, s);
        PlaybackKeyboardShortcuts::Options o;
        o.controller = controller.get();
        o.isFullscreen = true;
        // There is no fullscreen mode to switch in this window, so the request does nothing.
        o.onToggleFullscreen = [] {};
        new PlaybackKeyboardShortcuts(surface, o);
    }

    // Hands the display a complete set of inputs on every state change instead of updating single
    // values.
    void rebuild()
    {
        PlaybackOsdInputs in;
        in.state = controller->state();
        in.isFullscreen = true;
        // After a stop there is no source, and the title is then empty.
        in.title = in.state->source ? in.state->source->title : QString();
        in.position = in.state->position;
        in.duration = in.state->duration;
        in.interactive = true;
        in.canOpenSubtitles = true;
        // The inputs are moved away, so everything read through in.state has to come before this.
        osd->setInputs(std::move(in));
    }

    // Made anew for each press of the subtitles action, so a test sets systemDialog before it
    // opens the dialog.
    SubtitleMenuHost host()
    {
        SubtitleMenuHost h;
        h.surface = surface;
        h.controller = controller.get();
        h.container = container.get();
        if (systemDialog) {
            h.pickFile = platformSubtitleFilePicker();
            return h;
        }
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine; the
        // host's copy has to last until the task is done.
        h.pickFile = [this](QWidget *) -> QCoro::Task<QString> {
            ++pickerCalls;
            co_return media->file(QStringLiteral("picked.srt"));
        };
        return h;
    }

    // Returns when the title really plays: length, position and both languages are known. The
    // default id is the one the cloud search is expected to ask for; other tests pass their own.
    void playMovie(std::optional<QString> tmdbId = QStringLiteral("603"))
    {
        PlaybackStreamOptions options;
        options.tmdbId = tmdbId;
        await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("movie"), {},
                                     QStringLiteral("Test Movie"), server.url(QStringLiteral("/media/movie.mp4")), options));
        ASSERT_TRUE(waitUntil([&] {
            // realTracks leaves out entries such as "auto" and "no", so 2 means the two languages
            // of the file.
            return state().isPlaying && state().duration > 30s && state().position > 200ms &&
                   realTracks(state().audioTracks).size() == 2;
        }));
    }

    // The device has signed in: the service takes its token for the cloud search.
    void signIn()
    {
        // Has to happen before the dialog opens, because its search needs the token.
        await(container->read(secureStoreProvider)->writeSecret(QStringLiteral("kestro.api.token"), service.issueToken()));
    }

    // Opens the subtitle dialog and waits until its cloud search has settled (no spinner).
    QWidget *openSubtitlesWhenSearched()
    {
        // Gives null if no dialog appears. If the search never settles, the dialog is returned as
        // it is, and the caller's own checks then show what is absent.
        osd->subtitlesAction()->press();
        if (!waitUntil([&] { return dialog() != nullptr; }))
            return nullptr;
        waitUntil([&] { return !dialog()->findChild<QWidget *>(QStringLiteral("cloud-subtitles-loading")); });
        return dialog();
    }

    // The messages of the app notifications on screen.
    QStringList notifications() const
    {
        // Read from the cards in the window at the moment of the call; callers repeat it until the
        // message they expect appears.
        QStringList shown;
        for (const AppNotificationCard *card : window.findChildren<AppNotificationCard *>())
            shown << card->message();
        return shown;
    }

    QWidget *dialog() const
    {
        // Only a modal route counts as a dialog. With the player page on top the result is null,
        // which is how the tests see that a dialog has closed.
        Route *top = navigator->top();
        return top && top->isModal() ? top->content() : nullptr;
    }

    const PlaybackViewState &state() const { return *controller->state(); }

    // Borrowed from the controller, which owns it.
    MpvPlaybackEngine *engine = nullptr;
    QWidget window;
    Navigator *navigator = nullptr;
    QWidget *surface = nullptr;
    PlaybackOsd *osd = nullptr;
    int pickerCalls = 0;
    bool systemDialog = false;
};

} // namespace

TEST_F(PlayerChromeMpvTest, KeysSeekAndPauseTheEngine)
{
    playMovie();
    surface->setFocus();
    // A copy, since the position moves on while the test runs.
    const auto before = state().position;
    EXPECT_TRUE(sendKey(surface, Qt::Key_Right));
    // playMovie left the position above 0.2 s, so 9 s more puts it past 9.2 s, enough for the
    // engine's own check against 9.0.
    ASSERT_TRUE(waitUntil([&] { return state().position >= before + 9s; })) << state().position.count();
    // The state may show the target before the engine has got there.
    EXPECT_TRUE(waitUntil([&] { return engine->player()->property("time-pos").toDouble() >= 9.0; }));
    EXPECT_TRUE(sendKey(surface, Qt::Key_Space));
    ASSERT_TRUE(waitUntil([&] { return !state().isPlaying; }));
    // The state and the engine's property are checked separately: the controller may show the
    // pause before the engine has applied it.
    EXPECT_TRUE(waitUntil([&] { return engine->player()->property("pause").toBool(); }));
    EXPECT_TRUE(sendKey(surface, Qt::Key_Left));
    // Seeking works while paused too. From at least 9 s past the start point to less than 5 s past
    // it is a step back of more than 4 s.
    ASSERT_TRUE(waitUntil([&] { return state().position < before + 5s; }));
}

TEST_F(PlayerChromeMpvTest, APickedSubtitleFileIsLoadedAndSelected)
{
    playMovie();
    osd->subtitlesAction()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // No device sign-in here: the cloud search fails like an unsigned device's.
    ASSERT_TRUE(waitUntil([&] { return dialog()->findChild<QWidget *>(QStringLiteral("cloud-subtitles-message")); }));
    // The option is found by its English title, the language in which the window starts.
    PlaybackTrackOption *add = optionTitled(dialog(), QStringLiteral("Add subtitle file"));
    ASSERT_TRUE(add);
    add->press();
    // A picked file is identified by its encoded file URL, not by its plain path.
    const QString address = QUrl::fromLocalFile(media->file(QStringLiteral("picked.srt"))).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(waitUntil([&] {
        return state().selectedSubtitleTrack && state().selectedSubtitleTrack->id == address;
    }));
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(state().selectedSubtitleTrack->title, QStringLiteral("picked.srt"));
    // The engine lists it as an external track and shows it.
    bool listed = false;
    // Looks in mpv's own track list, so that the test does not rest on the controller's word
    // alone. Without an external subtitle in it the flag stays false.
    for (const QVariant &entry : engine->player()->property("track-list").toList()) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")) == QStringLiteral("sub") && track.value(QStringLiteral("external")).toBool())
            listed = track.value(QStringLiteral("selected")).toBool();
    }
    EXPECT_TRUE(listed);
    // The notification may hang below the surface or elsewhere in the window; either will do.
    EXPECT_TRUE(surface->findChild<AppNotificationCard *>() || window.findChild<AppNotificationCard *>());

    // Reopened, the dialog marks the file as the selected detected subtitle.
    osd->subtitlesAction()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    PlaybackTrackOption *picked = optionTitled(dialog(), QStringLiteral("picked.srt"));
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked->isSelected());
    saveScreenshot(&window, QStringLiteral("subtitle-dialog-en"));
    // The dialog is closed before the language changes, so that the next one is built with Arabic
    // texts from the start.
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    // Texts, layout direction and number formats are three separate settings, and the
    // right-to-left picture needs them all.
    AppLocalizationScope::install(&window, AppLanguage::ar);
    window.setLayoutDirection(Qt::RightToLeft);
    window.setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    osd->subtitlesAction()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Lets the new dialog be laid out before its picture is taken.
    QCoreApplication::processEvents();
    saveScreenshot(&window, QStringLiteral("subtitle-dialog-ar"));
    navigator->pop();
}

// The system's open-file dialog itself, as a user meets it: the file chosen there by a double click or
// by Open is the one loaded (a dialog read after it has gone would give nothing, silently).
TEST_F(PlayerChromeMpvTest, TheFileChosenInTheSystemDialogIsLoaded)
{
    // Qt's own dialog consists of widgets that the test can find and click; a native one would be
    // out of its reach. The setting applies to the whole application and stays on after this test.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    systemDialog = true;
    // On disk before the dialog lists the folder.
    writeTestSubtitles(media->file(QStringLiteral("second.srt")), {QStringLiteral("Uno")});
    playMovie();
    // Goes the user's way to the file dialog and points it at the media folder. Returns null if a
    // step on the way does not happen.
    const auto openPicker = [&]() -> QFileDialog * {
        osd->subtitlesAction()->press();
        if (!waitUntil([&] { return dialog() != nullptr; }))
            return nullptr;
        PlaybackTrackOption *add = optionTitled(dialog(), QStringLiteral("Add subtitle file"));
        if (!add)
            return nullptr;
        add->press();
        QFileDialog *picker = nullptr;
        waitUntil([&] {
            // The file dialog is a window of its own, not a route of the navigator, so it is
            // looked up as the application's modal widget.
            picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return picker && picker->isVisible();
        });
        if (picker)
            picker->setDirectory(media->path());
        return picker;
    };
    // Returns the dialog's list and the row with the given name, or an invalid index if the name
    // never appears.
    const auto listed = [](QFileDialog *picker, const QString &name) {
        // The object names "listView" and "buttonBox" further down are those inside Qt's own file
        // dialog.
        auto *list = picker->findChild<QListView *>(QStringLiteral("listView"));
        QModelIndex file;
        waitUntil([&] {
            // The file model fills in the background and its root moves with setDirectory, so root
            // and rows are read again on each try.
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                if (list->model()->index(row, 0, root).data().toString() == name)
                    file = list->model()->index(row, 0, root);
            return file.isValid();
        });
        return std::pair{list, file};
    };
    // An empty string stands for no selection, which makes comparing and printing simple.
    const auto selectedId = [&] { return state().selectedSubtitleTrack ? state().selectedSubtitleTrack->id : QString(); };

    // A double click on the file.
    QPointer<QFileDialog> picker = openPicker();
    ASSERT_TRUE(picker);
    auto [list, file] = listed(picker, QStringLiteral("picked.srt"));
    ASSERT_TRUE(file.isValid());
    // Brings the row into view, since a click outside the visible part would miss it.
    list->scrollTo(file);
    const QPoint at = list->visualRect(file).center();
    // A single click comes first, as it does with a real double click. Both go to the viewport,
    // because visualRect gives its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    const QString first = QUrl::fromLocalFile(media->file(QStringLiteral("picked.srt"))).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(waitUntil([&] { return selectedId() == first; })) << selectedId().toStdString();
    EXPECT_TRUE(waitUntil([&] { return notifications().contains(QStringLiteral("Subtitle file added.")); }));
    // The QPointer turns null when the dialog is deleted, so this waits for the deletion and not
    // merely for the hiding.
    EXPECT_TRUE(waitUntil([&] { return picker.isNull(); })) << "the dialog is gone once read";

    // The file selected, then Open.
    picker = openPicker();
    ASSERT_TRUE(picker);
    // This is another dialog with its own list; the index from the first one is of no use here.
    auto [secondList, second] = listed(picker, QStringLiteral("second.srt"));
    ASSERT_TRUE(second.isValid());
    secondList->setCurrentIndex(second);
    auto *buttons = picker->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
    // The dialog enables Open only once it has taken in the selection, and a click before that
    // would be lost.
    ASSERT_TRUE(waitUntil([&] { return buttons->button(QDialogButtonBox::Open)->isEnabled(); }));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    const QString other = QUrl::fromLocalFile(media->file(QStringLiteral("second.srt"))).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(waitUntil([&] { return selectedId() == other; })) << selectedId().toStdString();

    // Cancelled, nothing changes.
    picker = openPicker();
    ASSERT_TRUE(picker);
    // The same end as the Cancel button or the Escape key.
    picker->reject();
    EXPECT_TRUE(waitUntil([&] { return picker.isNull(); }));
    // The earlier choice remains, although a dialog was opened and closed in between.
    EXPECT_EQ(selectedId(), other);
}

TEST_F(PlayerChromeMpvTest, ACloudSubtitleIsOfferedWithItsSourceLoadedAndMarkedOnReopening)
{
    signIn();
    // The subtitle itself comes from the loopback media server, while the search is answered by
    // the service.
    const QString first = server.url(QStringLiteral("/media/picked.srt"));
    // Set before the dialog opens. The second result has no display name or format and a blank
    // source, to show what the option falls back on.
    service.setSubtitles(QJsonArray{
        QJsonObject{{"url", first}, {"display", "English"}, {"format", "srt"}, {"language", "en"},
                    {"source", "OpenSubs"}, {"release", "Test.Movie.1999.1080p"}},
        QJsonObject{{"url", server.url(QStringLiteral("/media/other.srt"))}, {"fileName", "other.srt"},
                    {"source", "  "}, {"release", "WEB"}},
    });
    playMovie();
    QWidget *shown = openSubtitlesWhenSearched();
    ASSERT_TRUE(shown);
    // The search asked for the title's id only, with the device's token.
    const QList<RecordedRequest> searches = service.requestsTo("/subtitles/search");
    // Opening the dialog once asks once.
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.first().queryValue("id"), "603");
    // A null value means that the parameter was not sent at all, which an empty one would not
    // show.
    EXPECT_TRUE(searches.first().queryValue("season").isNull());
    EXPECT_TRUE(searches.first().queryValue("episode").isNull());

    // The results in reply order under their heading, their source and release as second line (blanks left out).
    QWidget *cloud = shown->findChild<QWidget *>(QStringLiteral("cloud-subtitles"));
    ASSERT_TRUE(cloud);
    QList<std::pair<QString, QString>> offered;
    for (const PlaybackTrackOption *option : cloud->findChildren<PlaybackTrackOption *>())
        offered.append({option->title(), option->subtitle()});
    // "English" and "srt" become "English - SRT", with source and release joined below it. The
    // second result shows its file name, and since its source is only blanks, the second line is
    // "WEB" alone.
    const QList<std::pair<QString, QString>> expected{{"English - SRT", "OpenSubs - Test.Movie.1999.1080p"},
                                                      {"other.srt", "WEB"}};
    EXPECT_EQ(offered, expected);
    // The message line is for a search without results or one that failed, not for a filled list.
    EXPECT_FALSE(shown->findChild<QWidget *>(QStringLiteral("cloud-subtitles-message")));

    // Chosen: the engine loads it from the service's address and shows it, and the user is told.
    PlaybackTrackOption *english = optionTitled(cloud, QStringLiteral("English - SRT"));
    ASSERT_TRUE(english);
    EXPECT_FALSE(english->isSelected());
    english->press();
    // The id of the selected track is the result's address, which is also what lets the reopened
    // dialog recognise it.
    ASSERT_TRUE(waitUntil([&] { return state().selectedSubtitleTrack && state().selectedSubtitleTrack->id == first; }));
    EXPECT_EQ(state().selectedSubtitleTrack->title, "English - SRT");
    EXPECT_EQ(state().selectedSubtitleTrack->language, std::optional<QString>("en"));
    ASSERT_TRUE(waitUntil([&] { return notifications().contains(QStringLiteral("Cloud subtitle added.")); }))
        << notifications().join(u'|').toStdString();
    // The file was really requested from the server, so the selection is more than an entry in the
    // state.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("/media/picked.srt").isEmpty(); }));
    bool loaded = false;
    // The engine's own list has to show the external track as selected as well.
    for (const QVariant &entry : engine->player()->property("track-list").toList()) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")) == QStringLiteral("sub") && track.value(QStringLiteral("external")).toBool())
            loaded = track.value(QStringLiteral("selected")).toBool();
    }
    EXPECT_TRUE(loaded);

    // Reopened, the dialog marks that result, and only it.
    shown = openSubtitlesWhenSearched();
    ASSERT_TRUE(shown);
    // Looked up again, because the earlier section belonged to the dialog that is gone.
    cloud = shown->findChild<QWidget *>(QStringLiteral("cloud-subtitles"));
    ASSERT_TRUE(cloud);
    // Both must exist before they are asked for their selection below.
    ASSERT_TRUE(optionTitled(cloud, QStringLiteral("English - SRT")) && optionTitled(cloud, QStringLiteral("other.srt")));
    EXPECT_TRUE(optionTitled(cloud, QStringLiteral("English - SRT"))->isSelected());
    EXPECT_FALSE(optionTitled(cloud, QStringLiteral("other.srt"))->isSelected());
    navigator->pop();
}

TEST_F(PlayerChromeMpvTest, TheCloudSectionFollowsTheTitlesIdAndWhatTheSearchFinds)
{
    signIn();
    // A signed-in device and a title the service has nothing for.
    playMovie();
    QWidget *shown = openSubtitlesWhenSearched();
    ASSERT_TRUE(shown);
    auto *message = shown->findChild<AppMarqueeText *>(QStringLiteral("cloud-subtitles-message"));
    ASSERT_TRUE(message);
    // No results were set for the service, so an answered but empty search gives this text.
    EXPECT_EQ(message->text(), "No cloud subtitles found.");
    EXPECT_TRUE(shown->findChild<QWidget *>(QStringLiteral("cloud-subtitles"))->findChildren<PlaybackTrackOption *>().isEmpty());
    EXPECT_EQ(service.requestsTo("/subtitles/search").size(), 1);
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));

    // A TMDB id of blanks: no search and no cloud section; the rest of the dialog is there.
    service.clearRequests();
    // Not an empty id but one of spaces and a tab: it has to be trimmed before it is judged.
    playMovie(QStringLiteral("  \t "));
    shown = openSubtitlesWhenSearched();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->findChild<QWidget *>(QStringLiteral("cloud-subtitles")));
    QStringList headings;
    // The section is also looked for by its heading, in case the text were shown outside the named
    // widget.
    for (const AppMarqueeText *text : shown->findChildren<AppMarqueeText *>())
        headings << text->text();
    EXPECT_FALSE(headings.contains(QStringLiteral("Cloud subtitles"))) << headings.join(u'|').toStdString();
    EXPECT_TRUE(optionTitled(shown, QStringLiteral("Add subtitle file")));
    // The requests were cleared before this title, so an empty list means that it caused no
    // search.
    EXPECT_TRUE(service.requestsTo("/subtitles/search").isEmpty());
    navigator->pop();
}

// Before anything is picked, the dialogs mark what plays: the audio track the engine chose and, with no
// subtitle shown, "Subtitles: Off"; the same for the next title played.
TEST_F(PlayerChromeMpvTest, TheTracksInUseAreMarkedBeforeAnyIsPicked)
{
    // Two ids for the same file: the second round shows that the marks are right again after a
    // change of title.
    for (const char *id : {"first", "second"}) {
        SCOPED_TRACE(id);
        PlaybackStreamOptions options;
        await(controller->playStream({}, PlaybackSourceKind::movie, QString::fromLatin1(id), {}, QStringLiteral("Test Movie"),
                                     server.url(QStringLiteral("/media/movie.mp4")), options));
        ASSERT_TRUE(waitUntil([&] {
            return state().isPlaying && state().position > 200ms && realTracks(state().audioTracks).size() == 2;
        }));
        osd->audioTrackAction()->press();
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        ASSERT_TRUE(optionTitled(dialog(), QStringLiteral("eng")));
        // The engine chose the first track by itself, and the dialog marks that track.
        EXPECT_TRUE(optionTitled(dialog(), QStringLiteral("eng"))->isSelected());
        EXPECT_FALSE(optionTitled(dialog(), QStringLiteral("fra"))->isSelected());
        navigator->pop();
        // Waits for the close, because dialog() would otherwise still return the audio dialog in
        // the next step.
        ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));

        osd->subtitlesAction()->press();
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        PlaybackTrackOption *off = optionTitled(dialog(), QStringLiteral("Subtitles: Off"));
        ASSERT_TRUE(off);
        EXPECT_TRUE(off->isSelected()) << "no subtitle shows";
        // An action in the list, not a track, and so never the marked one here.
        EXPECT_FALSE(optionTitled(dialog(), QStringLiteral("Add subtitle file"))->isSelected());
        navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    }
}

TEST_F(PlayerChromeMpvTest, TheSecondAudioTrackIsChosen)
{
    playMovie();
    ASSERT_TRUE(osd->audioTrackAction()->isVisible());
    osd->audioTrackAction()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    PlaybackTrackOption *french = optionTitled(dialog(), QStringLiteral("fra"));
    ASSERT_TRUE(french);
    EXPECT_TRUE(optionTitled(dialog(), QStringLiteral("eng"))->isSelected());
    // With real tracks to choose from, the automatic choice is not offered as an entry of its own.
    EXPECT_FALSE(optionTitled(dialog(), QStringLiteral("Audio: Auto")));
    saveScreenshot(&window, QStringLiteral("audio-dialog-en"));
    {
        AppLocalizationScope::install(&window, AppLanguage::ar);
        window.setLayoutDirection(Qt::RightToLeft);
        // Closed and opened again so that the dialog is built in Arabic; an open one would show
        // the old texts in the picture.
        navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
        osd->audioTrackAction()->press();
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        QCoreApplication::processEvents();
        saveScreenshot(&window, QStringLiteral("audio-dialog-ar"));
        // The first pointer belonged to the closed dialog. The track's title comes from the file
        // and is the same in both languages.
        french = optionTitled(dialog(), QStringLiteral("fra"));
        ASSERT_TRUE(french);
    }
    french->press();
    // "fra" is the second audio track of the file and so has the id 2, in the controller as well
    // as in mpv's "aid".
    ASSERT_TRUE(waitUntil([&] { return state().selectedAudioTrack && state().selectedAudioTrack->id == QStringLiteral("2"); }));
    EXPECT_EQ(engine->player()->property("aid").toLongLong(), 2);
    // A choice closes the dialog by itself.
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(PlayerChromeMpvTest, TheTimingControlChangesTheEnginesDelayAndTheSizeIsStoredOnRelease)
{
    playMovie();
    osd->subtitlesAction()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto *adjustments = dialog()->findChild<SubtitlePlaybackAdjustments *>();
    ASSERT_TRUE(adjustments);
    adjustments->timingControl()->laterButton()->press();
    // One press is one step of 0.1 s. Half a step as the limit keeps the check clear of rounding.
    ASSERT_TRUE(waitUntil([&] { return !adjustments->busy() && adjustments->delay() > 0.05; }));
    // The engine takes it in its turn, without holding up the interface.
    const auto engineDelayIs = [&](double seconds) {
        // Polled, since the control may be done before the engine reports the new value.
        return waitUntil([&] { return std::abs(engine->player()->property("sub-delay").toDouble() - seconds) < 1e-6; });
    };
    EXPECT_TRUE(engineDelayIs(0.1));
    EXPECT_EQ(adjustments->timingControl()->offsetText(), QStringLiteral("+0.1 s"));
    adjustments->timingControl()->earlierButton()->press();
    adjustments->timingControl()->earlierButton()->press(); // dropped while the first is applied, or applied after
    // Both outcomes pass: with the second press dropped the delay ends at 0.0, with it applied at
    // -0.1.
    ASSERT_TRUE(waitUntil([&] { return !adjustments->busy() && adjustments->delay() < 0.05; }));
    // Compared with the control's own value for that reason, not with a fixed number.
    EXPECT_TRUE(engineDelayIs(adjustments->delay())) << adjustments->delay();

    // The size follows the slider at once and is stored only on release.
    ASSERT_TRUE(waitUntil([&] { return adjustments->sizeControl() != nullptr; }));
    QSlider *size = adjustments->sizeControl()->slider();
    // Marks the handle as held, as during a drag; a change of value then counts as not yet final.
    size->setSliderDown(true);
    size->setValue(20); // 40 px
    // The setting in memory, which the picture follows, changes while the handle is still held.
    ASSERT_TRUE(waitUntil([&] {
        const AsyncValue<SubtitleSettings> settings = container->read(subtitleSettingsProvider);
        return settings.valueOrNull() && settings.valueOrNull()->size == 40;
    }));
    // Reads through the repository what was really saved, past the setting in memory.
    auto stored = [&] { return await(container->read(settingsRepositoryProvider)->loadSubtitleSize()); };
    EXPECT_NE(stored(), 40);
    // Letting go is what triggers the save.
    size->setSliderDown(false);
    ASSERT_TRUE(waitUntil([&] { return stored() == 40; }));
    navigator->pop();
}

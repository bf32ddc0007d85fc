// The on-screen display: what it shows per kind of source and form, and the track dialogs' rules.
#include "features/player/presentation/playback_osd.h"
#include "features/player/presentation/playback_track_dialogs.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "l10n/app_localizations.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/player_popovers.h"
#include "player/programme_views.h"
#include "player/reference_playback_action.h"
#include "player/reference_playback_chrome.h"

#include "testing/picture_checks.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Details left out stay unset, which makes the label fall back to the id, as in "Audio 2".
PlaybackAudioTrack audio(const QString &id, std::optional<QString> language = {}, std::optional<QString> title = {},
                         std::optional<QString> codec = {})
{
    PlaybackAudioTrack track;
    track.id = id;
    track.language = std::move(language);
    track.title = std::move(title);
    track.codec = std::move(codec);
    return track;
}

// Title comes before language here, the reverse of audio(). Both are optional strings, so swapped
// arguments would still compile.
PlaybackSubtitleTrack subtitle(const QString &id, std::optional<QString> title = {}, std::optional<QString> language = {})
{
    PlaybackSubtitleTrack track;
    track.id = id;
    track.title = std::move(title);
    track.language = std::move(language);
    return track;
}

// Builds a playing state at 754 s. Live gets the nonzero duration too, so a missing position bar
// in the live tests comes from the kind of source and not from a zero length.
PlaybackViewStatePtr stateOf(PlaybackSourceKind kind, std::chrono::microseconds duration = 3600s)
{
    auto state = std::make_shared<PlaybackViewState>();
    auto source = std::make_shared<PlaybackSource>();
    source->id = QStringLiteral("s1");
    source->kind = kind;
    source->title = QStringLiteral("The Source");
    state->source = source;
    state->isPlaying = true;
    state->duration = duration;
    state->position = 754s;
    state->videoResolution = QSize(1920, 1080);
    state->audioTracks = {audio(QStringLiteral("auto")), audio(QStringLiteral("no")),
                          audio(QStringLiteral("1"), QStringLiteral("eng")), audio(QStringLiteral("2"), QStringLiteral("fra"))};
    // Index 2 is the first real track, "1", after the pseudo tracks "auto" and "no". Two real
    // tracks are needed for the "Audio Track" action to appear.
    state->selectedAudioTrack = state->audioTracks[2];
    // The channel's name differs from the source's title, so a test can tell which of the two is
    // shown.
    if (kind == PlaybackSourceKind::live) {
        Channel channel;
        channel.id = QStringLiteral("7");
        channel.name = QStringLiteral("Channel 7");
        state->currentChannel = channel;
    }
    return state;
}

// The surface's inputs for a source, with the page's dock buttons as the player page gives them.
struct OsdStage {
    explicit OsdStage(QSize size = {1280, 720}, bool arabic = false)
    {
        // Theme and language go onto the window before the surface is created as its child, so
        // they are already in place while the surface builds itself.
        AppThemeContext::install(&window);
        AppLocalizationScope::install(&window, arabic ? AppLanguage::ar : AppLanguage::en);
        if (arabic) {
            window.setLayoutDirection(Qt::RightToLeft);
            window.setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        }
        window.resize(size);
        window.setAutoFillBackground(true);
        QPalette palette;
        // The Screenshots test measures drawn pixels against this same colour, so the two values
        // must change together.
        palette.setColor(QPalette::Window, QColor(0x2B, 0x3A, 0x55));
        window.setPalette(palette);
        osd = new PlaybackOsd(&window);
        osd->setGeometry(window.rect());
        // Returns a slot that appends one fixed word to events. The word is captured by value, so
        // the slot stays valid after the constructor returns; the stage itself must outlive the
        // connections.
        auto log = [this](const QString &what) { return [this, what] { events << what; }; };
        QObject::connect(osd, &PlaybackOsd::primaryActionRequested, log(QStringLiteral("primary")));
        QObject::connect(osd, &PlaybackOsd::seekBackwardRequested, log(QStringLiteral("back")));
        QObject::connect(osd, &PlaybackOsd::seekForwardRequested, log(QStringLiteral("forward")));
        QObject::connect(osd, &PlaybackOsd::displayModeCycleRequested, log(QStringLiteral("mode")));
        QObject::connect(osd, &PlaybackOsd::muteToggleRequested, log(QStringLiteral("mute")));
        QObject::connect(osd, &PlaybackOsd::volumeChanged, [this](double v) { events << QStringLiteral("volume %1").arg(v); });
        QObject::connect(osd, &PlaybackOsd::seekStarted, [this](double) { events << QStringLiteral("seek start"); });
        QObject::connect(osd, &PlaybackOsd::seekEnded, [this](double v) { events << QStringLiteral("seek %1").arg(v); });
        QObject::connect(osd, &PlaybackOsd::audioTrackSelected, [this](PlaybackAudioTrack t) { events << QStringLiteral("audio ") + t.id; });
        QObject::connect(osd, &PlaybackOsd::subtitlesRequested, log(QStringLiteral("subtitles")));
    }

    // Passing false for fullscreen selects the compact preview, true the full chrome. Tests adjust
    // the returned inputs before handing them to setInputs.
    PlaybackOsdInputs inputs(const PlaybackViewStatePtr &state, bool fullscreen = true)
    {
        PlaybackOsdInputs in;
        in.title = state->source ? state->source->title : QString();
        in.subtitle = QStringLiteral("Second line");
        in.isFullscreen = fullscreen;
        in.state = state;
        in.position = state->position;
        in.duration = state->duration;
        const bool live = state->source && state->source->kind == PlaybackSourceKind::live;
        if (live && state->currentChannel) {
            auto *strip = new LiveProgrammeProgress;
            // Milliseconds times 1000 gives microseconds. The current programme began 600 s ago
            // and ends in 1200 s, so 10 of its 30 minutes have passed; the next one lasts 300 s.
            const Instant now = QDateTime::currentMSecsSinceEpoch() * 1000;
            strip->setProgrammes(EpgProgram::create(QStringLiteral("7"), QStringLiteral("Evening News"),
                                                    now - 600'000'000, now + 1'200'000'000),
                                 EpgProgram::create(QStringLiteral("7"), QStringLiteral("Weather"), now + 1'200'000'000,
                                                    now + 1'500'000'000));
            in.programmeProgress = strip;
        }
        auto log = [this](const QString &what) { return [this, what] { events << what; }; };
        in.interactive = true;
        // Live and catch-up get no subtitle action; a test that wants to offer one there has to
        // set the flag itself.
        const bool subtitles = state->source && (state->source->kind == PlaybackSourceKind::movie ||
                                                 state->source->kind == PlaybackSourceKind::episode);
        in.canOpenSubtitles = subtitles;
        // The dock buttons are created once and handed out again on later calls, so a rebuild
        // receives the same widgets.
        if (!dock.contains(QStringLiteral("guide"))) {
            dock[QStringLiteral("guide")] = new PlaybackDockButton(PlaybackIcon::guide, QStringLiteral("Program Guide"), log(QStringLiteral("guide")), &window);
            dock[QStringLiteral("favorite")] = new PlaybackDockButton(PlaybackIcon::favoriteOutline, QStringLiteral("Add favorite"), log(QStringLiteral("fav")), &window);
            dock[QStringLiteral("previous")] = new PlaybackDockButton(PlaybackIcon::previous, QStringLiteral("Previous"), log(QStringLiteral("prev")), &window);
            dock[QStringLiteral("next")] = new PlaybackDockButton(PlaybackIcon::next, QStringLiteral("Next"), log(QStringLiteral("next")), &window);
            dock[QStringLiteral("pip")] = new PlaybackDockButton(PlaybackIcon::pictureInPicture, QStringLiteral("Floating player"), log(QStringLiteral("pip")), &window);
        }
        if (!live) {
            // Unlike the dock buttons, this control is new on each call for a source that isn't
            // live. It has no label, which leaves an empty entry in utilityLabels().
            speed = new PlayerSpeedControl(QStringLiteral("Playback speed"), 1.0, [](double) {}, [](bool) {});
            in.trailingActions << speed;
        }
        // This isn't the order on screen. The surface moves previous and next into the transport
        // row and puts the guide ahead of the favorite, as the expected labels in
        // FullChromeElementsPerSourceKind show.
        in.trailingActions << dock[QStringLiteral("favorite")] << dock[QStringLiteral("next")]
                           << dock[QStringLiteral("guide")] << dock[QStringLiteral("previous")];
        in.topActions << dock[QStringLiteral("pip")];
        return in;
    }

    // isVisible() on a child is true only once its window is shown, so tests call this before
    // checking visibility. Pending events are then handled so that posted updates have taken
    // effect.
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // Parent of the surface, which is therefore deleted along with the window and needs no delete
    // of its own.
    QWidget window;
    PlaybackOsd *osd;
    QHash<QString, PlaybackDockButton *> dock;
    // Points to the control from the latest inputs() call for a source that isn't live; null until
    // there is one.
    PlayerSpeedControl *speed = nullptr;
    // What the surface has asked for, in the order it asked, so a test can compare a whole
    // sequence at once.
    QStringList events;
};

QString kindName(PlaybackSourceKind kind)
{
    return playbackSourceKindName(kind);
}

} // namespace

TEST(PlaybackOsd, DurationFormatAndSliderValue)
{
    // Part seconds are cut, not rounded: 61,500 ms reads 01:01. The hours field appears from
    // 3,600,000 ms on, and a negative time reads as zero.
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "00:00"}, {59'000, "00:59"}, {61'500, "01:01"}, {3'599'000, "59:59"}, {3'600'000, "01:00:00"},
                 {3'723'000, "01:02:03"}, {-4'000, "00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatPlaybackDuration(std::chrono::milliseconds(c.ms)).toStdString(), c.text);
    // Slider values are milliseconds. A drag value, when given, replaces the position: 45,000 wins
    // over 30 s. Otherwise the position is kept within 0 and the duration, so 90 s of 60 s gives
    // 60,000. A zero duration gives 0 even during a drag.
    EXPECT_EQ(playbackSliderValue(30s, 60s, std::nullopt), 30'000);
    EXPECT_EQ(playbackSliderValue(30s, 60s, 45'000.0), 45'000);
    EXPECT_EQ(playbackSliderValue(90s, 60s, std::nullopt), 60'000);
    EXPECT_EQ(playbackSliderValue(-1s, 60s, std::nullopt), 0);
    EXPECT_EQ(playbackSliderValue(30s, 0s, 10.0), 0);

    PlaybackProgressBar bar;
    // 3,600 s - 3,590 s leaves 10 s, shown with a minus sign.
    bar.setValues(3'590s, 3'600s, std::nullopt);
    EXPECT_EQ(bar.positionText(), QStringLiteral("59:50"));
    EXPECT_EQ(bar.remainingText(), QStringLiteral("-00:10"));
    // A position 400 s past the end must not turn the remaining time around; it stops at zero.
    bar.setValues(4'000s, 3'600s, std::nullopt);
    EXPECT_EQ(bar.remainingText(), QStringLiteral("-00:00"));
    EXPECT_EQ(bar.layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(bar.slider()->isEnabled()); // no callbacks: a non-interactive surface
}

TEST(PlaybackOsd, FullChromeElementsPerSourceKind)
{
    // The labels are joined with a bar, so the double bar marks the nameless speed control between
    // its neighbours. Live has no speed control and no 10-second jumps; catch-up has both but
    // lacks subtitles.
    const struct {
        PlaybackSourceKind kind;
        const char *transport;
        const char *utility;
        bool liveMarker;
        bool progressBar;
    } cases[] = {
        {PlaybackSourceKind::live, "Previous|Pause|Next", "Volume|Program Guide|Original|Audio Track|Add favorite",
         true, false},
        {PlaybackSourceKind::catchup, "Previous|-10 s|Pause|+10 s|Next",
         "Volume|Program Guide|Original|Audio Track||Add favorite", false, true},
        {PlaybackSourceKind::movie, "Previous|-10 s|Pause|+10 s|Next",
         "Volume|Program Guide|Original|Audio Track|Subtitles||Add favorite", false, true},
        {PlaybackSourceKind::episode, "Previous|-10 s|Pause|+10 s|Next",
         "Volume|Program Guide|Original|Audio Track|Subtitles||Add favorite", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(kindName(c.kind).toStdString());
        OsdStage stage;
        stage.osd->setInputs(stage.inputs(stateOf(c.kind)));
        stage.show();
        EXPECT_EQ(stage.osd->transportLabels().join(u'|').toStdString(), c.transport);
        EXPECT_EQ(stage.osd->utilityLabels().join(u'|').toStdString(), c.utility); // the speed control is unnamed
        EXPECT_EQ(stage.osd->chrome()->liveBadge()->isVisible(), c.liveMarker);
        EXPECT_EQ(stage.osd->progressBar()->isVisible(), c.progressBar);
        EXPECT_EQ(stage.osd->chrome()->resolutionBadge()->text(), QStringLiteral("1920 × 1080"));
        EXPECT_TRUE(stage.osd->centerControl());
        // The top-right actions are icon-only.
        const auto tops = stage.osd->chrome()->findChild<QWidget *>(QStringLiteral("playback-top-actions"))
                              ->findChildren<ReferencePlaybackAction *>();
        // Checked with an assert because the next lines take the first element, which an empty
        // list doesn't have.
        ASSERT_EQ(tops.size(), 1);
        EXPECT_TRUE(tops.first()->showsIconOnly());
        EXPECT_EQ(tops.first()->label(), QStringLiteral("Floating player"));
    }
}

TEST(PlaybackOsd, EdgeCasesOfTheFullChrome)
{
    {
        // A live channel without a current channel has no progress area at all.
        OsdStage stage;
        // stateOf() creates the object as non-const and returns it as const, so casting the const
        // away to change it is well defined.
        auto state = std::const_pointer_cast<PlaybackViewState>(stateOf(PlaybackSourceKind::live));
        // Without a channel, inputs() also builds no programme strip, so nothing can fill the
        // progress area.
        state->currentChannel.reset();
        stage.osd->setInputs(stage.inputs(state));
        stage.show();
        EXPECT_FALSE(stage.osd->progressBar()->isVisible());
        EXPECT_FALSE(stage.osd->findChild<LiveProgrammeProgress *>());
    }
    {
        // A movie whose duration is still 0: no seeking, no progress bar, but play/pause.
        OsdStage stage;
        // The position stays at 754 s, so the zero duration alone has to remove the jumps and the
        // bar.
        stage.osd->setInputs(stage.inputs(stateOf(PlaybackSourceKind::movie, 0s)));
        stage.show();
        EXPECT_EQ(stage.osd->transportLabels().join(u'|').toStdString(), "Previous|Pause|Next");
        EXPECT_FALSE(stage.osd->progressBar()->isVisible());
    }
    {
        // With an error: no centre control, no play/pause; one real audio track: no "Audio Track".
        OsdStage stage;
        auto state = std::const_pointer_cast<PlaybackViewState>(stateOf(PlaybackSourceKind::movie));
        state->error = QStringLiteral("Playback failed");
        // Drops track "2", which leaves "auto", "no" and "1". The pseudo tracks don't count as a
        // choice.
        state->audioTracks.removeLast();
        stage.osd->setInputs(stage.inputs(state));
        stage.show();
        EXPECT_FALSE(stage.osd->centerControl());
        EXPECT_FALSE(stage.osd->transportLabels().contains(QStringLiteral("Pause")));
        EXPECT_FALSE(stage.osd->utilityLabels().contains(QStringLiteral("Audio Track")));
    }
    {
        // A non-interactive surface: the audio action shows but is disabled; the bar cannot be dragged.
        OsdStage stage;
        PlaybackOsdInputs in = stage.inputs(stateOf(PlaybackSourceKind::movie));
        // inputs() always switches this on, so it has to be cleared afterwards.
        in.interactive = false;
        stage.osd->setInputs(in);
        stage.show();
        EXPECT_TRUE(stage.osd->audioTrackAction()->isVisible());
        EXPECT_TRUE(stage.osd->audioTrackAction()->state().disabled);
        EXPECT_FALSE(stage.osd->progressBar()->slider()->isEnabled());
    }
    {
        // Live never shows "Subtitles", even when a callback is given.
        OsdStage stage;
        PlaybackOsdInputs in = stage.inputs(stateOf(PlaybackSourceKind::live));
        // inputs() leaves this false for live. Setting it proves that the surface itself checks
        // the kind of source.
        in.canOpenSubtitles = true;
        stage.osd->setInputs(in);
        EXPECT_FALSE(stage.osd->utilityLabels().contains(QStringLiteral("Subtitles")));
    }
}

TEST(PlaybackOsd, ActionsRunTheSurfaceCallbacksAndKeepTheirWidgets)
{
    OsdStage stage;
    const PlaybackViewStatePtr state = stateOf(PlaybackSourceKind::movie);
    stage.osd->setInputs(stage.inputs(state));
    stage.show();
    ReferencePlaybackAction *playPause = stage.osd->playPauseAction();
    // The transport button and the centre control both send the primary action, which is why
    // "primary" stands at both ends of the expected sequence.
    playPause->press();
    stage.osd->findChild<ReferencePlaybackAction *>(QStringLiteral("playback-seek-forward"))->press();
    stage.osd->findChild<ReferencePlaybackAction *>(QStringLiteral("playback-display-mode"))->press();
    stage.osd->centerControl()->setProperty("x", 0);
    static_cast<KestroPressable *>(stage.osd->centerControl())->press();
    EXPECT_EQ(stage.events.join(u'|').toStdString(), "primary|forward|mode|primary");

    // A rebuild with a paused state keeps the same widgets (the keyboard focus stays) and relabels.
    auto paused = std::make_shared<PlaybackViewState>(*state);
    paused->isPlaying = false;
    paused->displayMode = PlaybackDisplayMode::cover;
    playPause->setFocus();
    stage.osd->setInputs(stage.inputs(paused));
    // Compares addresses: a new button with the right label would still fail here.
    EXPECT_EQ(stage.osd->playPauseAction(), playPause);
    EXPECT_EQ(playPause->label(), QStringLiteral("Play"));
    // Cover mode is labelled "Zoom", where the default mode reads "Original".
    EXPECT_TRUE(stage.osd->utilityLabels().contains(QStringLiteral("Zoom")));
}

TEST(PlaybackOsd, CompactPreview)
{
    OsdStage stage({640, 360});
    auto state = std::const_pointer_cast<PlaybackViewState>(stateOf(PlaybackSourceKind::live));
    // The source is copied before its title is cleared, and the copy then takes its place in the
    // state.
    auto source = std::make_shared<PlaybackSource>(*state->source);
    source->title.clear();
    state->source = source;
    PlaybackOsdInputs in = stage.inputs(state, false);
    // Replaces the empty title that inputs() took from the source. The preview now has a channel
    // name and a heading to choose from, and the channel name must win.
    in.title = QStringLiteral("Surface heading");
    int fullscreen = 0;
    QObject::connect(stage.osd, &PlaybackOsd::enterFullscreenRequested, [&] { ++fullscreen; });
    stage.osd->setInputs(in);
    stage.show();
    ReferenceVideoPreview *preview = stage.osd->preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->titleText(), QStringLiteral("Channel 7")); // the channel's name before the heading
    EXPECT_TRUE(preview->liveBadge()->isVisible());
    EXPECT_EQ(preview->playPauseButton()->toolTip(), QStringLiteral("Pause"));
    EXPECT_EQ(preview->fullscreenButton()->toolTip(), QStringLiteral("Enter fullscreen"));
    preview->fullscreenButton()->press();
    EXPECT_EQ(fullscreen, 1);
    // In the compact form the bar is null, whereas the full chrome has one that is merely hidden.
    // Code that uses it must check the pointer first.
    EXPECT_FALSE(stage.osd->progressBar());
    EXPECT_FALSE(stage.osd->findChild<ReferencePlaybackAction *>(QStringLiteral("playback-seek-forward")));

    // Changes the state object the surface was already given; the setInputs call that follows
    // applies it. The preview pointer from before is used again, so the preview has to survive the
    // update.
    state->error = QStringLiteral("x");
    stage.osd->setInputs(stage.inputs(state, false));
    EXPECT_FALSE(preview->playPauseButton()->isVisible());
}

TEST(PlaybackTrackDialogs, LabelsAndOffsets)
{
    // No language is installed on this widget, so the expected labels are the English ones used
    // without a scope.
    QWidget context;
    // A missing track and the "auto" track read the same. Otherwise the language comes first, then
    // the title, both trimmed: " eng " and " Director " give "eng • Director". A blank title
    // counts as none, so track 4 falls back to its id.
    const struct {
        std::optional<PlaybackSubtitleTrack> track;
        const char *label;
    } subtitleCases[] = {
        {std::nullopt, "Subtitles: Auto"},
        {subtitle(QStringLiteral("auto")), "Subtitles: Auto"},
        {subtitle(QStringLiteral("no")), "Subtitles: Off"},
        {subtitle(QStringLiteral("3"), QStringLiteral(" Director "), QStringLiteral(" eng ")), "eng • Director"},
        {subtitle(QStringLiteral("4"), QStringLiteral("  ")), "Subtitle 4"},
    };
    for (const auto &c : subtitleCases)
        EXPECT_EQ(subtitleTrackLabel(&context, c.track).toStdString(), c.label);
    EXPECT_EQ(audioTrackLabel(&context, std::nullopt), QStringLiteral("Audio: Auto"));
    EXPECT_EQ(audioTrackLabel(&context, audio(QStringLiteral("auto"))), QStringLiteral("Audio: Auto"));
    EXPECT_EQ(audioTrackLabel(&context, audio(QStringLiteral("2"))), QStringLiteral("Audio 2"));
    EXPECT_EQ(audioTrackLabel(&context, audio(QStringLiteral("2"), QStringLiteral("fra"), QStringLiteral("Stereo"))),
              QStringLiteral("fra • Stereo"));

    // Offsets are rounded to one decimal and carry a sign. -0.04 becomes zero and must lose its
    // minus, while 0.25 rounds up to +0.3.
    const struct {
        double seconds;
        const char *text;
    } offsets[] = {{0, "+0.0 s"}, {-0.04, "+0.0 s"}, {-1.5, "-1.5 s"}, {59.9, "+59.9 s"}, {60, "+60.0 s"}, {0.25, "+0.3 s"}};
    for (const auto &c : offsets)
        EXPECT_EQ(subtitleOffsetText(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(PlaybackTrackDialogs, TimingButtonsFollowTheOffset)
{
    QList<double> requests;
    // Starts one step below the limit: a press asks for 59.9 + 0.1 = 60.0 through the callback,
    // and the test then hands 60.0 back with setState.
    SubtitleTimingControl timing(59.9, false, [&](double s) { requests << s; });
    EXPECT_EQ(timing.laterButton()->toolTip(), QStringLiteral("Later (+0.1 s)"));
    // The tooltip uses the true minus sign U+2212, while the offset text uses a plain hyphen.
    // Comparing one with the other would fail.
    EXPECT_EQ(timing.earlierButton()->toolTip(), QString::fromUtf8("Earlier (\u22120.1 s)"));
    timing.laterButton()->press();
    ASSERT_EQ(requests.size(), 1);
    // Adding 0.1 to 59.9 in floating point needn't give exactly 60, so the comparison allows for
    // tiny rounding differences.
    EXPECT_DOUBLE_EQ(requests[0], 60.0);
    timing.setState(60.0, false);
    // At the upper limit only the way further up is closed; the offset isn't zero, so reset stays
    // available.
    EXPECT_TRUE(timing.laterButton()->state().disabled);
    EXPECT_FALSE(timing.resetButton()->state().disabled);
    timing.setState(0.0, false);
    EXPECT_TRUE(timing.resetButton()->state().disabled);
    EXPECT_EQ(timing.offsetText(), QStringLiteral("+0.0 s"));
    timing.setState(1.0, true); // busy: nothing can be pressed
    EXPECT_TRUE(timing.laterButton()->state().disabled);
    EXPECT_TRUE(timing.earlierButton()->state().disabled);
    EXPECT_TRUE(timing.resetButton()->state().disabled);

    // Sizes are kept within 8 and 80 px, so 99 shows as 80 and 3 as 8. The slider counts steps
    // instead of pixels: (80 - 8) / 2 = 36.
    SubtitleSizeControl size(99, {}, {});
    EXPECT_EQ(size.valueText(), QStringLiteral("80 px"));
    size.setSize(3);
    EXPECT_EQ(size.valueText(), QStringLiteral("8 px"));
    EXPECT_EQ(size.slider()->maximum() - size.slider()->minimum(), 36); // 36 steps of 2 px
}

TEST(PlaybackTrackDialogs, AudioListHasRealTracksWithTheirCodec)
{
    // realTracks() removes "auto" and "no", leaving "1" and "2". The assert guards the index used
    // when the list is built.
    QList<PlaybackAudioTrack> tracks = realTracks(QList<PlaybackAudioTrack>{
        audio(QStringLiteral("auto")), audio(QStringLiteral("no")),
        audio(QStringLiteral("1"), QStringLiteral("eng"), {}, QStringLiteral(" aac ")),
        audio(QStringLiteral("2"), {}, {}, QStringLiteral(" "))});
    ASSERT_EQ(tracks.size(), 2);
    QStringList chosen;
    // The list has no parent, so the unique_ptr owns it and deletes its options with it.
    std::unique_ptr<QWidget> list(buildAudioTrackList(tracks, tracks[1], [&](PlaybackAudioTrack t) { chosen << t.id; }));
    const auto options = list->findChildren<PlaybackTrackOption *>();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->title(), QStringLiteral("eng"));
    EXPECT_EQ(options[0]->subtitle(), QStringLiteral("aac"));
    EXPECT_FALSE(options[0]->isSelected());
    // Track 2 has neither language nor title, so the id supplies the name. Its codec is a single
    // space, which is trimmed away to an empty second line.
    EXPECT_EQ(options[1]->title(), QStringLiteral("Audio 2"));
    EXPECT_TRUE(options[1]->subtitle().isEmpty());
    EXPECT_TRUE(options[1]->isSelected());
    // Pressing the option that isn't selected must report its own track, not the selected one.
    options[0]->press();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("1")});
}

TEST(PlaybackOsd, Screenshots)
{
    // Must equal the window colour set in OsdStage, since pixels that differ from it count as
    // drawn.
    const QColor backdrop(0x2B, 0x3A, 0x55);
    // Two languages, four kinds and three sizes give 24 full pictures, plus 8 compact ones.
    for (const bool arabic : {false, true}) {
        const QString lang = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        for (const PlaybackSourceKind kind : {PlaybackSourceKind::live, PlaybackSourceKind::catchup,
                                              PlaybackSourceKind::movie, PlaybackSourceKind::episode}) {
            const bool live = kind == PlaybackSourceKind::live;
            for (const QSize size : {QSize(1280, 720), QSize(640, 720), QSize(900, 339)}) {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(kindName(kind)).arg(size.width()).arg(size.height()).arg(lang).toStdString());
                OsdStage stage(size, arabic);
                PlaybackOsdInputs in = stage.inputs(stateOf(kind));
                // Episodes carry an extra button, so the check for cut-off widgets has to hold
                // with it in place, at the narrow 640 px width too.
                if (kind == PlaybackSourceKind::episode)
                    in.episodeActions << new PlayerEpisodeButton(appText(&stage.window, AppText::skipIntro), [] {});
                stage.osd->setInputs(in);
                stage.show();
                // Taken once, so the saved file and the measured pixels below are the same
                // picture.
                const QImage picture = pictureOf(&stage.window);
                saveScreenshot(picture, QStringLiteral("osd-full-%1-%2x%3-%4")
                                            .arg(kindName(kind))
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(lang));

                // Every control is whole on screen, at every size.
                EXPECT_EQ(widgetsCutOff(stage.osd).join(u", ").toStdString(), "");
                // The back button stays at the top left in both directions; the bottom row follows the language.
                const ReferencePlaybackChrome *chrome = stage.osd->chrome();
                // rect() is in the button's own coordinates, so its centre is mapped to the window
                // before it is compared with half the window's width.
                const int backCentre = chrome->backButton()->mapTo(&stage.window, chrome->backButton()->rect().center()).x();
                EXPECT_LT(backCentre, size.width() / 2);
                EXPECT_EQ(chrome->bottomRow()->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
                // A live channel has its marker and no position bar; everything else the other way round.
                EXPECT_EQ(chrome->liveBadge()->isVisible(), live);
                EXPECT_EQ(stage.osd->progressBar()->isVisible(), !live);
                // The top and bottom bands are drawn over the picture; its middle shows the video through.
                const int band = size.height() / 8;
                EXPECT_GT(drawnShare(picture, QRect(0, 0, size.width(), band), backdrop), 0.5);
                EXPECT_GT(drawnShare(picture, QRect(0, size.height() - band, size.width(), band), backdrop), 0.5);
            }
            SCOPED_TRACE(QStringLiteral("compact %1 %2").arg(kindName(kind), lang).toStdString());
            // A fresh stage, because the full form above has its own window and size.
            OsdStage compact({640, 360}, arabic);
            compact.osd->setInputs(compact.inputs(stateOf(kind), false));
            compact.show();
            saveScreenshot(&compact.window, QStringLiteral("osd-compact-%1-%2").arg(kindName(kind), lang));
            // The compact form is the preview alone: its title, its buttons, no full chrome.
            ReferenceVideoPreview *preview = compact.osd->preview();
            ASSERT_TRUE(preview);
            EXPECT_TRUE(preview->isVisible());
            EXPECT_FALSE(compact.osd->progressBar());
            // Holds for live as well, although that state has a channel named "Channel 7": the
            // source's title comes first, and the channel's name steps in when the title is empty.
            EXPECT_EQ(preview->titleText(), QStringLiteral("The Source"));
            EXPECT_EQ(preview->liveBadge()->isVisible(), live);
            EXPECT_TRUE(preview->playPauseButton()->isVisible());
            EXPECT_TRUE(preview->fullscreenButton()->isVisible());
            EXPECT_EQ(widgetsCutOff(compact.osd).join(u", ").toStdString(), "");
        }
    }
}

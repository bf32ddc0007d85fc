#pragma once

#include "features/player/application/playback_tracks.h"
#include "features/player/domain/remote_subtitle.h"
#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QSlider;

namespace kestro {

class AppButton;
class AppMarqueeText;
class KestroPressable;
class PlaybackController;
class ProviderContainer;

// "Subtitles: Auto" (no track or "auto"), "Subtitles: Off" ("no"), else language • title, else
// "Subtitle " and the id.
QString subtitleTrackLabel(const QWidget *context, const std::optional<PlaybackSubtitleTrack> &track);
// "Audio: Auto" (no track or "auto"), else language • title, else "Audio " and the id.
QString audioTrackLabel(const QWidget *context, const std::optional<PlaybackAudioTrack> &track);
// "+0.0 s", "-1.5 s": the delay rounded to one decimal.
QString subtitleOffsetText(double seconds);

// One choice row of the track dialogs: an icon, a title with an optional second line, and a check
// circle when selected.
class PlaybackTrackOption : public QWidget {
    Q_OBJECT
public:
    PlaybackTrackOption(const QString &title, const QString &subtitle, KestroIcon icon, bool selected,
                        std::function<void()> onTap, QWidget *parent = nullptr);
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    bool isSelected() const { return _selected; }
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    QString _subtitle;
    KestroIcon _icon;
    bool _selected;
    KestroPressable *_pressable;
};

// The subtitle size slider: 8..80 in steps of 2, with "N px" beside it.
class SubtitleSizeControl : public QWidget {
    Q_OBJECT
public:
    SubtitleSizeControl(double size, std::function<void(double)> onChanged, std::function<void(double)> onChangeEnd,
                        QWidget *parent = nullptr);
    void setSize(double size);
    void setOnChangeEnd(std::function<void(double)> onChangeEnd) { _onChangeEnd = std::move(onChangeEnd); }
    QSlider *slider() const { return _slider; }
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSlider *_slider;
    QWidget *_value;
    std::function<void(double)> _onChanged;
    std::function<void(double)> _onChangeEnd;
    bool _syncing = false;
};

// Earlier, the offset, Later and Reset of the subtitle timing, in tenths of a second within ±60 s.
class SubtitleTimingControl : public QWidget {
    Q_OBJECT
public:
    SubtitleTimingControl(double offset, bool busy, std::function<void(double)> onAdjust, QWidget *parent = nullptr);
    void setState(double offset, bool busy);
    AppButton *earlierButton() const { return _earlier; }
    AppButton *laterButton() const { return _later; }
    AppButton *resetButton() const { return _reset; }
    QString offsetText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    double _offset;
    bool _busy;
    std::function<void(double)> _onAdjust;
    AppButton *_earlier;
    AppButton *_later;
    AppButton *_reset;
    QWidget *_offsetBox;
};

// The size and timing panel at the top of the subtitle dialog.
class SubtitlePlaybackAdjustments : public QWidget {
    Q_OBJECT
public:
    SubtitlePlaybackAdjustments(PlaybackController *controller, ProviderContainer *container,
                                QWidget *parent = nullptr);
    ~SubtitlePlaybackAdjustments() override;

    // Applies a delay (ignored while one is being applied).
    QCoro::Task<void> adjust(double seconds);
    double delay() const { return _delay; }
    bool busy() const { return _busy; }
    SubtitleSizeControl *sizeControl() const { return _size; }
    SubtitleTimingControl *timingControl() const { return _timing; }

private:
    void refresh();

    QPointer<PlaybackController> _controller;
    QPointer<ProviderContainer> _container;
    double _delay = 0;
    bool _busy = false;
    SubtitleSizeControl *_size = nullptr;
    SubtitleTimingControl *_timing;
    QObject *_binding = nullptr;
};

// The cloud search of a subtitle flow; started before the dialog and never cancelled by it.
class SubtitleSearchState : public QObject {
    Q_OBJECT
public:
    enum class Status { running, failed, done };
    Status status() const { return _status; }
    const QList<RemoteSubtitle> &results() const { return _results; }
    void finish(QList<RemoteSubtitle> results);
    void fail();

signals:
    void changed();

private:
    Status _status = Status::running;
    QList<RemoteSubtitle> _results;
};

// What the subtitle dialog was closed with.
struct SubtitleDialogChoice {
    enum class Kind { pickFile, track, remote };
    Kind kind = Kind::pickFile;
    PlaybackSubtitleTrack track{};
    RemoteSubtitle remote{};
};

struct SubtitleDialogInputs {
    QList<PlaybackSubtitleTrack> tracks;        // the real tracks
    std::shared_ptr<SubtitleSearchState> search; // none: no search was started
    std::optional<PlaybackSubtitleTrack> selected;
    bool showCloud = false;
    PlaybackController *controller = nullptr;
    ProviderContainer *container = nullptr;
};

// The subtitle dialog; none when dismissed.
QCoro::Task<std::optional<SubtitleDialogChoice>> showSubtitleDialog(QWidget *context, SubtitleDialogInputs inputs);
// The audio dialog; a chosen track goes to onSelected.
void showAudioTrackDialog(QWidget *context, QList<PlaybackAudioTrack> tracks, std::optional<PlaybackAudioTrack> selected,
                          std::function<void(PlaybackAudioTrack)> onSelected);
// The body of the audio dialog (for the dialog and its tests).
QWidget *buildAudioTrackList(const QList<PlaybackAudioTrack> &tracks, const std::optional<PlaybackAudioTrack> &selected,
                             std::function<void(PlaybackAudioTrack)> choose, QWidget *parent = nullptr);

// Picks one subtitle file (srt, vtt, ass, ssa) without reading it; an empty path when cancelled.
using SubtitleFilePicker = std::function<QCoro::Task<QString>(QWidget *parent)>;
SubtitleFilePicker platformSubtitleFilePicker();

// What the subtitle flow needs of its surface.
struct SubtitleMenuHost {
    QPointer<QWidget> surface;
    QPointer<PlaybackController> controller;
    QPointer<ProviderContainer> container;
    std::function<void()> showControls;
    std::function<void()> scheduleHide;
    SubtitleFilePicker pickFile;
};

// The subtitle flow of the surface's subtitle action: starts the cloud search of a source with a TMDB
// id, shows the dialog and applies the choice.
QCoro::Task<void> openSubtitleMenu(SubtitleMenuHost host);

} // namespace kestro

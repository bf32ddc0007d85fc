#pragma once

#include "core/database/playback_progress.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"
#include "grid/grid_cell_painter.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestro {

class AppButton;
class AppDropdownButton;
class AppMarqueeText;
class AppScrollableGrid;
class CardArtworkCache;
class CategoryListItem;
class KestroTextChip;
class LazyConsumerBinding;
class NetworkImageLoader;

// The cards of a season's episode grid: the episode's still (or the series' backdrop when it has
// none or it fails), its number, rating and a play mark, the title, the duration and a thin bar of
// the saved progress. Started episodes (a saved position above 0 ms) are tinted in the accent.
class EpisodeCardPainter : public KestroGridCellPainter {
public:
    static constexpr double radius = 8;
    static constexpr double stillBaseWidth = 220;

    EpisodeCardPainter(QWidget *context, std::function<void(int index)> repaint, NetworkImageLoader *loader = nullptr);
    ~EpisodeCardPainter() override;

    void setSeason(const MediaItem &series, const MediaSeason &season);
    void setProgress(const QHash<QString, PlaybackProgress> &progress);
    const MediaSeason &season() const { return _season; }
    const QHash<QString, PlaybackProgress> &progress() const { return _progress; }
    // A saved position above 0 ms.
    bool isStarted(int index) const;
    // The bar's value: the saved fraction, 0 without progress.
    double progressValue(int index) const;

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    std::optional<PlaybackProgress> progressOf(int index) const;

    QPointer<QWidget> _context;
    std::function<void(int)> _repaint;
    MediaItem _series;
    MediaSeason _season;
    QHash<QString, PlaybackProgress> _progress;
    std::unique_ptr<CardArtworkCache> _artwork;
};

// "Resume · Season 2 · E3": continues the episode of the series' latest progress. Takes no space
// when there is none or it belongs to an episode no longer listed.
class SeriesResumeButton : public QWidget {
    Q_OBJECT
public:
    SeriesResumeButton(MediaItem series, QList<MediaSeason> seasons, QWidget *parent = nullptr);

    AppButton *button() const { return _button; }
    // Whether there is an episode to resume (the button shows).
    bool isShown() const;
    void press();

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();

    MediaItem _series;
    QList<MediaSeason> _seasons;
    std::optional<PlaybackProgress> _latest;
    AppButton *_button;
    LazyConsumerBinding *_binding;
};

// One season of a series: the Resume button, the season's name with its episode count, and the
// episode grid. Starting an episode plays it with the whole series as the queue.
class SeriesEpisodePanel : public QWidget {
    Q_OBJECT
public:
    SeriesEpisodePanel(MediaItem series, QList<MediaSeason> seasons, int seasonIndex, bool tall,
                       std::function<void(int episode)> onEpisodeSelected, QWidget *parent = nullptr,
                       NetworkImageLoader *loader = nullptr);

    // The season index as given (a new one starts the grid at the top); the shown season is it
    // clamped to the seasons.
    void setSeasonIndex(int index);
    int seasonIndex() const { return _seasonIndex; }
    int shownSeason() const;

    AppScrollableGrid *grid() const { return _grid; }
    EpisodeCardPainter *painter() const { return _painter.get(); }
    SeriesResumeButton *resumeButton() const { return _resume; }
    AppMarqueeText *seasonTitle() const { return _title; }
    KestroTextChip *countChip() const { return _chip; }

    // Starts episode i of the shown season.
    void playEpisodeAt(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void updateDelegate();
    void applySeason();

    MediaItem _series;
    QList<MediaSeason> _seasons;
    int _seasonIndex;
    bool _tall;
    std::function<void(int)> _onEpisodeSelected;
    SeriesResumeButton *_resume;
    AppMarqueeText *_title;
    KestroTextChip *_chip;
    AppScrollableGrid *_grid;
    std::shared_ptr<EpisodeCardPainter> _painter;
    LazyConsumerBinding *_binding;
};

// What the details page hands to an episodes view and hears back from it.
struct SeriesEpisodesOptions {
    MediaItem series;
    QList<MediaSeason> seasons;
    int seasonIndex = 0;
    int episodeIndex = 0;
    std::function<void(int season)> onSeasonSelected;
    std::function<void(int episode)> onEpisodeReported;
};

// The wide episodes view: the seasons listed beside the episode grid, in a large dialog.
class SeriesEpisodesPage : public QWidget {
    Q_OBJECT
public:
    explicit SeriesEpisodesPage(SeriesEpisodesOptions options, QWidget *parent = nullptr);

    int season() const { return _season; }
    int episode() const { return _episode; }
    void selectSeason(int index);
    const QList<CategoryListItem *> &seasonItems() const { return _seasonItems; }
    SeriesEpisodePanel *panel() const { return _panel; }
    // The seasons column's width for a window width: 0.17 of it, 140 to 240.
    static double seasonsWidth(double windowWidth);

    // Shows the page in its dialog; playback is handed back (leavePage) once it has closed.
    static QCoro::Task<void> show(QWidget *context, SeriesEpisodesOptions options);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SeriesEpisodesOptions _options;
    int _season;
    int _episode;
    QWidget *_seasonsPanel;
    QList<CategoryListItem *> _seasonItems;
    SeriesEpisodePanel *_panel;
};

// The compact episodes view: a season drop-down above the grid, in the kit's modal.
class SeriesEpisodesDialog : public QWidget {
    Q_OBJECT
public:
    explicit SeriesEpisodesDialog(SeriesEpisodesOptions options, QWidget *parent = nullptr);

    int season() const { return _season; }
    int episode() const { return _episode; }
    void selectSeason(int index);
    AppDropdownButton *seasonChooser() const { return _chooser; }
    SeriesEpisodePanel *panel() const { return _panel; }
    // The body's height: 0.72 of the window's, 180 to 720.
    static double bodyHeight(double windowHeight);

    static QCoro::Task<void> show(QWidget *context, SeriesEpisodesOptions options);

private:
    SeriesEpisodesOptions _options;
    int _season;
    int _episode;
    AppDropdownButton *_chooser;
    SeriesEpisodePanel *_panel;
};

} // namespace kestro

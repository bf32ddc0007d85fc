#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace kestro {

class AppMarqueeText;

// Where a title was left, as the details page knows it from the saved progress.
struct PlaybackCheckpoint {
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0;
    bool isCompleted = false;
};

// "m:ss" below an hour, else "h:mm:ss" (0:00, 1:05, 59:59, 1:00:00).
QString formatCheckpointTime(std::int64_t milliseconds);

// One line of plain text painted in a style; scaled down to fit its width when asked.
class PlayerTextLine : public QWidget {
    Q_OBJECT
public:
    explicit PlayerTextLine(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setTextStyle(const AppTextStyle &style);
    void setAlignment(Qt::Alignment alignment);
    void setScaleDownToFit(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    AppTextStyle _style;
    Qt::Alignment _alignment = Qt::AlignLeading | Qt::AlignVCenter;
    bool _fit = false;
};

// Where a title was left: the heading ("Last checkpoint", "Continue from" or "Watched") with the
// position and duration, the episode line of a series, and a bar with the remaining time and share.
class PlaybackCheckpointPanel : public QWidget {
    Q_OBJECT
public:
    PlaybackCheckpointPanel(PlaybackCheckpoint progress, bool isSeries, std::optional<QString> episodeLabel = {},
                            std::optional<QString> episodeTitle = {}, QWidget *parent = nullptr);

    QString headingText() const;
    QString positionText() const;
    // Empty when there is no episode line.
    QString episodeLine() const;
    // Empty without a duration.
    QString remainingText() const;
    double fraction() const;
    // The position stands at the end of the heading row (else under it).
    bool positionInHeadingRow() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    double layoutHeight(int width, bool apply);
    bool wideFor(int width) const;

    PlaybackCheckpoint _progress;
    bool _isSeries;
    std::optional<QString> _episodeLabel;
    std::optional<QString> _episodeTitle;
    AppMarqueeText *_heading;
    PlayerTextLine *_position;
    AppMarqueeText *_episode = nullptr;
    PlayerTextLine *_remaining = nullptr;
    QRectF _iconRect;
    QRectF _barRect;
};

// The centred notice over a failed video: a warning sign, the title and the message.
class PlaybackFailureNotice : public QWidget {
    Q_OBJECT
public:
    PlaybackFailureNotice(const QString &title, const QString &message, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &message);
    QString title() const { return _title; }
    QString message() const { return _message; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTextStyle titleStyle() const;
    AppTextStyle messageStyle() const;

    QString _title;
    QString _message;
};

} // namespace kestro

#pragma once

#include "features/epg/domain/epg_program.h"

#include <QWidget>

#include <optional>

namespace kestro {

class AppMarqueeText;
class Clock;

// The share of a running programme that has passed: elapsed whole seconds over its length in whole
// seconds, within 0..1; 0 without a programme or for one shorter than a second.
double programmeProgress(const std::optional<EpgProgram> &programme, Instant now);

// The local time of day of an instant in 24-hour form ("21:05").
QString programmeTime(Instant instant);

// The programme strip of a live channel: "NOW · start – end" and the current title (or "LIVE" and "No
// programme information"), the next programme on the right when known, and a progress row under it
// while a programme runs.
class LiveProgrammeProgress : public QWidget {
    Q_OBJECT
public:
    explicit LiveProgrammeProgress(QWidget *parent = nullptr);

    void setProgrammes(std::optional<EpgProgram> current, std::optional<EpgProgram> next);
    void setClock(const Clock *clock);

    double progress() const;
    QString nowLine() const;
    QString currentTitle() const;
    QString nextLine() const;
    bool hasProgressRow() const { return _current.has_value(); }
    bool hasNextColumn() const { return _next.has_value(); }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    Instant now() const;
    double topHeight() const;

    std::optional<EpgProgram> _current;
    std::optional<EpgProgram> _next;
    const Clock *_clock = nullptr;
    AppMarqueeText *_title;
    AppMarqueeText *_nextTitle;
};

// One programme of a guide list: start and end time, the title (with a progress bar while it runs),
// and on the right "NOW" for the running programme, else the next label for a later one (only in
// windows at least 700 wide; a past programme keeps an empty text there so rows stay aligned).
class ProgrammeGuideRow : public QWidget {
    Q_OBJECT
public:
    enum class Timing { past, current, upcoming };

    ProgrammeGuideRow(EpgProgram programme, bool compact, const QString &nextLabel, QWidget *parent = nullptr);

    void setClock(const Clock *clock);
    const EpgProgram &programme() const { return _programme; }
    static Timing timingOf(const EpgProgram &programme, Instant now);
    Timing timing() const;
    double progress() const;
    // What the right side shows: "NOW", the next label, or an empty text; none in narrow windows.
    std::optional<QString> trailingText() const;
    double timeColumnWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    Instant now() const;
    double scale() const;
    double labelSize() const;
    double innerPadding() const { return _compact ? 10 : 13; }
    double trailingWidth() const;

    EpgProgram _programme;
    bool _compact;
    QString _nextLabel;
    const Clock *_clock = nullptr;
    AppMarqueeText *_title;
};

} // namespace kestro

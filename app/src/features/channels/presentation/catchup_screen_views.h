#pragma once

// The catch-up page's own views (its panes, message, programme tiles and content area) and the helpers
// they are made with, for the page's source files: catchup_screen.cpp (opening, the page, its layout and
// actions), catchup_screen_content.cpp (building from the providers) and catchup_screen_playback.cpp
// (following what plays, playing a programme, refreshing).

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/catchup_rules.h"
#include "features/channels/application/guide_grid_rules.h"
#include "kit/kestro_icon_view.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace kestro {

inline constexpr KestroIcon kRefreshIcon{0xe5d5};
inline constexpr KestroIcon kReplayIcon{0xe042};
inline constexpr KestroIcon kPlayCircleIcon{0xe038};
// Between the rows of the channel and programme lists.
inline constexpr int kListRowGap = 6;

inline void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

inline QLabel *plainLabel(const QString &text, const AppTextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font());
    setTextColor(label, color);
    return label;
}

inline AppMarqueeText *marquee(const QString &text, const AppTextStyle &style, QWidget *parent)
{
    auto *line = new AppMarqueeText(text, parent);
    line->setTextStyle(style);
    line->setStartDelay(std::chrono::seconds(3));
    line->setMinimumCycle(std::chrono::seconds(6));
    return line;
}

// A framed box around one column: the surface fill, a 1 px border and rounded corners.
class CatchupPane : public QWidget {
public:
    explicit CatchupPane(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
    }
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        painter.setPen(QPen(tokens.outline, 1));
        painter.setBrush(tokens.cardFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The page's message: a history icon, the title, the text and, with an action, "Refresh".
class CatchupMessage : public QScrollArea {
public:
    CatchupMessage(const QString &title, const QString &text, std::function<void()> onRefresh, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("catchup-message"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        const AppThemeTokens tokens = AppThemeContext::appTokens(parent);
        const AppTextTheme theme = AppThemeContext::textTheme(parent);
        auto *box = new QWidget;
        box->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(new KestroIconView(KestroIcons::history, 30, tokens.accent, box), 0, Qt::AlignHCenter);
        QLabel *heading = plainLabel(title, theme.titleMedium.withWeight(700), tokens.textPrimary, box);
        heading->setObjectName(QStringLiteral("catchup-message-title"));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        column->addWidget(heading);
        QLabel *body = plainLabel(text, theme.bodySmall, tokens.textSecondary, box);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        column->addWidget(body);
        if (onRefresh) {
            auto *button = new AppButton(appText(parent, AppText::refresh), AppButtonVariant::primary,
                                         std::move(onRefresh), box);
            button->setObjectName(QStringLiteral("catchup-refresh"));
            button->setIcon(kRefreshIcon);
            column->addSpacing(4);
            column->addWidget(button, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        setWidget(box);
        box->setAutoFillBackground(false);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QScrollArea::showEvent(event);
        // Shown at the size it was given while hidden (the player's placeholder is): the scroll bars
        // shown with it are laid out again, so they stay only when the message does not fit.
        setViewportMargins(0, 0, 0, 0);
    }
};

// One programme of the chosen day: its times, title and length, and whether it plays.
class CatchupProgrammeTile : public QWidget {
public:
    // `page` gives the window's language and theme (the tile is made before it joins the window).
    CatchupProgrammeTile(const EpgProgram &programme, bool playing, const QWidget *page, QWidget *parent)
        : QWidget(parent), _playing(playing)
    {
        const AppThemeTokens tokens = AppThemeContext::appTokens(page);
        const AppTextTheme theme = AppThemeContext::textTheme(page);
        const AppLocalizations &texts = AppLocalizations::of(page);
        const bool use24 = guide::platformUses24HourClock();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *times = new QWidget(this);
        times->setFixedWidth(int(std::ceil(50 * AppThemeContext::displayScale(page))));
        auto *timeColumn = new QVBoxLayout(times);
        timeColumn->setContentsMargins(0, 0, 0, 0);
        timeColumn->setSpacing(0);
        timeColumn->addWidget(plainLabel(guide::clockTime(texts, programme.start(), use24),
                                         theme.labelLarge.withWeight(700), tokens.textPrimary, times));
        timeColumn->addWidget(plainLabel(guide::clockTime(texts, programme.end(), use24), theme.labelSmall,
                                         tokens.textMuted, times));
        row->addWidget(times);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        AppMarqueeText *title = marquee(programme.title(), theme.titleSmall.withWeight(700), this);
        title->setObjectName(QStringLiteral("catchup-programme-title"));
        lines->addWidget(title);
        lines->addWidget(marquee(texts.text(AppText::minutesMinReplay,
                                            {{u"minutes", QString::number(catchup::wholeMinutes(programme))}}),
                                 theme.labelSmall.withColor(tokens.textMuted), this));
        row->addLayout(lines, 1);
        _icon = new KestroIconView(playing ? kPlayCircleIcon : kReplayIcon, 22, tokens.accent, this);
        row->addWidget(_icon);
    }

    bool isPlaying() const { return _playing; }
    void setPlaying(bool playing)
    {
        if (playing == _playing)
            return;
        _playing = playing;
        _icon->setIcon(playing ? kPlayCircleIcon : kReplayIcon);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        painter.setPen(QPen(_playing ? tokens.accent : tokens.outline, 1));
        painter.setBrush(_playing ? tokens.paneFill : tokens.cardFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool _playing;
    KestroIconView *_icon = nullptr;
};

// A row of a list of the page: `child` with the gap that separates it from the next row below it.
inline QWidget *listRow(QWidget *child, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, kListRowGap);
    column->setSpacing(0);
    child->setParent(row);
    column->addWidget(child);
    return row;
}

// The area of the panes and the player, laid out by the page whenever its size changes.
class CatchupContent : public QWidget {
public:
    CatchupContent(std::function<void()> onResize, QWidget *parent) : QWidget(parent), _onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        _onResize();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            _onResize();
    }

private:
    std::function<void()> _onResize;
};

} // namespace kestro

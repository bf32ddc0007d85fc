#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace kestro {

class AppMarqueeText;

// The caption of a poster card: the title line and, when there is one, the subtitle line under the
// poster. Sizes of the compact (shortest window side below 600) and the regular card.
struct KestroPosterCaption {
    static double titleSize(bool compact) { return compact ? 11 : 13; }
    static double subtitleSize(bool compact) { return compact ? 10 : 11; }
    static double titleTopInset(bool compact) { return compact ? 5 : 8; }
    static constexpr double titleBottomInset = 1;
    static constexpr double sideInset = 2;
    static constexpr double subtitleBottomInset = 2;

    static AppTextStyle titleStyle(const AppTextTheme &text, bool compact);
    static AppTextStyle subtitleStyle(const AppTextTheme &text, bool compact, const QColor &color);

    // Paints both lines into the caption box under a poster, cut with an ellipsis when too wide (the
    // painted grids; the card view scrolls them instead).
    static void paint(QPainter &painter, const QRectF &captionBox, const QString &title,
                      const std::optional<QString> &subtitle, bool compact, const QColor &subtitleColor,
                      const AppTextTheme &text, Qt::LayoutDirection direction);
};

// A poster above one or two scrolling caption lines: the poster takes all the height the caption
// leaves. The poster is any widget, taken as a child.
class KestroPosterCard : public QWidget {
    Q_OBJECT
public:
    explicit KestroPosterCard(QWidget *parent = nullptr);

    void setPoster(QWidget *poster);
    QWidget *poster() const { return _poster; }
    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    void setCompact(bool compact);
    void setSubtitleColor(const QColor &color);

    AppMarqueeText *titleLine() const { return _title; }
    AppMarqueeText *subtitleLine() const { return _subtitle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void relayout();

    QPointer<QWidget> _poster;
    AppMarqueeText *_title;
    AppMarqueeText *_subtitle;
    bool _hasSubtitle = false;
    bool _compact = false;
    QColor _subtitleColor = QColor::fromRgba(0xFF989FAF);
};

// A small text badge: white, size 12, weight 800, on black at 72 % with corner radius 10.
struct KestroPosterBadge {
    static QSizeF sizeFor(const QString &text);
    // Paints the badge with its top-left corner at `topLeft`; returns its box.
    static QRectF paint(QPainter &painter, QPointF topLeft, const QString &text);
};

// The badge as a view.
class KestroPosterBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit KestroPosterBadgeView(const QString &text, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

} // namespace kestro

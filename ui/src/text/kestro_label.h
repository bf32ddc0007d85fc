#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

namespace kestro {

// Plain text in one of the theme's styles, on at most `maxLines` lines (0: as many as it needs), the last
// one cut with an ellipsis. Text is never read as markup. Height follows the width (line breaks at words).
// The text runs in the direction of its own first strong character; its alignment follows the widget.
class KestroLabel : public QWidget {
    Q_OBJECT
public:
    explicit KestroLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setTextStyle(const AppTextStyle &style);
    const AppTextStyle &textStyle() const { return _style; }
    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    void setAlignment(Qt::Alignment alignment);

    // The direction text runs in: that of its first strong character, else fallback.
    static Qt::LayoutDirection contentDirection(const QString &text, Qt::LayoutDirection fallback);

    // The lines as drawn at width (after breaking and the ellipsis).
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList breakLines(int width) const;
    int lineCount(int width) const;
    int lineHeight() const;
    void forgetLines() const;

    // The lines broken at the last few widths asked for: layouts ask for the height at the same widths
    // over and over, and breaking a long paragraph measures every word.
    struct BrokenLines {
        int width = -1;
        QStringList lines;
    };
    static constexpr int brokenWidthsKept = 4;
    mutable BrokenLines _broken[brokenWidthsKept];
    mutable int _nextBroken = 0;
    mutable int _brokenDpi = 0;
    mutable QFont _brokenFont;

    QString _text;
    AppTextStyle _style;
    int _maxLines = 1;
    Qt::Alignment _alignment = Qt::AlignLeading | Qt::AlignVCenter;
};

} // namespace kestro

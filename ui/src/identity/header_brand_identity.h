#pragma once

#include <QWidget>

namespace kestro {

class KestroWordmark;
class PageHeaderClock;

// The brand block of page headers: the given child (normally the logo), 8 of space, the wordmark at
// 17, a 1 × 32 divider with 12 on each side and the page clock. The row is as small as its content and
// is shrunk uniformly (never grown) to fit the block's box, placed by alignment.
//
// The row is laid out at full size off screen and drawn scaled, so nothing of it is ever cut.
class HeaderBrandIdentity : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb dividerColor = 0xFF262B3E;

    explicit HeaderBrandIdentity(QWidget *child = nullptr, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                 QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    KestroWordmark *wordmark() const { return _wordmark; }
    PageHeaderClock *clock() const { return _clock; }
    // The row at full size.
    QSize naturalSize() const;
    // min(1, width / natural width, height / natural height).
    double scale() const;
    // Where the scaled row is drawn.
    QRectF rowRect() const;

    QSize sizeHint() const override { return naturalSize(); }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayoutRow();

    QWidget *_row;
    QWidget *_child;
    KestroWordmark *_wordmark;
    PageHeaderClock *_clock;
    Qt::Alignment _alignment;
};

} // namespace kestro

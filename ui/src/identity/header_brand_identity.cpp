/*
 * Lays out a logo, wordmark, divider and clock in a hidden row widget and paints that row, scaled
 * down when needed, into the visible block. Painting, rowRect() and scale() all start from the
 * row's size hint, so new content has to pass through relayoutRow() to be drawn at its right size.
 * The clock's refreshed signal and the block's own change events trigger that. The block's show
 * and hide events drive the clock, because a widget inside a hidden row gets no show event of its
 * own.
 */
#include "identity/header_brand_identity.h"

#include "identity/kestro_wordmark.h"
#include "identity/page_header_clock.h"
#include "text/fitted_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kestro {

namespace {

class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedSize(1, 32); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(HeaderBrandIdentity::dividerColor));
    }
};

} // namespace

HeaderBrandIdentity::HeaderBrandIdentity(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), _child(child), _alignment(alignment)
{
    setObjectName(QStringLiteral("header-brand-identity"));
    setAccessibleName(KestroWordmark::firstRun + KestroWordmark::secondRun);
    // Never shown itself: it is drawn into this block at the block's scale.
    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("header-brand-row"));
    _row->hide();
    auto *layout = new QHBoxLayout(_row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        child->setParent(_row);
        layout->addWidget(child, 0, Qt::AlignVCenter);
        layout->addSpacing(8);
    }
    _wordmark = new KestroWordmark(17, Qt::AlignLeft | Qt::AlignVCenter, _row);
    // Pinned to its natural size so that the wordmark shrinks with the whole row and not by
    // itself.
    _wordmark->setFixedSize(_wordmark->sizeHint());
    layout->addWidget(_wordmark, 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addWidget(new Divider(_row), 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    _clock = new PageHeaderClock(_row);
    layout->addWidget(_clock, 0, Qt::AlignVCenter);
    connect(_clock, &PageHeaderClock::refreshed, this, [this] {
        relayoutRow();
        updateGeometry();
        update();
    });
    relayoutRow();
}

void HeaderBrandIdentity::relayoutRow()
{
    // The cached hints are dropped before the layout runs, so the resize below works from the
    // children's current sizes.
    _row->layout()->invalidate();
    _row->layout()->activate();
    _row->resize(_row->sizeHint());
}

QSize HeaderBrandIdentity::naturalSize() const
{
    return _row->sizeHint();
}

double HeaderBrandIdentity::scale() const
{
    const QSize natural = naturalSize();
    // An empty row would mean a division by zero below.
    if (natural.isEmpty())
        return 1;
    // A 300 × 32 row in a 150 × 40 block gives min(1, 0.5, 1.25) = 0.5.
    return std::min({1.0, double(width()) / natural.width(), double(height()) / natural.height()});
}

QRectF HeaderBrandIdentity::rowRect() const
{
    const QSizeF scaled = QSizeF(naturalSize()) * scale();
    // visualAlignment() swaps left and right in a right-to-left layout, so the default alignment
    // follows the reading direction.
    return QRectF(alignedOrigin(QRectF(rect()), scaled, QStyle::visualAlignment(layoutDirection(), _alignment)), scaled);
}

void HeaderBrandIdentity::paintEvent(QPaintEvent *)
{
    // Catches a size hint that changed without one of the relayout triggers.
    if (_row->size() != naturalSize())
        relayoutRow();
    QPainter painter(this);
    const QRectF target = rowRect();
    painter.translate(target.topLeft());
    painter.scale(scale(), scale());
    // DrawChildren alone leaves out the row's own background, so the header behind stays visible.
    _row->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

void HeaderBrandIdentity::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayoutRow();
    _clock->startTicking();
}

void HeaderBrandIdentity::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _clock->stopTicking();
}

void HeaderBrandIdentity::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LocaleChange ||
        event->type() == QEvent::FontChange) {
        relayoutRow();
        updateGeometry();
        update();
    }
}

} // namespace kestro

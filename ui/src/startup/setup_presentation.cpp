/*
 * Builds a scrolling, centred card from three blocks (intro, destinations, action with note) and
 * fits it to the widget's size. The constructor makes the blocks and their texts once but gives
 * the card no layout. resizeEvent() then leads to arrange(), which picks compact or normal sizes
 * and one or two columns and rebuilds only the card's layout around the same blocks. arrange()
 * ends in applyTextStyles(), which carries the compact flag on to the labels and tiles. Until the
 * first arrangement compact() and twoColumns() both return false.
 */
#include "startup/setup_presentation.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icons.h"
#include "identity/kestro_wordmark.h"
#include "startup/startup_widgets.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace kestro {

namespace {

constexpr KestroIcon kLiveTvIcon{0xe639};
constexpr KestroIcon kMovieIcon{0xe02c};
constexpr KestroIcon kVideoCollectionIcon{0xe04a};
constexpr KestroIcon kInfoIcon{0xe88f};

// The vertical distance between stacked blocks of the card, also used below the brand row.
double gapOf(bool compact) { return compact ? 12 : 20; }

// Starts from the label's own palette and replaces just WindowText, the role QLabel draws its text
// with, so the other roles stay as they were.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Plain text shows markup characters in a caller's text as typed, where QLabel would otherwise
// detect rich text. The label has no parent yet; it gets one from the layout it is added to.
QLabel *wrappedLabel(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// The logo in its square with rounded corners.
class BrandLogo : public QWidget {
public:
    BrandLogo(QImage logo, double size) : _logo(std::move(logo)), _size(size)
    {
        setFixedSize(int(size), int(size));
    }

protected:
    // The image is stretched to the square whatever its proportions. A null logo paints nothing,
    // but the fixed size still holds its place beside the wordmark.
    void paintEvent(QPaintEvent *) override
    {
        if (_logo.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The radius follows the size: at 42 it is 0.18 * 42 = 7.56.
        clip.addRoundedRect(QRectF(rect()), 0.18 * _size, 0.18 * _size);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), _logo);
    }

private:
    QImage _logo;
    double _size;
};

// A destination tile: icon over label in a bordered, gradient box. It takes no input.
class DestinationTile : public QWidget {
public:
    // With the Fixed vertical policy the tile is as high as sizeHint() says, while its width takes
    // what the row offers.
    DestinationTile(KestroIcon icon, QString label, bool featured)
        : _icon(icon), _label(std::move(label)), _featured(featured)
    {
        setObjectName(featured ? QStringLiteral("setup-tile-featured") : QStringLiteral("setup-tile"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The compact flag changes the height in sizeHint(), so the layout has to ask for it again; a
    // repaint alone would keep the old height.
    void setCompact(bool compact)
    {
        _compact = compact;
        updateGeometry();
        update();
    }
    QString label() const { return _label; }
    double iconSize() const { return _featured ? (_compact ? 30 : 42) : 25; }

    // The height is padding, icon, gap, one line of text, padding. A featured tile needs 16 * 2 +
    // 42 + 14 = 88 plus the line, or 12 * 2 + 30 + 8 = 62 plus the line when compact. paintEvent()
    // repeats these paddings and gaps, so change both together.
    QSize sizeHint() const override
    {
        const double pad = _compact ? 12 : 16;
        const QFontMetricsF metrics(labelFont());
        const double height = pad * 2 + iconSize() + (_compact ? 8 : 14) + metrics.height();
        return QSize(int(metrics.horizontalAdvance(_label) + pad * 2), int(std::ceil(height)));
    }
    // Zero width lets a pair of tiles share a narrow card, where paintEvent() shortens the label
    // with an ellipsis. The height stays at its full value.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme theme = AppThemeContext::of(this);
        const QColor primary = theme.colors.primary;
        const QColor low = theme.colors.surface; // the theme has no low surface container
        // Moved in by half a pixel, the 1 pixel border runs along pixel centres, so it is not cut
        // in half at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // From the top-start corner to the bottom-end corner.
        QLinearGradient fill(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
        fill.setColorAt(0, withOpacity(primary, _featured ? 0.25 : 0.08));
        fill.setColorAt(1, low);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(withOpacity(primary, _featured ? 0.45 : 0.16), 1));
        painter.drawPath(shape);

        const double pad = _compact ? 12 : 16;
        const double size = iconSize();
        const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
        // The painter does not mirror coordinates, so the start side is worked out by hand: the
        // left edge, or the right edge less the icon's size in a right-to-left layout.
        const QRectF iconRect(rtl ? inner.right() - size : inner.left(), inner.top(), size, size);
        paintKestroIcon(painter, iconRect, _icon, size, primary);
        painter.setFont(labelFont());
        painter.setPen(theme.colors.onSurface);
        const QRectF textRect(inner.left(), iconRect.bottom() + (_compact ? 8 : 14), inner.width(),
                              inner.bottom() - iconRect.bottom());
        painter.drawText(textRect, Qt::AlignLeading | Qt::AlignTop | Qt::TextSingleLine,
                         QFontMetricsF(labelFont()).elidedText(_label, Qt::ElideRight, textRect.width()));
    }

private:
    // Both sizeHint() and paintEvent() take the font from here, so the measured and the drawn
    // label agree.
    QFont labelFont() const
    {
        AppTextStyle style;
        style.size = _featured ? 22 : 16;
        style.weight = 700;
        return style.font();
    }

    KestroIcon _icon;
    QString _label;
    bool _featured;
    bool _compact = false;
};

// The card's surface.
class SetupCard : public QWidget {
public:
    SetupCard() { setObjectName(QStringLiteral("setup-card")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme theme = AppThemeContext::of(this);
        paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, theme.colors.surface,
                       {withOpacity(theme.tokens.outline, 0.55), 1});
    }
};

} // namespace

SetupPresentation::SetupPresentation(QImage logo, Texts texts, QWidget *action, QWidget *parent)
    : QWidget(parent), _logo(std::move(logo)), _texts(std::move(texts)), _action(action)
{
    setObjectName(QStringLiteral("setup-presentation"));
    _scroll = new QScrollArea(this);
    // The scroll area is no stop for the keyboard: the action is the page's one control, so a focus
    // moved on (a window activated again, a Tab) lands on it, and Enter presses it. Keys the action
    // leaves, such as Page Down, still reach the scroll area through its parents.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, so the labels wrap to it and a card that is too
    // tall is reached by scrolling.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);

    _card = new SetupCard;
    _intro = new QWidget;
    _intro->setObjectName(QStringLiteral("setup-intro"));
    auto *introColumn = new QVBoxLayout(_intro);
    introColumn->setContentsMargins(0, 0, 0, 0);
    introColumn->setSpacing(0);
    auto *brand = new QHBoxLayout;
    brand->setSpacing(12);
    brand->addWidget(new BrandLogo(_logo, 42));
    auto *wordmark = new KestroWordmark(28, Qt::AlignLeading | Qt::AlignVCenter);
    // ceil(28 * 1.05) = ceil(29.4) = 30 pixels.
    wordmark->setFixedHeight(int(std::ceil(28 * 1.05)));
    wordmark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    brand->addWidget(wordmark, 1);
    introColumn->addLayout(brand);
    // arrange() looks this spacer up as item 1 of the column and gives it the current gap, so it
    // has to stay right behind the brand row.
    introColumn->addSpacing(20);
    _headline = wrappedLabel(_texts.headline, QStringLiteral("setup-headline"));
    introColumn->addWidget(_headline);
    introColumn->addSpacing(10);
    _message = wrappedLabel(_texts.message, QStringLiteral("setup-message"));
    introColumn->addWidget(_message);

    _destinations = new QWidget;
    _destinations->setObjectName(QStringLiteral("setup-destinations"));
    auto *tiles = new QVBoxLayout(_destinations);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(8);
    tiles->addWidget(new DestinationTile(kLiveTvIcon, _texts.liveLabel, true));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(8);
    pair->addWidget(new DestinationTile(kMovieIcon, _texts.moviesLabel, false), 1);
    pair->addWidget(new DestinationTile(kVideoCollectionIcon, _texts.seriesLabel, false), 1);
    tiles->addLayout(pair);

    _actionBlock = new QWidget;
    _actionBlock->setObjectName(QStringLiteral("setup-action-block"));
    auto *actionColumn = new QVBoxLayout(_actionBlock);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(12);
    // Adding the action here makes it a child of the action block, and so deleted with it. When it
    // is null the block holds the note alone.
    if (_action)
        actionColumn->addWidget(_action);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(8);
    auto *info = new StartupIcon(kInfoIcon, 16);
    info->setColor(AppThemeContext::appTokens(this).textMuted);
    noteRow->addWidget(info, 0, Qt::AlignTop);
    _note = wrappedLabel(_texts.note, QStringLiteral("setup-note"));
    noteRow->addWidget(_note, 1);
    actionColumn->addLayout(noteRow);

    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QVBoxLayout(holder);
    centre->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // A stretch of 100 against 1 on either side gives the card nearly the whole row until it
    // reaches its maximum width; the side stretches then share the rest and keep it centred.
    row->addWidget(_card, 100);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);
    _card->setMaximumWidth(int(maximumCardWidth));
    _scroll->setWidget(holder);
    applyTextStyles();
}

// Reads _compact, so arrange() has to set the flag before it calls this. Called from the
// constructor it uses the normal sizes, such as 34 for the headline instead of 26.
void SetupPresentation::applyTextStyles()
{
    const AppTheme theme = AppThemeContext::of(this);
    AppTextStyle headline;
    headline.size = _compact ? 26 : 34;
    headline.weight = 800;
    headline.lineHeight = 1.12;
    _headline->setFont(headline.font());
    setTextColor(_headline, theme.colors.onSurface);
    AppTextStyle message;
    message.size = _compact ? 13 : 15;
    message.lineHeight = 1.45;
    _message->setFont(message.font());
    setTextColor(_message, theme.tokens.textMuted);
    AppTextStyle note;
    note.size = 12;
    note.lineHeight = 1.4;
    _note->setFont(note.font());
    setTextColor(_note, theme.tokens.textMuted);
    // DestinationTile has no Q_OBJECT, so findChildren() cannot search for that type; the cast
    // picks the tiles out of the plain widgets.
    for (auto *tile : _destinations->findChildren<QWidget *>())
        if (auto *destination = dynamic_cast<DestinationTile *>(tile))
            destination->setCompact(_compact);
}

// No layout manages the scroll area, so it gets its geometry by hand. The modes are chosen from
// this widget's size, not from the viewport's, so a scroll bar that appears cannot switch them
// back and forth.
void SetupPresentation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
    arrange(false);
}

void SetupPresentation::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyTextStyles();
}

// The two modes are independent. An area of 800 by 480 is compact because of its height, yet has
// two columns: outer margin 12, gap 12, card padding 16.
void SetupPresentation::arrange(bool force)
{
    const QSizeF area = size();
    const bool compact = isCompact(area);
    const bool two = area.width() >= twoColumnsMinWidth;
    // A resize that changes neither mode keeps the layout, which adapts by itself. _arranged lets
    // the first call through even when both modes equal their initial false.
    if (!force && _arranged && compact == _compact && two == _twoColumns)
        return;
    _arranged = true;
    _compact = compact;
    _twoColumns = two;
    const double g = gapOf(compact);
    const int outer = compact ? 12 : 24;
    _scroll->widget()->layout()->setContentsMargins(outer, outer, outer, outer);

    // This frees the nested layouts and spacers but not the blocks, which remain children of the
    // card. It has to come before the new layout is made, because a widget that still has a layout
    // does not accept another.
    delete _card->layout();
    if (auto *introColumn = qobject_cast<QVBoxLayout *>(_intro->layout())) {
        // The headline sits g below the brand row.
        if (auto *spacer = introColumn->itemAt(1)->spacerItem())
            spacer->changeSize(0, int(g), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout caches its sizes and does not notice changeSize() on a spacer; without this the
        // old gap could remain.
        introColumn->invalidate();
    }
    const int pad = compact ? 16 : 28;
    if (two) {
        auto *row = new QHBoxLayout(_card);
        row->setContentsMargins(pad, pad, pad, pad);
        row->setSpacing(0);
        auto *left = new QVBoxLayout;
        left->setSpacing(0);
        left->addWidget(_intro);
        left->addSpacing(int(g));
        left->addWidget(_actionBlock);
        left->addStretch(1);
        // The columns share 6 to 4 what padding and the 32 between them leave. A card 1040 wide
        // has 1040 - 2 * 28 - 32 = 952 left, about 571 and 381. The stretch at the foot of either
        // column keeps its blocks at the top.
        row->addLayout(left, 6);
        row->addSpacing(32);
        auto *right = new QVBoxLayout;
        right->addWidget(_destinations);
        right->addStretch(1);
        row->addLayout(right, 4);
    } else {
        auto *column = new QVBoxLayout(_card);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(0);
        column->addWidget(_intro);
        column->addSpacing(int(g));
        column->addWidget(_destinations);
        column->addSpacing(int(g));
        column->addWidget(_actionBlock);
    }
    applyTextStyles();
}

} // namespace kestro

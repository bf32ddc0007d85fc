/*
 * Builds a heading row whose title wraps to two lines, and a card that paints its own text and
 * places its buttons by hand. The heading keeps the whole title aside and cuts the shown text from
 * it again on a new title, a resize or a font change, so a wider row brings back words that were
 * cut. The card has no layout object: one method sets the button geometry, and the paint handler
 * draws the box, icon, name and expiry line above the buttons. Both steps mirror their positions
 * for right-to-left.
 */
#include "playlists/playlist_manager_widgets.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

namespace kestro {

namespace {

// Shared by layoutButtons() and paintEvent(). The painted area ends 12 pixels above the button row
// only as long as both subtract the same padding and button height.
constexpr int kPadding = 16;
constexpr int kIconTile = 44;
constexpr int kButtonHeight = 48;

QFont nameFont(const QWidget *widget)
{
    QFont font = AppThemeContext::textTheme(widget).titleMedium.font();
    font.setWeight(QFont::Bold);
    return font;
}

QFont expiryFont(const QWidget *widget)
{
    QFont font = AppThemeContext::textTheme(widget).bodySmall.font();
    return font;
}

} // namespace

// ---- heading

PlaylistManagerHeading::PlaylistManagerHeading(const QString &title, QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent), _fullTitle(title), _trailing(trailing)
{
    setObjectName(QStringLiteral("playlist-heading"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("playlist-heading-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    // With the horizontal policy Ignored, the label's width comes from the space left in the row
    // and not from its text. Otherwise an elided text could change the very width it was elided
    // for.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = AppThemeContext::textTheme(this).headlineSmall.font();
    font.setWeight(QFont::Bold);
    _title->setFont(font);
    QPalette palette = _title->palette();
    palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(this).textPrimary);
    _title->setPalette(palette);
    row->addWidget(_title, 1, Qt::AlignVCenter);
    if (_trailing)
        row->addWidget(_trailing, 0, Qt::AlignVCenter);
    elideTitle();
}

void PlaylistManagerHeading::setTitle(const QString &title)
{
    _fullTitle = title;
    elideTitle();
}

void PlaylistManagerHeading::setTrailing(QWidget *trailing)
{
    // The cast relies on the constructor having installed a QHBoxLayout. A null view leaves the
    // slot empty.
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (_trailing) {
        // The old view leaves the row at once, but deleteLater() destroys it only when control is
        // back in the event loop, so a handler of that view's own signal can still return safely.
        row->removeWidget(_trailing);
        _trailing->deleteLater();
    }
    _trailing = trailing;
    if (_trailing)
        row->addWidget(_trailing, 0, Qt::AlignVCenter);
}

void PlaylistManagerHeading::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The row layout handles the resize before this handler runs, so the label already has its new
    // width.
    elideTitle();
}

void PlaylistManagerHeading::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        elideTitle();
    QWidget::changeEvent(event);
}

// At most two lines: the second ends with an ellipsis when the title goes on.
void PlaylistManagerHeading::elideTitle()
{
    const QFontMetricsF metrics(_title->font());
    const double width = std::max(1, _title->width());
    QTextLayout layout(_fullTitle, _title->font());
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    // Only the first line keeps the break Qt chose; all text behind it is elided as one piece. If
    // "My very long playlist name" breaks after "long ", consumed is 13 and the second line is
    // made from "playlist name". A title that fits on one line ends the loop at the invalid second
    // line.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines.append(metrics.elidedText(_fullTitle.mid(consumed), Qt::ElideRight, width));
            break;
        }
        lines.append(_fullTitle.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    _title->setText(lines.join(u'\n'));
    _title->setToolTip(_fullTitle);
}

// ---- card

PlaylistManagerCard::PlaylistManagerCard(const QString &name, const QString &expiryLine, bool selected, KestroIcon icon,
                                         QWidget *useButton, QWidget *editButton, QWidget *deleteButton, QWidget *parent)
    : QWidget(parent), _name(name), _expiry(expiryLine), _selected(selected), _icon(icon), _use(useButton),
      _edit(editButton), _delete(deleteButton)
{
    setObjectName(QStringLiteral("playlist-card"));
    // Re-parenting hands the buttons to the card, which deletes them with itself. A null button is
    // allowed and is skipped here and in layoutButtons().
    for (QWidget *button : {_use, _edit, _delete}) {
        if (button)
            button->setParent(this);
    }
    // paintEvent() may cut the name, and painted text is invisible to screen readers, so both get
    // the whole name here.
    setToolTip(name);
    setAccessibleName(name);
}

void PlaylistManagerCard::setExpiryLine(const QString &line)
{
    if (line == _expiry)
        return;
    _expiry = line;
    // A repaint is enough, as no position in the card depends on the wording of this line.
    update();
}

void PlaylistManagerCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void PlaylistManagerCard::changeEvent(QEvent *event)
{
    // The button positions are absolute and a change of direction brings no resize, so they have
    // to be mirrored here.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutButtons();
    QWidget::changeEvent(event);
}

void PlaylistManagerCard::layoutButtons()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int top = height() - kPadding - kButtonHeight;
    // Works inwards from the trailing edge and mirrors only when setting the geometry. At width
    // 300, right starts at 284, delete gets x 240, edit x 188, and use fills 16 to 180.
    // Right-to-left puts delete at 300 - 240 - 44 = 16. A missing button does not move right, so
    // its space goes to the use button.
    int right = width() - kPadding;
    auto place = [&](QWidget *button, int buttonWidth) {
        if (!button)
            return;
        const int x = right - buttonWidth;
        button->setGeometry(rtl ? width() - x - buttonWidth : x, top + (kButtonHeight - button->sizeHint().height()) / 2,
                            buttonWidth, std::min(kButtonHeight, button->sizeHint().height()));
        right = x - 8;
    };
    place(_delete, 44);
    place(_edit, 44);
    if (_use) {
        const int x = kPadding;
        const int w = std::max(44, right - kPadding);
        _use->setGeometry(rtl ? width() - x - w : x, top, w, kButtonHeight);
    }
}

void PlaylistManagerCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = _selected ? 2 : 1;
    paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14,
                   QColor::fromRgba(_selected ? selectedFill : restFill),
                   KestroBorderSide{QColor::fromRgba(_selected ? selectedBorder : restBorder), border});

    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // What is left above the buttons: a card 150 high gives 150 - 32 - 48 - 12 = 58, so the
    // 44-pixel tile starts at 16 + 7 = 23. In a lower card the offset stops at 0 and the tile
    // stays at the padding.
    const double infoHeight = height() - 2 * kPadding - kButtonHeight - 12;
    const double tileTop = kPadding + std::max(0.0, (infoHeight - kIconTile) / 2);
    const QRectF tile(rtl ? width() - kPadding - kIconTile : kPadding, tileTop, kIconTile, kIconTile);
    paintKestroBox(painter, tile, 12, tokens.raisedFill, KestroBorderSide{tokens.outline, 1});
    paintKestroIcon(painter, tile, _icon, 22, QColor::fromRgba(0xFFB9A7FF));

    const double textStart = kIconTile + kPadding + 12;
    const double textWidth = std::max(0.0, width() - textStart - kPadding);
    const QFont name = nameFont(this);
    const QFont expiry = expiryFont(this);
    const QFontMetricsF nameMetrics(name);
    const QFontMetricsF expiryMetrics(expiry);
    const double block = nameMetrics.height() + 4 + expiryMetrics.height();
    const double top = kPadding + std::max(0.0, (infoHeight - block) / 2);
    // Room for the 18-pixel check and its gap of 4 is taken off before eliding, so a long name
    // cannot push the check out of the text column.
    const double checkWidth = _selected ? 22 : 0;
    const QString shownName = nameMetrics.elidedText(_name, Qt::ElideRight, std::max(0.0, textWidth - checkWidth));
    const double nameWidth = nameMetrics.horizontalAdvance(shownName);
    const double x = rtl ? width() - textStart - textWidth : textStart;
    painter.setFont(name);
    painter.setPen(tokens.textPrimary);
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(QRectF(x, top, textWidth, nameMetrics.height()), start | Qt::AlignVCenter, shownName);
    if (_selected) {
        // The check follows the drawn width of the elided name, not the column's edge;
        // right-to-left it stands to the left of the name.
        const double checkX = rtl ? x + textWidth - nameWidth - 22 : x + nameWidth + 4;
        paintKestroIcon(painter, QRectF(checkX, top, 18, nameMetrics.height()), KestroIcons::check, 18, tokens.success);
    }
    painter.setFont(expiry);
    painter.setPen(tokens.textMuted);
    painter.drawText(QRectF(x, top + nameMetrics.height() + 4, textWidth, expiryMetrics.height()), start | Qt::AlignVCenter,
                     expiryMetrics.elidedText(_expiry, Qt::ElideRight, textWidth));
}

} // namespace kestro

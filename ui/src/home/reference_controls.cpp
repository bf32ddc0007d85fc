/*
 * Draws the home page's header and the small controls it is made of, and arranges them for the
 * width at hand. The header positions its parts by hand: relayout() first switches them to their
 * wide or narrow look, then place() works out the boxes in left-to-right coordinates from the
 * parts' natural sizes, and relayout() mirrors and applies them. The same calculation supplies the
 * header's height, so the height reported and the boxes laid out agree. The text controls measure
 * themselves with the margins they paint with, so a size hint and its paint code must change
 * together.
 */
#include "home/reference_controls.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "identity/header_brand_identity.h"
#include "identity/kestro_copy_button.h"
#include "kit/kit_text.h"
#include "library/catalog_sort.h"
#include "text/fitted_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace kestro {

QString referenceCount(qint64 n)
{
    return formatCatalogCount(n);
}

// ---- ReferenceAction

ReferenceAction::ReferenceAction(Options options, QWidget *parent) : KestroPressable(parent), _options(std::move(options))
{
    // The parameter has been moved from by now, so the callback and the label are read from the
    // member.
    setOnPressed(_options.onTap);
    setLabelForTools(_options.label);
    setCursor(Qt::PointingHandCursor);
}

// The width hint depends on the text, so a new label needs a new size from the surrounding layout
// as well as a repaint. An unchanged label causes neither.
void ReferenceAction::setLabel(const QString &label)
{
    if (_options.label == label)
        return;
    _options.label = label;
    setLabelForTools(label);
    updateGeometry();
    update();
}

QFont ReferenceAction::labelFont() const
{
    AppTextStyle style;
    style.size = 14;
    style.weight = 500;
    return style.font();
}

QSize ReferenceAction::sizeHint() const
{
    if (_options.iconOnly)
        return {40, 40};
    const QFontMetricsF metrics(labelFont());
    return {std::max(40, int(std::ceil(metrics.horizontalAdvance(_options.label))) + 36),
            std::max(44, int(std::ceil(metrics.height())) + 24)};
}

QSize ReferenceAction::minimumSizeHint() const
{
    // A text action may be squeezed down to 40 wide; paintEvent() then elides the label.
    return _options.iconOnly ? QSize(40, 40) : QSize(40, 44);
}

void ReferenceAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KestroButtonStyle style = KestroControlStyle::button();
    style.radius = radius;
    style.foreground = QColor::fromRgba(foreground);
    const KestroControlState current = state();
    style.paint(painter, QRectF(rect()), current);
    // Icon and text share this colour, so both forms of the action are dimmed alike when disabled.
    const QColor ink = current.disabled ? withOpacity(style.foreground, 0.45) : style.foreground;
    if (_options.iconOnly) {
        paintKestroIcon(painter, QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), _options.icon, 20, ink);
        return;
    }
    const QFont font = labelFont();
    const QRectF box = QRectF(rect()).adjusted(18, 0, -18, 0);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(_options.label, Qt::ElideRight, box.width()));
}

// ---- identity chips

namespace {

QFont chipLabelFont()
{
    AppTextStyle style;
    style.size = 10;
    return style.font();
}

QFont chipValueFont()
{
    AppTextStyle style;
    style.size = 12;
    style.weight = 600;
    return style.font();
}

// The icon and copy values are used by both naturalSize() and paintEvent(), which must add up the
// same parts for the text to fit without shrinking.
constexpr double chipIconSize = 17;
constexpr double chipIconGap = 8;
constexpr double chipCopyGap = 10;
constexpr double chipsGap = 10;

} // namespace

ReferenceIdentityChip::ReferenceIdentityChip(const QString &label, const QString &value, KestroIcon icon, QWidget *parent)
    : QWidget(parent), _label(label), _value(value), _icon(icon)
{
    setObjectName(QStringLiteral("header-identity-") + label);
    // copyTooltip() can be called this early because it reads _label, which the initializer list
    // has already set.
    _copy = new KestroCopyButton(value, copyTooltip(), std::nullopt, true, true, this);
}

// The translation affects just the text shown. _label keeps the English wording it was built with,
// which is what the comparison here relies on.
QString ReferenceIdentityChip::shownLabel() const
{
    if (_label == u"Device key")
        return kitText(this, _label, QStringLiteral("Clé de l'appareil"), QStringLiteral("Clave del dispositivo"),
                       QStringLiteral("مفتاح الجهاز"));
    return _label;
}

QString ReferenceIdentityChip::copyTooltip() const
{
    return kitText(this, QStringLiteral("Copy "), QStringLiteral("Copier : "), QStringLiteral("Copiar: "),
                   QStringLiteral("نسخ ")) +
           shownLabel();
}

void ReferenceIdentityChip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        // The tooltip was handed over as finished text and has to be renewed. The label is looked
        // up again at each paint, but its translation may have another width, so the size is asked
        // for anew too.
        _copy->setTooltip(copyTooltip());
        updateGeometry();
        update();
    }
}

void ReferenceIdentityChip::setShowsIcon(bool shows)
{
    if (_showsIcon == shows)
        return;
    _showsIcon = shows;
    updateGeometry();
    update();
}

double ReferenceIdentityChip::textWidth() const
{
    return std::max(QFontMetricsF(chipLabelFont()).horizontalAdvance(shownLabel()),
                    QFontMetricsF(chipValueFont()).horizontalAdvance(_value));
}

// Across: margin 10, icon 17 and gap 8 when shown, the wider of the two texts, gap 10, the copy
// button, margin 6. With a text 90 wide and a button 28 wide that makes 169 with the icon and 144
// without. The height is that of the two stacked lines or of the button, whichever is greater,
// plus 12.
QSize ReferenceIdentityChip::naturalSize() const
{
    const QSize copy = _copy->sizeHint();
    const double icon = _showsIcon ? chipIconSize + chipIconGap : 0;
    const double text = QFontMetricsF(chipLabelFont()).height() + QFontMetricsF(chipValueFont()).height();
    return {int(std::ceil(10 + icon + textWidth() + chipCopyGap + copy.width() + 6)),
            int(std::ceil(std::max<double>(text, copy.height()) + 12))};
}

void ReferenceIdentityChip::resizeEvent(QResizeEvent *)
{
    // The button keeps its full size at the right edge when the chip is narrower than its natural
    // width; the text gives way instead, in paintEvent().
    const QSize copy = _copy->sizeHint();
    const int x = width() - 6 - copy.width();
    _copy->setGeometry(x, (height() - copy.height()) / 2, copy.width(), copy.height());
}

void ReferenceIdentityChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintKestroBox(painter, QRectF(rect()), 12, QColor::fromRgba(fill), {QColor::fromRgba(border), 1});
    double x = 10;
    if (_showsIcon) {
        paintKestroIcon(painter, QRectF(x, height() / 2.0 - chipIconSize / 2, chipIconSize, chipIconSize), _icon,
                        chipIconSize, QColor::fromRgba(iconColor));
        x += chipIconSize + chipIconGap;
    }
    const double right = width() - 6 - _copy->width() - chipCopyGap;
    // A strongly shrunk chip can have less than no room between the icon and the button, hence the
    // lower bound of 0.
    const double available = std::max(0.0, right - x);
    const double labelHeight = QFontMetricsF(chipLabelFont()).height();
    const double valueHeight = QFontMetricsF(chipValueFont()).height();
    double y = (height() - labelHeight - valueHeight) / 2;
    // The values are identifiers: always read left to right, shrunk rather than cut.
    const KestroFittedLine label(chipLabelFont(), {{shownLabel(), QColor::fromRgba(labelColor)}});
    label.paint(painter, QRectF(x, y, available, labelHeight), Qt::AlignLeft | Qt::AlignVCenter);
    y += labelHeight;
    const KestroFittedLine value(chipValueFont(), {{_value, QColor::fromRgba(valueColor)}});
    value.paint(painter, QRectF(x, y, available, valueHeight), Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

// The two chips in a row, 10 apart, each shrunk by the same factor when the row has less room than
// it needs; always left to right.
class ChipsRow final : public QWidget {
public:
    ChipsRow(const ReferenceIdentity &identity, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("header-identity-chips"));
        // Set explicitly so that the row and its chips do not inherit the direction of a
        // right-to-left window.
        setLayoutDirection(Qt::LeftToRight);
        _chips = {new ReferenceIdentityChip(QStringLiteral("MAC"), identity.deviceIdentifier, KestroIcons::router, this),
                  new ReferenceIdentityChip(QStringLiteral("Device key"), identity.deviceKey, KestroIcons::key, this)};
    }
    const QList<ReferenceIdentityChip *> &chips() const { return _chips; }
    void setShowsIcons(bool shows)
    {
        for (ReferenceIdentityChip *chip : _chips)
            chip->setShowsIcon(shows);
        // The chips' natural widths have changed, but the row's own size may stay the same, and
        // then no resize event would place them again.
        relayout();
    }
    QSize naturalSize() const
    {
        // Starts with the single gap between the two chips.
        int width = int(chipsGap);
        int height = 0;
        for (const ReferenceIdentityChip *chip : _chips) {
            width += chip->naturalSize().width();
            height = std::max(height, chip->naturalSize().height());
        }
        return {width, height};
    }
    QSize sizeHint() const override { return naturalSize(); }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

private:
    void relayout()
    {
        const QSize natural = naturalSize();
        // Capped at 1, so spare room stays empty after the last chip. Chips of 170 and 120 need
        // 300 with their gap; in a row 150 wide the factor is 0.5, they become 85 and 60, and the
        // second one runs from 90 to 150. Truncating the widths to whole pixels keeps the last
        // chip inside the row.
        const double factor = natural.width() > 0 ? std::min(1.0, width() / double(natural.width())) : 1.0;
        double x = 0;
        for (ReferenceIdentityChip *chip : _chips) {
            const int w = int(chip->naturalSize().width() * factor);
            chip->setGeometry(int(x), 0, w, natural.height());
            x += w + chipsGap * factor;
        }
    }
    QList<ReferenceIdentityChip *> _chips;
};

} // namespace

// ---- the header's parts

// The playlist surface: a fully rounded tappable line, framed in wide headers, plain with a downward
// arrow otherwise.
class ReferenceHomeHeader::PlaylistSurface final : public KestroPressable {
public:
    static constexpr QRgb prefixColor = 0xFF989FAF;
    static constexpr QRgb textColor = 0xFFF2F3F7;
    static constexpr QRgb framedFill = 0xFF161A26;
    static constexpr QRgb framedBorder = 0xFF262B3E;

    explicit PlaylistSurface(QWidget *parent) : KestroPressable(parent)
    {
        setObjectName(QStringLiteral("header-playlist"));
        setCursor(Qt::PointingHandCursor);
    }
    void setTexts(const QString &text, const QString &tooltip)
    {
        _text = text;
        setLabelForTools(tooltip);
        updateGeometry();
        update();
    }
    void setFramed(bool framed)
    {
        if (_framed == framed)
            return;
        _framed = framed;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // this-> is needed because the local variable hides the method. The framed extras are the
        // margins of 14 and 9 on each side; the plain ones are 4 + 18 for the gap and the arrow
        // across, and 4 above and below, all as in paintEvent().
        const QSizeF line = this->line().naturalSize();
        if (_framed)
            return {int(std::ceil(line.width() + 28)), int(std::ceil(line.height() + 18))};
        return {int(std::ceil(line.width() + 4 + 18)), int(std::ceil(std::max(line.height(), 18.0) + 8))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KestroControlState current = state();
        const double radius = height() / 2.0;
        if (_framed) {
            paintKestroBox(painter, QRectF(rect()), radius, kestroButtonFill(QColor::fromRgba(framedFill), current),
                           {QColor::fromRgba(framedBorder), 1});
        } else if (current.hovered || current.focused) {
            // The plain form has no box whose fill could change, so hover and focus show as a
            // faint white background.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 18));
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        if (current.focused) {
            painter.setPen(QPen(QColor::fromRgba(0xFF6D4AFF), 2));
            painter.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so moving the path in by 1 keeps the ring, 2 wide,
            // inside the widget. The radius shrinks by the same 1.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF box = _framed ? QRectF(rect()).adjusted(14, 9, -14, -9) : QRectF(rect()).adjusted(0, 4, 0, -4);
        if (!_framed) {
            const QRectF arrow(rtl ? box.left() : box.right() - 18, box.center().y() - 9, 18, 18);
            paintKestroIcon(painter, arrow, KestroIcons::expandMore, 18, QColor::fromRgba(textColor));
            // 22 is the arrow's 18 plus a gap of 4, taken from the side where the arrow stands.
            box = rtl ? box.adjusted(22, 0, 0, 0) : box.adjusted(0, 0, -22, 0);
        }
        // One line, cut with an ellipsis when the box is too narrow.
        const QString prefix = this->prefix();
        const QFont prefixFont = font(400);
        const QFont textFont = font(600);
        const QFontMetricsF prefixMetrics(prefixFont);
        const double prefixWidth = prefixMetrics.horizontalAdvance(prefix);
        // The prefix keeps its full width and the name gets the rest, so it is the name that is
        // cut. A prefix wider than the box leaves the name a width of 0.
        const double textWidth = std::max(0.0, box.width() - prefixWidth);
        const QString shown = QFontMetricsF(textFont).elidedText(_text, Qt::ElideRight, textWidth);
        const QRectF prefixBox(rtl ? box.right() - prefixWidth : box.left(), box.top(), prefixWidth, box.height());
        const QRectF textBox(rtl ? box.left() : prefixBox.right(), box.top(), textWidth, box.height());
        // A Latin prefix reads left to right also in a right-to-left window ("Playlist:", not ":Playlist"),
        // still at the start of the line; the Arabic one reads right to left, its colon towards the name.
        const bool arabicPrefix = !prefix.isEmpty() && prefix.front().script() == QChar::Script_Arabic;
        painter.setLayoutDirection(arabicPrefix ? Qt::RightToLeft : Qt::LeftToRight);
        painter.setFont(prefixFont);
        painter.setPen(QColor::fromRgba(prefixColor));
        painter.drawText(prefixBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                         rtl ? prefix.trimmed() : prefix);
        // The prefix may have switched the painter's direction; the name is drawn with the
        // widget's own.
        painter.setLayoutDirection(layoutDirection());
        painter.setFont(textFont);
        painter.setPen(QColor::fromRgba(textColor));
        painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, shown);
    }

private:
    // The size depends on the framing and so does the natural width, which is why the framing has
    // to be set before sizeHint() is used for placing.
    QFont font(int weight) const
    {
        AppTextStyle style;
        style.size = _framed ? 12 : 17;
        style.weight = weight;
        return style.font();
    }
    QString prefix() const
    {
        // The trailing spaces make the gap to the name, since paintEvent() puts the two text boxes
        // edge to edge.
        if (_framed)
            return kitText(this, QStringLiteral("Playlist  "), QStringLiteral("Playlist  "), QStringLiteral("Lista  "),
                           QStringLiteral("القائمة  "));
        return kitText(this, QStringLiteral("Playlist: "), QStringLiteral("Playlist : "), QStringLiteral("Lista: "),
                       QStringLiteral("القائمة: "));
    }
    KestroFittedLine line() const
    {
        return KestroFittedLine(font(600), {{prefix(), QColor::fromRgba(prefixColor)}, {_text, QColor::fromRgba(textColor)}});
    }
    QString _text;
    bool _framed = false;
};

// The brand block's box: the tooltip "App Info" and a tap that runs the brand action.
class ReferenceHomeHeader::BrandArea final : public QWidget {
public:
    BrandArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("header-brand"));
        setToolTip(appInfoText());
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on a release inside the box, so a press can be called off by dragging out before
    // letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // The tooltip is stored as finished text, so a new language has to set it again.
        if (event->type() == QEvent::LocaleChange)
            setToolTip(appInfoText());
    }
    QString appInfoText() const
    {
        return kitText(this, QStringLiteral("App Info"), QStringLiteral("À propos de l'application"),
                       QStringLiteral("Información de la aplicación"), QStringLiteral("معلومات التطبيق"));
    }

private:
    std::function<void()> _onTap;
};

// The result of place(), in left-to-right coordinates; relayout() mirrors the boxes for
// right-to-left windows. A box left empty hides its part. The height covers all the rows,
// including any space kept below the last one.
struct ReferenceHomeHeader::Placement {
    QRect brand;
    QRect chips;
    QRect playlist;
    QRect search;
    QRect account;
    ChipsPlace chipsPlace = ChipsPlace::none;
    bool framed = false;
    int height = 0;
};

ReferenceHomeHeader::ReferenceHomeHeader(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("reference-home-header"));
    _brandArea = new BrandArea(_options.onBrandTap, this);
    // Without a logo an empty widget takes its place, so the code that sizes the box needs no null
    // check.
    _logoBox = _options.logo ? _options.logo : new QWidget;
    _logoBox->setFixedSize(32, 32);
    _brand = new HeaderBrandIdentity(_logoBox, Qt::AlignLeft | Qt::AlignVCenter, _brandArea);
    // Lets mouse events through to the brand area around it, which handles the tap and the cursor.
    _brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    _playlist = new PlaylistSurface(this);
    _playlist->setTexts(_options.playlistText, _options.playlistTooltip);
    _playlist->setOnPressed(_options.onPlaylistTap);
    ReferenceAction::Options search = _options.searchAction;
    ReferenceAction::Options account = _options.accountAction;
    _search = new ReferenceAction(search, this);
    _search->setObjectName(QStringLiteral("header-search"));
    _account = new ReferenceAction(account, this);
    _account->setObjectName(QStringLiteral("header-account"));
    rebuildChips();
    // The height is the one sizeHint() works out from the current width, so relayout() has to
    // announce each change of it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ReferenceHomeHeader::setPlaylistText(const QString &text, const QString &tooltip)
{
    _options.playlistText = text;
    _options.playlistTooltip = tooltip;
    _playlist->setTexts(text, tooltip);
    // The surface's width follows its text, and the header places it by hand, so the new width
    // takes effect only through this call.
    relayout();
}

void ReferenceHomeHeader::setIdentity(std::optional<ReferenceIdentity> identity)
{
    _options.identity = std::move(identity);
    rebuildChips();
    updateGeometry();
    // The new row of chips starts out with no geometry and not shown; this call gives it both. The
    // height may change as well, since the chips can take a line of their own.
    relayout();
}

void ReferenceHomeHeader::rebuildChips()
{
    // Deletes the chips along with their row, so pointers obtained from identityChip() must not be
    // kept across setIdentity(). The static_casts to ChipsRow elsewhere rely on this method
    // storing nothing else in _chips.
    delete _chips;
    _chips = nullptr;
    if (_options.identity)
        _chips = new ChipsRow(*_options.identity, this);
}

QWidget *ReferenceHomeHeader::playlistSurface() const
{
    return _playlist;
}

// The labels to ask for are the ones ChipsRow passes in, "MAC" and "Device key", whatever the
// language shown. The result is null without an identity or for another label.
ReferenceIdentityChip *ReferenceHomeHeader::identityChip(const QString &label) const
{
    if (!_chips)
        return nullptr;
    for (ReferenceIdentityChip *chip : static_cast<ChipsRow *>(_chips)->chips())
        if (chip->label() == label)
            return chip;
    return nullptr;
}

// The orientation is the window's, not the header's, which is wider than tall in either case. A
// header that is itself the window counts as landscape.
bool ReferenceHomeHeader::narrowLandscape(int width) const
{
    const QWidget *top = window();
    const bool landscape = top && top != this ? top->width() > top->height() : true;
    return landscape && width < wideMinWidth;
}

// Changes no widget, so heightForWidth() can call it for a width that is not the current one. It
// does read the present size hints of the chips and the playlist, which depend on the look
// relayout() last gave them.
ReferenceHomeHeader::Placement ReferenceHomeHeader::place(int width) const
{
    Placement p;
    const bool wide = width >= wideMinWidth;
    const bool nl = narrowLandscape(width);
    auto *chips = static_cast<ChipsRow *>(_chips);
    const QSize chipsSize = chips ? chips->naturalSize() : QSize();
    p.framed = wide;

    // The first row, laid from its end: account, search, the framed playlist, the chips.
    const int brandHeight = wide ? 40 : 34;
    int rowHeight = std::max(40, brandHeight);
    // The chips count here just in the two cases where they stand in the first row. With chips 44
    // high the row is 44 high and the buttons, 40 high, sit 2 below its top.
    if (chips && ((nl) || width >= roomyMinWidth))
        rowHeight = std::max(rowHeight, chipsSize.height());
    QSize framedSize;
    if (wide) {
        // Longer names are cut at this width by the surface's own elision.
        framedSize = QSize(std::min(220, _playlist->sizeHint().width()), 0);
        rowHeight = std::max(rowHeight, 34);
        framedSize.setHeight(34);
    }
    int end = width;
    // From here on `end` moves towards the start as parts are placed. Measured back from the
    // header's end, account takes the last 40, search lies between 50 and 90, and a framed
    // playlist ends at 102. If that one is 200 wide, chips in a roomy header end at 322, after a
    // gap of 20.
    p.account = QRect(end - 40, (rowHeight - 40) / 2, 40, 40);
    end -= 40 + 10;
    p.search = QRect(end - 40, (rowHeight - 40) / 2, 40, 40);
    end -= 40;
    if (wide) {
        end -= 12;
        p.playlist = QRect(end - framedSize.width(), (rowHeight - framedSize.height()) / 2, framedSize.width(),
                           framedSize.height());
        end -= framedSize.width();
    }
    if (chips && width >= roomyMinWidth) {
        end -= 20;
        p.chips = QRect(end - chipsSize.width(), (rowHeight - chipsSize.height()) / 2, chipsSize.width(),
                        chipsSize.height());
        end -= chipsSize.width();
        p.chipsPlace = ChipsPlace::firstRow;
    } else if (chips && nl) {
        end -= 8;
        // Limits the chips to 46 % of the width, 294 of 640, so that the brand keeps some room.
        // ChipsRow shrinks its chips to fit the box it is given.
        const int w = std::min(chipsSize.width(), int(width * 0.46));
        p.chips = QRect(end - w, (rowHeight - chipsSize.height()) / 2, w, chipsSize.height());
        end -= w;
        p.chipsPlace = ChipsPlace::firstRow;
    }
    // The brand takes what the other parts leave, less a gap of 8. With nothing left its box is
    // empty, and relayout() hides it.
    p.brand = QRect(0, (rowHeight - brandHeight) / 2, std::max(0, end - 8), brandHeight);
    int y = rowHeight;

    // Below the first row.
    if (chips && width < roomyMinWidth && !nl) {
        y += 12;
        p.chips = QRect(0, y, std::min(width, chipsSize.width()), chipsSize.height());
        y += chipsSize.height();
        p.chipsPlace = ChipsPlace::ownLine;
    }
    if (!wide) {
        y += 8;
        const QSize plain = _playlist->sizeHint();
        const int w = std::min(width, plain.width());
        // On its own line the playlist stands at the end in narrow landscape and at the start
        // otherwise.
        p.playlist = QRect(nl ? width - w : 0, y, w, plain.height());
        // The 12 below belongs to the header's height. With a first row of 40, chips 40 high and a
        // playlist 30 high, the chips start at 52, the playlist at 100, and the header is 142
        // high.
        y += plain.height() + (nl ? 0 : 12);
    }
    p.height = y;
    return p;
}

int ReferenceHomeHeader::heightForWidth(int width) const
{
    return place(width).height;
}

QSize ReferenceHomeHeader::sizeHint() const
{
    // A header narrower than 320 asks for the height it would need at 320.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

void ReferenceHomeHeader::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ReferenceHomeHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The boxes are mirrored when they are applied, so a change of direction has to apply them
    // again even though the size stays the same.
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void ReferenceHomeHeader::relayout()
{
    const bool wide = width() >= wideMinWidth;
    // The framing and the icons must be set before place() runs: they change the font, the margins
    // and the chip widths behind the size hints it reads.
    _playlist->setFramed(wide);
    const int logo = wide ? 32 : 26;
    _logoBox->setFixedSize(logo, logo);
    if (auto *chips = static_cast<ChipsRow *>(_chips))
        chips->setShowsIcons(wide);
    const Placement p = place(width());
    const QRect area = rect();
    auto put = [&](QWidget *widget, const QRect &box) {
        if (!widget)
            return;
        widget->setVisible(!box.isEmpty());
        widget->setGeometry(QStyle::visualRect(layoutDirection(), area, box));
    };
    put(_brandArea, p.brand);
    // Relative to the brand area, which put() has already mirrored, so this box starts at its
    // origin.
    _brand->setGeometry(QRect(QPoint(0, 0), p.brand.size()));
    put(_chips, p.chips);
    put(_playlist, p.playlist);
    put(_search, p.search);
    put(_account, p.account);
    _chipsPlace = p.chipsPlace;
    _playlistFramed = p.framed;
    // Asks the surrounding layout for the new height. The resize that follows runs this method
    // again, and the request is not repeated once the height matches.
    if (p.height != height())
        updateGeometry();
}

} // namespace kestro

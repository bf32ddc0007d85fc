/*
 * Shows the playlist summary as a painted card whose children are placed by hand, without a layout
 * object. Data comes in through setData(), which derives the management link, refreshes the texts,
 * asks for a new height and arranges the children. The link decides whether the QR tile and the
 * host line show, so heightForWidth() and arrange() both start from it and share the two identity
 * helpers. A gap or row changed in one of them has to change in the other, or the reload button no
 * longer ends at the reported height.
 */
#include "features/sources/presentation/playlist_access_panel.h"

#include "core/theme/app_theme_context.h"
#include "features/sources/presentation/playlist_management_uri.h"
#include "features/sources/presentation/source_profiles_layout.h"
#include "features/sources/presentation/sources_kit.h"
#include "identity/kestro_branded_qr.h"
#include "identity/kestro_identity_field.h"
#include "kit/kit_text.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QUrl>

namespace kestro {

namespace {

constexpr int kPadding = 16;
constexpr int kGap = 14;
constexpr int kSummaryHeight = 24;
constexpr int kFieldHeight = 56;
constexpr int kScanHeight = 20;
constexpr int kHostHeight = 18;
constexpr int kButtonHeight = 48;
const int kQr = int(source_profiles_layout::kQrTileSize);

constexpr int kFieldGap = 8;
// Below this the identifier and the key stand one above the other, so that neither is squeezed.
constexpr int kFieldsRowMinWidth = 400;

// One row of fields with a link takes 56 + 10 + 20 + 4 + 18 = 108 pixels; stacked, the second
// field and its gap add 64, which makes 172. Without a link the host line and its 4 pixels drop
// out.
int identityHeight(bool hasLink, bool stacked)
{
    const int fields = stacked ? 2 * kFieldHeight + kFieldGap : kFieldHeight;
    return fields + 10 + kScanHeight + (hasLink ? 4 + kHostHeight : 0);
}

// The clamps keep a very narrow panel from producing negative widths. A 480 pixel panel without
// the tile beside the fields leaves 480 - 32 = 448.
int identityColumnWidth(int panelWidth, bool beside)
{
    const int inner = std::max(0, panelWidth - 2 * kPadding);
    return beside ? std::max(0, inner - kQr - kGap) : inner;
}

} // namespace

namespace {

QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    return label;
}

} // namespace

PlaylistAccessPanel::PlaylistAccessPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playlist-summary"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _summary = named(sourcesLabel(this, 15, QFont::Bold, QColor::fromRgba(0xFFFFFFFF), false), QStringLiteral("playlist-summary-info"));
    _scan = named(sourcesLabel(this, 13, QFont::DemiBold, QColor::fromRgba(0xFFE4E1F0), false), QStringLiteral("playlist-summary-scan"));
    _host = named(sourcesLabel(this, 12, QFont::Normal, QColor::fromRgba(0xFF989FAF), false), QStringLiteral("playlist-summary-host"));
    _qr = new KestroBrandedQr({}, kQr, this);
    _reload = makeAppButton(QString(), AppButtonVariant::secondary, SourcesIcons::sync, {}, this);
    _reload->setObjectName(QStringLiteral("playlist-summary-reload"));
    // Runs here with the default data, so that both identity fields exist before the first
    // arrange() places them; without a link the tile and the host start hidden.
    refreshTexts();
}

void PlaylistAccessPanel::setData(Data data)
{
    _data = std::move(data);
    // Has to come before refreshTexts(), heightForWidth() and arrange(), which read the link
    // rather than the data it is made from.
    _link = playlistManagementUri(_data.siteAddress, _data.deviceIdentifier, _data.deviceKey);
    refreshTexts();
    // A link that appears or goes changes the height for the same width. The parent may still
    // leave the size as it is, and then no resize event comes, so the children are arranged
    // directly as well.
    updateGeometry();
    arrange(width());
    update();
}

void PlaylistAccessPanel::refreshTexts()
{
    _summary->setText(appText(this, AppText::yourPlaylistsCount, {{u"count", _data.playlistCount}}));
    _scan->setText(appText(this, AppText::scanToManageYourPlaylist));
    _reload->setLabel(appText(this, AppText::reloadPlaylists));
    // A missing and an empty value are treated alike: the field shows the "unavailable" text and
    // its copying is off, so that the placeholder can't be copied as if it were an identifier.
    const QString mac = _data.deviceIdentifier.value_or(QString());
    const QString key = _data.deviceKey.value_or(QString());
    _mac = identityField(_mac, QStringLiteral("playlist-summary-mac"), appText(this, AppText::macAddress),
                         mac.isEmpty() ? appText(this, AppText::macUnavailable) : mac, !mac.isEmpty());
    _key = identityField(_key, QStringLiteral("playlist-summary-key"), appText(this, AppText::deviceKey),
                         key.isEmpty() ? appText(this, AppText::deviceKeyUnavailable) : key, !key.isEmpty());
    _host->setText(_link ? QUrl(*_link).host() : QString());
    _host->setVisible(_link.has_value());
    _qr->setUri(_link.value_or(QString()));
    _qr->setVisible(_link.has_value());
    _reload->setLoading(_data.reloading);
    _reload->setOnPressed(_data.onReload);
}

KestroIdentityField *PlaylistAccessPanel::identityField(KestroIdentityField *current, const QString &name,
                                                        const QString &label, const QString &value, bool copyEnabled)
{
    // Label and copying are compared through the dynamic properties set below, so those must be
    // written on each new field. An unchanged field is kept as the same widget, which matters
    // because this runs on each setData().
    if (current && current->value() == value && current->property("label").toString() == label
        && current->property("copyEnabled").toBool() == copyEnabled)
        return current;
    // The old rectangle is carried over because a language change rebuilds the fields without
    // calling arrange(). The pointer passed in is dead after the delete; the caller must store the
    // returned one.
    const QRect geometry = current ? current->geometry() : QRect();
    delete current;
    KestroIdentityField::Options options;
    options.label = label;
    options.value = value;
    // A router for an identifier in the colon form, a key otherwise.
    options.icon = value.contains(u':') ? KestroIcons::router : KestroIcons::key;
    options.copyEnabled = copyEnabled;
    auto *field = new KestroIdentityField(std::move(options), this);
    field->setObjectName(name);
    field->setProperty("label", label);
    field->setProperty("copyEnabled", copyEnabled);
    field->setGeometry(geometry);
    // A child made after its parent is already visible stays hidden until it is shown explicitly.
    field->show();
    return field;
}

int PlaylistAccessPanel::heightForWidth(int width) const
{
    const bool link = _link.has_value();
    const bool beside = link && source_profiles_layout::qrBesideIdentity(width);
    // Measures the same blocks that arrange() places. At width 480 without a link the column is
    // 448 wide, so the fields share a row and the body is 86; the total is 16 + 24 + 14 + 86 + 14
    // + 48 + 16 = 218.
    int body = identityHeight(link, identityColumnWidth(width, beside) < kFieldsRowMinWidth);
    if (beside)
        body = std::max(body, kQr);
    else if (link)
        body += kGap + kQr;
    return kPadding + kSummaryHeight + kGap + body + kGap + kButtonHeight + kPadding;
}

QSize PlaylistAccessPanel::sizeHint() const
{
    return {480, heightForWidth(480)};
}

void PlaylistAccessPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

void PlaylistAccessPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange)
        refreshTexts();
    // The mirroring is done by hand in arrange(), so a new direction needs a new pass even though
    // the size is the same.
    if (event->type() == QEvent::LayoutDirectionChange)
        arrange(width());
    QWidget::changeEvent(event);
}

void PlaylistAccessPanel::arrange(int width)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Rectangles are worked out left to right and mirrored for right-to-left windows.
    auto place = [&](QWidget *widget, QRect box) {
        // In a 480 pixel panel a box at 16 with width 100 moves to 480 - 16 - 100 = 364.
        if (rtl)
            box.moveLeft(width - box.left() - box.width());
        widget->setGeometry(box);
    };
    // Fixed English lines still start on the page's reading side.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // AlignAbsolute stops Qt from mirroring the alignment a second time in right-to-left windows,
    // which would put the text back on the left.
    for (QLabel *label : {_summary, _scan, _host})
        label->setAlignment(start);
    const bool link = _link.has_value();
    _beside = link && source_profiles_layout::qrBesideIdentity(width);
    const int inner = std::max(0, width - 2 * kPadding);
    int y = kPadding;
    // The 28 pixels leave room for the 20 pixel icon drawn by paintEvent() and a gap of 8.
    place(_summary, QRect(kPadding + 28, y, std::max(0, inner - 28), kSummaryHeight));
    y += kSummaryHeight + kGap;

    const int columnLeft = _beside ? kPadding + kQr + kGap : kPadding;
    const int columnWidth = identityColumnWidth(width, _beside);
    const bool stacked = columnWidth < kFieldsRowMinWidth;
    const int columnHeight = identityHeight(link, stacked);
    int columnTop = y;
    if (_beside) {
        // The taller of the tile and the column sets the row height, and the other is centred in
        // it. Below, y moves past the whole row, so the button clears both.
        const int rowHeight = std::max(columnHeight, kQr);
        place(_qr, QRect(kPadding, y + (rowHeight - kQr) / 2, kQr, kQr));
        columnTop = y + (rowHeight - columnHeight) / 2;
        y += rowHeight;
    } else {
        y += columnHeight;
        if (link) {
            place(_qr, QRect(kPadding + (inner - kQr) / 2, y + kGap, kQr, kQr));
            y += kGap + kQr;
        }
    }
    // Starts as the position under a single row of fields; the stacked case adds the second field
    // and its gap. The 10 matches the one in identityHeight().
    int lineTop = columnTop + kFieldHeight + 10;
    if (stacked) {
        place(_mac, QRect(columnLeft, columnTop, columnWidth, kFieldHeight));
        place(_key, QRect(columnLeft, columnTop + kFieldHeight + kFieldGap, columnWidth, kFieldHeight));
        lineTop += kFieldHeight + kFieldGap;
    } else {
        // The identifier takes three parts of the row, the key two.
        const int macWidth = (columnWidth - kFieldGap) * 3 / 5;
        // A column of 448 gives (448 - 8) * 3 / 5 = 264 to the identifier and 448 - 264 - 8 = 176
        // to the key. The key takes the remainder, so rounding leaves no gap at the edge.
        place(_mac, QRect(columnLeft, columnTop, macWidth, kFieldHeight));
        place(_key, QRect(columnLeft + macWidth + kFieldGap, columnTop, columnWidth - macWidth - kFieldGap, kFieldHeight));
    }
    place(_scan, QRect(columnLeft, lineTop, columnWidth, kScanHeight));
    lineTop += kScanHeight + 4;
    // The host gets its box even while it is hidden; its height is counted with a link alone, so
    // without one the box doesn't push the button down.
    place(_host, QRect(columnLeft, lineTop, columnWidth, kHostHeight));

    y += kGap;
    place(_reload, QRect(kPadding, y, inner, kButtonHeight));
}

void PlaylistAccessPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // The half pixel inset centres the one pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, tokens.cardFill,
                   KestroBorderSide{tokens.outline, 1});
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Painted rather than placed, so it is mirrored here separately from the children.
    const QRectF icon(rtl ? width() - kPadding - 20 : kPadding, kPadding + 2, 20, 20);
    paintKestroIcon(painter, icon, SourcesIcons::playlist, 20, QColor::fromRgba(0xFFB9A7FF));
}

} // namespace kestro

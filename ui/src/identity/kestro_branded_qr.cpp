/*
 * Encodes a link into a grid of modules with libqrencode and paints it as a tile with a brand mark
 * over the middle. setUri() does the encoding and keeps the grid; paintEvent() just reads it, so
 * repaints cost no encoding. Apart from the badge's share, the measures are given for a tile of
 * 160 and multiplied by _size / 160. With an empty grid (no link, or a failed encoding) the tile
 * and its badge are still drawn, without a code.
 */
#include "identity/kestro_branded_qr.h"

#include "kit/kit_text.h"

#include <QEvent>

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace kestro {

namespace {

constexpr QRgb kModuleColor = 0xFF131923;
constexpr double kPadding = 8;
constexpr double kQuietBorder = 4;
// A share of the tile's side, unlike the lengths around it: 30.4 / 160 = 0.19, so a tile of 200
// gets a badge of 38.
constexpr double kBadgeShare = 30.4 / 160;
constexpr double kBadgePadding = 4;
constexpr double kBadgeRadius = 6;
constexpr double kTileRadius = 14;

} // namespace

QrModules encodeQrCode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The library allocates the result, so QRcode_free is its deleter and runs on both return
    // paths. Version 0 leaves the choice of version to the library.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_H),
        &QRcode_free);
    QrModules modules;
    if (!code)
        return modules;
    modules.size = code->width;
    modules.dark.reserve(code->width * code->width);
    // The lowest bit of a libqrencode byte tells dark from light; the other bits describe the
    // module's role and must be masked off. The order is the one QrModules::at() expects: at width
    // 21, row 1, column 2 is index 23.
    for (int i = 0; i < code->width * code->width; ++i)
        modules.dark.append((code->data[i] & 1) != 0);
    return modules;
}

void paintQrBrandMark(QPainter &painter, const QRectF &rect)
{
    // The two axes scale separately. In a tile of 160 the mark gets 30.4 - 2 × 4 = 22.4, so the
    // factor is 0.7 and x = 16 lands 11.2 from the left.
    const double sx = rect.width() / 32;
    const double sy = rect.height() / 32;
    auto point = [&](double x, double y) { return QPointF(rect.left() + x * sx, rect.top() + y * sy); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF6D4AFF));
    const QPointF violet[] = {point(5, 6), point(16, 16), point(5, 26)};
    painter.drawPolygon(violet, 3);
    painter.setBrush(QColor::fromRgba(0xFF202A3C));
    const QPointF slate[] = {point(18, 6), point(29, 16), point(18, 26)};
    painter.drawPolygon(slate, 3);
    painter.restore();
}

namespace {

QString scanText(const QWidget *context)
{
    return kitText(context, QStringLiteral("Scan to manage your playlist"),
                   QStringLiteral("Scannez pour gérer votre playlist"), QStringLiteral("Escanea para gestionar tu lista"),
                   QStringLiteral("امسح الرمز لإدارة قائمتك"));
}

} // namespace

KestroBrandedQr::KestroBrandedQr(const QString &uri, double size, QWidget *parent) : QWidget(parent), _size(size)
{
    setObjectName(QStringLiteral("branded-qr"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The code itself says nothing to a screen reader; the tile's name tells what it is for.
    setAccessibleName(scanText(this));
    setUri(uri);
}

void KestroBrandedQr::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        setAccessibleName(scanText(this));
}

void KestroBrandedQr::setUri(const QString &uri)
{
    // The same link is not encoded twice, but one whose grid came out empty is tried again.
    if (uri == _uri && !_modules.isEmpty())
        return;
    _uri = uri;
    _modules = uri.isEmpty() ? QrModules{} : encodeQrCode(uri);
    update();
}

QSize KestroBrandedQr::sizeHint() const
{
    const int side = qRound(_size);
    return {side, side};
}

void KestroBrandedQr::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = _size / 160;
    const QRectF tile(0, 0, _size, _size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(tile, kTileRadius * scale, kTileRadius * scale);

    const QRectF code = tile.adjusted(kPadding * scale, kPadding * scale, -kPadding * scale, -kPadding * scale);
    if (!_modules.isEmpty()) {
        // For a tile of 160: 160 - 2 × 8 - 2 × 4 = 136 for the modules, so a code of 25 modules
        // gets 5.44 each.
        const QRectF area = code.adjusted(kQuietBorder * scale, kQuietBorder * scale, -kQuietBorder * scale,
                                          -kQuietBorder * scale);
        const double module = area.width() / _modules.size;
        // One path of all dark modules: neighbouring squares share their edges, so no seams show.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (int row = 0; row < _modules.size; ++row) {
            for (int column = 0; column < _modules.size; ++column) {
                if (_modules.at(row, column))
                    path.addRect(QRectF(area.left() + column * module, area.top() + row * module, module, module));
            }
        }
        // Modules rarely fall on whole pixels; without antialiasing their edges stay sharp. It is
        // switched on again for the badge's round corners and slanted sides.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(path, QColor::fromRgba(kModuleColor));
        painter.setRenderHint(QPainter::Antialiasing);
    }

    const double badge = _size * kBadgeShare;
    // The badge hides the modules under it, about 5 % of the code's area (30.4² of 136²), and the
    // reader has to recover them through error correction. Enlarging it uses up more of that
    // reserve.
    const QRectF badgeRect(tile.center().x() - badge / 2, tile.center().y() - badge / 2, badge, badge);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(badgeRect, kBadgeRadius * scale, kBadgeRadius * scale);
    const double inset = kBadgePadding * scale;
    paintQrBrandMark(painter, badgeRect.adjusted(inset, inset, -inset, -inset));
}

} // namespace kestro

// The QR tile: what a scanner reads back from the painted code, and the tile's fixed geometry.
#include "identity/kestro_branded_qr.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The text zbarimg (zbar-tools, installed by scripts/setup) decodes from the picture, or "" when none.
QString scanned(const QImage &picture, const QString &folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("qr.png"));
    EXPECT_TRUE(picture.save(file));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    EXPECT_TRUE(zbar.waitForFinished(30000));
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

QImage painted(KestroBrandedQr &tile, double scale)
{
    QImage picture(tile.size() * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    // The tile sits on the panel's dark surface.
    picture.fill(QColor::fromRgba(0xFF161A26));
    tile.render(&picture);
    return picture;
}

} // namespace

TEST(KestroBrandedQr, AScannerReadsBackTheExactLink)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "run scripts/setup";
    kestro::testing::TempDir dir;
    const QString link = QStringLiteral(
        "https://manage.example.com:8443/device-login?#device_identifier=0A%3A1B%3A2C%3A3D%3A4E%3A5F&device_key=k3y-%2B%2F%3D-"
        "0123456789abcdef0123456789abcdef");
    KestroBrandedQr tile(link, 160);
    tile.resize(tile.sizeHint());
    EXPECT_EQ(tile.size(), QSize(160, 160));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Scan to manage your playlist"));
    ASSERT_FALSE(tile.modules().isEmpty());
    // Level H with the badge over its centre still reads, at the screen's own scale and at 2x.
    for (double scale : {1.0, 2.0})
        EXPECT_EQ(scanned(painted(tile, scale), dir.path()), link) << "scale " << scale;

    kestro::testing::saveScreenshot(painted(tile, 2), QStringLiteral("branded_qr_160@2x"));
}

TEST(KestroBrandedQr, ModulesFollowTheLinkAndAnEmptyLinkDrawsNoCode)
{
    const QrModules shortCode = encodeQrCode(QStringLiteral("https://a.example/device-login?#x=1"));
    const QrModules longCode = encodeQrCode(QString(400, u'x'));
    EXPECT_GT(shortCode.size, 20); // level H leaves little room in version 1
    EXPECT_GT(longCode.size, shortCode.size);
    EXPECT_TRUE(encodeQrCode(QString(4000, u'x')).isEmpty()) << "beyond version 40 at level H";

    KestroBrandedQr tile;
    EXPECT_TRUE(tile.modules().isEmpty());
    tile.setUri(QStringLiteral("https://a.example/device-login?#x=1"));
    EXPECT_EQ(tile.modules().size, shortCode.size);
    EXPECT_EQ(tile.modules().dark, shortCode.dark);
}

TEST(QrBrandMark, PaintsItsTwoTrianglesInTheDesignBox)
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    paintQrBrandMark(painter, QRectF(0, 0, 64, 64));
    painter.end();
    EXPECT_EQ(picture.pixel(16, 32), 0xFF6D4AFFu);  // inside (5,6)-(16,16)-(5,26), scaled by 2
    EXPECT_EQ(picture.pixel(42, 32), 0xFF202A3Cu);  // inside (18,6)-(29,16)-(18,26)
    EXPECT_EQ(picture.pixel(34, 32), 0xFFFFFFFFu);  // between them
    EXPECT_EQ(picture.pixel(4, 4), 0xFFFFFFFFu);
}

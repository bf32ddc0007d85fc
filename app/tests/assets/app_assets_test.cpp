#include "assets/app_assets.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// An asset folder of its own holding a logo of the given size (none when size is empty).
struct LogoFolder {
    QTemporaryDir dir;
    QString saved = AppAssets::folder();
    explicit LogoFolder(QSize size)
    {
        if (!size.isEmpty()) {
            QDir(dir.path()).mkpath(QStringLiteral("splash"));
            QImage logo(size, QImage::Format_ARGB32);
            logo.fill(QColor(0x1E, 0x88, 0xE5));
            logo.setPixelColor(3, 5, Qt::white);
            EXPECT_TRUE(logo.save(dir.filePath(QStringLiteral("splash/logo.png"))));
        }
        AppAssets::setFolder(dir.path());
    }
    ~LogoFolder() { AppAssets::setFolder(saved); }
    QImage onDisk() const { return QImage(dir.filePath(QStringLiteral("splash/logo.png"))); }
};

} // namespace

TEST(AppAssets, TheLogoIsTheFilesImageWhetherDecodedAheadOrOnTheSpot)
{
    {
        LogoFolder folder(QSize(40, 30));
        AppAssets::prepareLogo();
        AppAssets::prepareLogo(); // asked twice: one decoding
        const QImage logo = AppAssets::logo();
        EXPECT_EQ(logo, folder.onDisk());
        EXPECT_EQ(AppAssets::logo(), logo);
    }
    {
        LogoFolder folder(QSize(20, 20));
        EXPECT_EQ(AppAssets::logo(), folder.onDisk());
        AppAssets::prepareLogo(); // already loaded: nothing more to do
        EXPECT_EQ(AppAssets::logo(), folder.onDisk());
    }
    {
        LogoFolder folder{QSize()};
        AppAssets::prepareLogo();
        EXPECT_TRUE(AppAssets::logo().isNull());
    }
}

/*
 * Turns asset keys into file paths and keeps the decoded logo in memory. The logo moves through
 * two tables keyed by file path: prepareLogo enters a running decode in one, and logo takes it out
 * and stores the image in the other. The tables have no lock, so both methods belong on one
 * thread; the worker gets only a copy of the path and returns an image.
 */
#include "assets/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

namespace kestro {

namespace {

QString &storedFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString AppAssets::folder()
{
    // The default is worked out on each call and not stored, so a later setFolder still takes
    // effect.
    if (storedFolder().isEmpty())
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));
    return storedFolder();
}

void AppAssets::setFolder(const QString &folder)
{
    storedFolder() = QDir::cleanPath(folder);
}

QString AppAssets::path(const QString &key)
{
    // Keys name the asset as the interface knows it; the files lie below the asset folder.
    QString relative = key;
    // The prefix is 7 characters long: "assets/splash/logo.png" becomes "splash/logo.png". A key
    // without it is used as it stands.
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    return folder() + QLatin1Char('/') + relative;
}

namespace {

struct LogoImages {
    QHash<QString, QImage> loaded;
    QHash<QString, QFuture<QImage>> decoding;
};

LogoImages &logoImages()
{
    static LogoImages images;
    return images;
}

QString logoFile()
{
    return AppAssets::path(QStringLiteral("assets/splash/logo.png"));
}

} // namespace

void AppAssets::prepareLogo()
{
    const QString file = logoFile();
    LogoImages &images = logoImages();
    if (images.loaded.contains(file) || images.decoding.contains(file))
        return;
    images.decoding.insert(file, QtConcurrent::run([file] { return QImage(file); }));
}

QImage AppAssets::logo()
{
    const QString file = logoFile();
    LogoImages &images = logoImages();
    auto it = images.loaded.find(file);
    if (it == images.loaded.end()) {
        // Without an earlier prepareLogo, take gives an invalid future and the file is read here;
        // otherwise result() waits for the worker to finish.
        QFuture<QImage> decoding = images.decoding.take(file);
        // A null image is stored as well, so a missing file is not tried again.
        it = images.loaded.insert(file, decoding.isValid() ? decoding.result() : QImage(file));
    }
    return *it;
}

} // namespace kestro

/*
 * Resolves asset keys to files below one process-wide folder, which falls back to data/assets
 * beside the executable, and loads the logo through the same lookup.
 */
#include "app/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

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
    if (storedFolder().isEmpty())
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));
    return storedFolder();
}

void AppAssets::setFolder(const QString &folder)
{
    // An empty folder stays empty through cleanPath, so folder() returns to the default.
    storedFolder() = QDir::cleanPath(folder);
}

QString AppAssets::path(const QString &key)
{
    // Keys name the asset as the interface knows it; the files lie below the asset folder.
    QString relative = key;
    // The prefix is optional: "assets/splash/logo.png" and "splash/logo.png" give the same file.
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    return folder() + QLatin1Char('/') + relative;
}

QImage AppAssets::logo()
{
    // Keyed by full path, so a logo is read again after the folder changes. A failed load is kept
    // as a null image and not retried.
    static QHash<QString, QImage> loaded;
    const QString file = path(QStringLiteral("assets/splash/logo.png"));
    auto it = loaded.find(file);
    if (it == loaded.end())
        it = loaded.insert(file, QImage(file));
    return *it;
}

} // namespace kestro

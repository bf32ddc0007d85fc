/*
 * Loads font files into Qt's process-wide font database and supplies the family names that refer
 * to them. registerFrom goes through fileNames() and keeps a record of the loaded paths, while
 * textFamilies and iconFont only name families, so those resolve to the shipped files once
 * registration has run.
 */
#include "core/theme/app_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace kestro {

QStringList AppFonts::fileNames()
{
    return {
        QStringLiteral("Inter-Regular.otf"),   QStringLiteral("Inter-Medium.otf"),
        QStringLiteral("Inter-SemiBold.otf"),  QStringLiteral("Inter-Bold.otf"),
        QStringLiteral("Inter-ExtraBold.otf"), QStringLiteral("Inter-Black.otf"),
        QStringLiteral("NotoSansArabic-Regular.ttf"), QStringLiteral("NotoSansArabic-Bold.ttf"),
        QStringLiteral("MaterialIcons-Regular.ttf"),
    };
}

bool AppFonts::registerFrom(const QString &assetsFolder)
{
    // Registered paths are remembered so that a second window does not add the same files again.
    static QMutex mutex;
    static QHash<QString, int> registered;
    const QMutexLocker lock(&mutex);

    bool complete = true;
    const QDir fonts(QDir(assetsFolder).filePath(QStringLiteral("fonts")));
    for (const QString &name : fileNames()) {
        const QString path = fonts.filePath(name);
        if (registered.contains(path))
            continue;
        // An absent file gets the same -1 that addApplicationFont returns on failure; neither is
        // recorded, so a later call tries it again.
        const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
        if (id < 0) {
            complete = false;
            continue;
        }
        registered.insert(path, id);
    }
    return complete;
}

QStringList AppFonts::textFamilies()
{
    return {textFamily, arabicFamily};
}

QFont AppFonts::iconFont(int pixelSize)
{
    QFont f(iconFamily);
    f.setPixelSize(pixelSize);
    // Without merging, Qt takes no glyph from another font when this one lacks it.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace kestro

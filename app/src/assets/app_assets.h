#pragma once

// app/src/assets: the program's asset files, read by the program entry, the screens and the shared
// widgets; it depends on nothing of the application.

#include <QImage>
#include <QString>

namespace kestro {

// The asset folder of the running program ("<executable folder>/data/assets" unless told otherwise)
// and the images it holds.
class AppAssets {
public:
    static QString folder();
    // Set once by the program entry (from the engine's project), or by tests.
    static void setFolder(const QString &folder);
    // The file of an asset key such as "assets/splash/logo.png".
    static QString path(const QString &key);
    // The application logo ("assets/splash/logo.png"), loaded once; null when the file is missing.
    static QImage logo();
    // Starts decoding the logo on a worker thread, so that logo() finds it ready (or waits only for
    // the rest of it). Called from the interface thread, as logo() is.
    static void prepareLogo();
};

} // namespace kestro

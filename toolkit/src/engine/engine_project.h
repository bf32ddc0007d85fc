#pragma once

#include <QString>
#include <QStringList>

namespace kestro {

class Engine;

// The entry point that the application module exports (as a C symbol, by default kestro_app_main).
// It receives the engine of its window and the window's entry arguments as UTF-8 texts, builds its
// root view on the engine and returns 0, or a non-zero value when it cannot start.
using AppEntryFunction = int (*)(Engine *engine, int argc, const char *const *argv);

inline constexpr const char *defaultAppEntryName = "kestro_app_main";

// What an engine is started from: the asset folder, the ICU data file and the application module,
// all relative to the executable's own folder, the entry-point name (empty: the default entry) and
// the entry-point arguments.
struct EngineProject {
    QString assetsPath;
    QString icuDataPath;
    QString applicationModulePath;
    QString entrypoint;
    QStringList entrypointArguments;

    // Runs this function instead of loading the module: for code that starts an engine in-process
    // with a known entry (tests of the toolkit and of plugins).
    AppEntryFunction entryOverride = nullptr;

    // The project of the data folder beside the executable: "<folder>/assets", "<folder>/icudtl.dat"
    // and "<folder>/app.so", with the platform's own separator.
    static EngineProject fromDataFolder(const QString &folder);
};

} // namespace kestro

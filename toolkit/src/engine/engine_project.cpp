/*
 * Builds a project by joining fixed names to the folder as text, without checking the disk; entry
 * settings keep their defaults.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace kestro {

EngineProject EngineProject::fromDataFolder(const QString &folder)
{
    const QString prefix = folder + QDir::separator();
    EngineProject project;
    project.assetsPath = prefix + QStringLiteral("assets");
    project.icuDataPath = prefix + QStringLiteral("icudtl.dat");
    project.applicationModulePath = prefix + QStringLiteral("app.so");
    return project;
}

} // namespace kestro

/*
 * Runs the host from console and COM set-up to the exit code: the command line goes into the
 * project, the project into the main window, and the message loop then runs until it is told to
 * quit.
 */
#include "host_program.h"

#include "engine_window.h"
#include "interface_stall_watch.h"
#include "platform/conversions.h"
#include "plugins/multi_window/multi_window_plugin.h"

namespace kestro::host {

QStringList entryArguments(const std::vector<std::u16string> &commandLine)
{
    QStringList arguments;
    // Starts at 1 to drop the program; an empty or one-element command line gives no arguments.
    for (std::size_t i = 1; i < commandLine.size(); ++i) {
        const std::string utf8 = entryArgumentToUtf8(commandLine[i]);
        arguments.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    return arguments;
}

int runHost(HostPlatform &platform)
{
    platform.attachConsole();
    platform.initializeCom();

    EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entrypointArguments = entryArguments(platform.commandLine());

    auto window = std::make_unique<EngineWindow>(platform, project);
    if (!window->createTopLevel("KestroPlayer", Point{10, 10}, Size{1440, 900})) {
        window.reset();
        closeAllCreatedWindows();
        platform.uninitializeCom();
        return 1;
    }
    window->setQuitWhenClosed(true);
    InterfaceStallWatch stallWatch;
    // The watch starts after the window is created, so that work is not measured; stop() does
    // nothing if it never started.
    if (InterfaceStallWatch::requested())
        stallWatch.start();
    const int code = platform.runMessageLoop();
    stallWatch.stop();
    platform.uninitializeCom();
    window.reset();
    closeAllCreatedWindows();
    return code;
}

} // namespace kestro::host

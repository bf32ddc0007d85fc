// KestroPlayer: the host program. It opens the main window, starts the engine with the application
// module from the data folder beside the executable, and runs until the main window is closed.
#include "host_program.h"
#include "warm_heap.h"

#include "kestro/build_config.h"

#if defined(_WIN32)
#include "platform/win32/win32_host_platform.h"
using Platform = kestro::host::Win32HostPlatform;
#else
#include "platform/qt/qt_host_platform.h"
using Platform = kestro::host::QtHostPlatform;
#endif

#include <QApplication>
#include <QFontDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <clocale>

int main(int argc, char **argv)
{
    // Every argument after the program belongs to the application, also those that look like Qt's own
    // options (-reverse, -session, -qwindowtitle...): Qt is given the program name alone, so it neither
    // acts on them nor takes them away. Qt's settings come from the environment (QT_QPA_PLATFORM...).
    static int qtArgc = 1;
    static char *qtArgv[] = {argv[0], nullptr};
    // The video views of every window draw textures that a player's renderer made in a context of
    // its own: all OpenGL contexts of the process share their objects.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("KestroPlayer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION "+" KESTRO_BUILD_NUMBER));
    // The windows end the process themselves (the main window's destruction ends the loop).
    QApplication::setQuitOnLastWindowClosed(false);
    // Pages for the interface thread's heap, made while the window and the application module load.
    kestro::host::WarmHeap warmHeap(12 << 20);
    // The system's font list is read on a worker while the window and the application module load
    // (the font database is thread-safe): otherwise the application's first text waits for it on the
    // interface thread.
    QFuture<void> fontList = QtConcurrent::run([] { (void)QFontDatabase::families(); });
    // The media engine needs C number formatting.
    std::setlocale(LC_NUMERIC, "C");
    Platform platform;
#if !defined(_WIN32)
    platform.setCommandLine(argc, argv);
#endif
    const int code = kestro::host::runHost(platform);
    // The font database goes with the application object: the worker is done before.
    fontList.waitForFinished();
    return code;
}

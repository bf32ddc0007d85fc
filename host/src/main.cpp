// KestroPlayer: the host program. It opens the main window, starts the engine with the application
// module from the data folder beside the executable, and runs until the main window is closed.
#include "host_program.h"

#include "kestro/build_config.h"

#if defined(_WIN32)
#include "platform/win32/win32_host_platform.h"
using Platform = kestro::host::Win32HostPlatform;
#else
#include "platform/qt/qt_host_platform.h"
using Platform = kestro::host::QtHostPlatform;
#endif

#include <QApplication>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KestroPlayer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION "+" KESTRO_BUILD_NUMBER));
    // The windows end the process themselves (the main window's destruction ends the loop).
    QApplication::setQuitOnLastWindowClosed(false);
    // The media engine needs C number formatting.
    std::setlocale(LC_NUMERIC, "C");
    Platform platform;
    return kestro::host::runHost(platform);
}

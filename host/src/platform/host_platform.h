#pragma once

// The window-system layer under the host program: everything the host needs of the operating
// system, behind one small interface. Standard C++ only, so that the Win32 implementation builds
// without Qt; the Qt implementation runs on Linux.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestro::host {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The 16 custom colours of the colour dialog (0x00BBGGRR each), kept for the process.
using CustomColors = std::array<std::uint32_t, 16>;

// What a host window tells its owner.
class HostWindowDelegate {
public:
    virtual ~HostWindowDelegate() = default;
    // A request to close the window (close box, system menu, postClose); true when it is consumed.
    virtual bool closeRequested() = 0;
    // The system's fonts changed.
    virtual void fontsChanged() = 0;
    // The window is about to be destroyed: the last moment its handle is valid.
    virtual void beforeDestroy() = 0;
};

// The host's main window.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Creates the window hidden, at a logical origin and size (96 per inch) scaled for the DPI of
    // the monitor nearest to the origin. False when it cannot be created.
    virtual bool create(const std::string &titleUtf8, Point origin, Size size) = 0;
    virtual bool hasHandle() const = 0;
    // The client area in the units the engine view is made in.
    virtual Size clientSize() const = 0;
    // Makes the engine view (a native child of this window system) fill the client area and focus it.
    virtual void attachContent(void *content) = 0;
    virtual void showMaximized() = 0;
    // Runs `show` once the window is ready for its first frame: at once, unless the platform prepares
    // the window ahead (never after the window is destroyed).
    virtual void whenReadyToShow(std::function<void()> show) { show(); }
    // Posts a close request to the window; it is handled like the close box, later.
    virtual void postClose() = 0;
    // Ends the message loop with exit code 0 once the window is destroyed.
    virtual void setQuitWhenClosed(bool quit) = 0;
    // Destroys the window now (the delegate hears beforeDestroy first).
    virtual void destroy() = 0;

    // Fullscreen, in three steps that the host's state machine drives: remember the style, extended
    // style and placement; make the window borderless over its whole monitor; put back what was remembered.
    virtual void saveFrame() = 0;
    virtual void coverMonitor() = 0;
    virtual void restoreFrame() = 0;

    // Opens the colour dialog modal to this window with an initial colour (0x00BBGGRR) and the
    // custom colours (which the dialog may change) and returns at once; `done` runs when it closes,
    // with the chosen colour or none when it was cancelled or failed.
    virtual void pickColor(std::uint32_t initial, CustomColors *customColors,
                           std::function<void(std::optional<std::uint32_t>)> done) = 0;

    void setDelegate(HostWindowDelegate *delegate) { _delegate = delegate; }

protected:
    HostWindowDelegate *delegate() const { return _delegate; }

private:
    HostWindowDelegate *_delegate = nullptr;
};

// The process-level services of the window system.
class HostPlatform {
public:
    virtual ~HostPlatform() = default;

    // Attaches the parent's console, or opens one when a debugger is present.
    virtual void attachConsole() = 0;
    virtual void initializeCom() = 0;
    virtual void uninitializeCom() = 0;

    // The process command line split into elements, the program first; empty when it cannot be split.
    virtual std::vector<std::u16string> commandLine() = 0;

    virtual std::unique_ptr<HostWindow> createWindow() = 0;
    // Runs the message loop until the quit message; returns its exit code.
    virtual int runMessageLoop() = 0;
    // Ends the message loop with an exit code (the engine failed after the window was made).
    virtual void quit(int exitCode) = 0;

    // The running executable's full path; none when it cannot be read (or was cut).
    virtual std::optional<std::u16string> executablePath() = 0;
    // Starts a new instance of a program without arguments and does not wait for it.
    virtual bool startProcess(const std::u16string &path) = 0;

    // The computer's product name; none when it cannot be read.
    virtual std::optional<std::u16string> productName() = 0;
    // The device model when the product name is unreadable ("Windows PC", "Linux PC").
    virtual std::string fallbackDeviceModel() const = 0;
    // The machine's stable identity; none when it cannot be read.
    virtual std::optional<std::u16string> machineIdentity() = 0;
};

} // namespace kestro::host

/*
 * Builds the host's window layer straight on Win32. A window object passes itself to
 * CreateWindowExW, the window procedure stores that pointer in the window's user data at
 * WM_NCCREATE, and later messages reach the object's handleMessage. Window objects share one
 * registered class through two static values, a count of live objects and a registration flag.
 * saveFrame has to run before coverMonitor and restoreFrame, which both work from the saved
 * styles. Around the window stand helpers for text conversion, console output, process start and
 * registry reads.
 */
#ifndef _WIN32_WINNT
// Selects the Windows 10 declarations, so it has to stand before windows.h is included.
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif

#include "platform/win32/win32_host_platform.h"

#include "platform/conversions.h"

#include <windows.h>

#include <commdlg.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace kestro::host {

namespace {

constexpr const wchar_t *windowClassName = L"KESTRO_PLAYER_HOST_WINDOW";
constexpr int iconResourceId = 101;
constexpr DWORD immersiveDarkModeAttribute = 20;

// wchar_t has 16 bits on Windows, so UTF-16 units are copied one to one and surrogate pairs stay
// intact.
std::wstring toWide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// Stops at the terminating zero; a null pointer gives an empty string.
std::u16string fromWide(const wchar_t *text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(char16_t(*text));
    return out;
}

std::wstring wideFromUtf8(const std::string &utf8)
{
    // MultiByteToWideChar fails for a length of zero, so empty text is answered here.
    if (utf8.empty())
        return {};
    // The first call just measures. The length is passed explicitly, so no terminating zero is
    // counted: the two bytes C3 A9 give a length of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), length);
    return out;
}

// Dark title bar when the system's applications use the dark theme.
void applySystemTheme(HWND window)
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // When the value can't be read, the title bar is left as it is.
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    // Looked up at run time because older Windows versions do not export the function; a direct
    // import would keep the program from starting there.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

unsigned monitorDpi(HMONITOR monitor)
{
    UINT dpiX = 96;
    UINT dpiY = 96;
    // Falls back to 96, the DPI at 100 % scaling. The effective DPI is the same on both axes, so
    // dpiX is enough.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return 96;
    return dpiX;
}

// A top-level window of the host.
class Win32HostWindow : public HostWindow {
public:
    Win32HostWindow()
    {
        ++liveWindows();
        _placement.length = sizeof(WINDOWPLACEMENT);
    }

    ~Win32HostWindow() override
    {
        // Counted down before the teardown, so that destroyTopLevel sees zero for the last object
        // and unregisters the class.
        --liveWindows();
        destroyTopLevel();
    }

    bool create(const std::string &titleUtf8, Point origin, Size size) override
    {
        // This object is itself counted as live, so replacing its window here leaves the class
        // registered.
        destroyTopLevel();
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!classRegistered()) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = &Win32HostWindow::windowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = instance;
            windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(iconResourceId));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // No background brush: Windows does not erase the client area, which the content
            // window fills.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = windowClassName;
            RegisterClassW(&windowClass);
            classRegistered() = true;
        }
        const POINT point{origin.x, origin.y};
        // The window does not exist yet, so the DPI comes from the monitor nearest to the
        // requested origin. Position and size are then scaled with it.
        const unsigned dpi = monitorDpi(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
        const std::wstring title = wideFromUtf8(titleUtf8);
        // The last argument carries this object to WM_NCCREATE, where _window is set. The handle
        // is therefore already in place when the call returns.
        HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaleForDpi(origin.x, dpi),
                                      scaleForDpi(origin.y, dpi), scaleForDpi(size.width, dpi),
                                      scaleForDpi(size.height, dpi), nullptr, nullptr, instance, this);
        if (!window)
            return false;
        applySystemTheme(window);
        return true;
    }

    bool hasHandle() const override { return _window != nullptr; }

    Size clientSize() const override
    {
        RECT rect{};
        GetClientRect(_window, &rect);
        return Size{int(rect.right - rect.left), int(rect.bottom - rect.top)};
    }

    void attachContent(void *content) override
    {
        _content = static_cast<HWND>(content);
        // SetParent leaves the styles alone: a window made top-level becomes a child first, so that it
        // is drawn inside the client area and clipped by it.
        const LONG_PTR style = GetWindowLongPtrW(_content, GWL_STYLE);
        SetWindowLongPtrW(_content, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP | WS_OVERLAPPEDWINDOW)) | LONG_PTR(WS_CHILD));
        SetParent(_content, _window);
        fillClientArea();
        ShowWindow(_content, SW_SHOW);
        SetFocus(_content);
    }

    void showMaximized() override { ShowWindow(_window, SW_SHOWMAXIMIZED); }

    void postClose() override { PostMessageW(_window, WM_CLOSE, 0, 0); }

    void setQuitWhenClosed(bool quit) override { _quitWhenClosed = quit; }

    void destroy() override { destroyTopLevel(); }

    void saveFrame() override
    {
        // The styles are saved next to the placement, because the placement holds the normal
        // rectangle and the show state but not the frame.
        _savedStyle = LONG(GetWindowLongPtrW(_window, GWL_STYLE));
        _savedExStyle = LONG(GetWindowLongPtrW(_window, GWL_EXSTYLE));
        _placement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(_window, &_placement);
    }

    void coverMonitor() override
    {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(_window, MONITOR_DEFAULTTONEAREST), &info);
        // Starts from the saved style, not the current one, so saveFrame must have run. Removing
        // the WS_OVERLAPPEDWINDOW bits takes away the caption, the borders and the buttons.
        SetWindowLongPtrW(_window, GWL_STYLE, LONG_PTR(_savedStyle & ~LONG(WS_OVERLAPPEDWINDOW)));
        SetWindowLongPtrW(_window, GWL_EXSTYLE, LONG_PTR(_savedExStyle & ~LONG(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)));
        // rcMonitor is the whole monitor, task bar included, unlike rcWork.
        const RECT &monitor = info.rcMonitor;
        // SWP_FRAMECHANGED makes Windows recompute the frame after the style change; without it
        // the old frame metrics stay in use.
        SetWindowPos(_window, nullptr, monitor.left, monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top,
                     SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }

    void restoreFrame() override
    {
        SetWindowLongPtrW(_window, GWL_STYLE, LONG_PTR(_savedStyle));
        SetWindowLongPtrW(_window, GWL_EXSTYLE, LONG_PTR(_savedExStyle));
        // Comes after the styles, so the placement is applied to a window that has its frame
        // again. It also brings back a maximised state.
        SetWindowPlacement(_window, &_placement);
        // Moves and resizes nothing; it is there to show the window and have the restored frame
        // recomputed.
        SetWindowPos(_window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }

    void pickColor(std::uint32_t initial, CustomColors *customColors,
                   std::function<void(std::optional<std::uint32_t>)> done) override
    {
        // The custom colours are handed over by casting their storage to COLORREF, which needs
        // elements of equal size.
        static_assert(sizeof(COLORREF) == sizeof(std::uint32_t));
        CHOOSECOLORW options{};
        options.lStructSize = sizeof(options);
        options.hwndOwner = _window;
        options.hInstance = nullptr;
        options.rgbResult = COLORREF(initial);
        // The dialog reads and writes sixteen colours through this pointer, so changes land
        // directly in the caller's storage.
        options.lpCustColors = reinterpret_cast<COLORREF *>(customColors->data());
        options.Flags = CC_RGBINIT | CC_FULLOPEN;
        options.lCustData = 0;
        options.lpfnHook = nullptr;
        options.lpTemplateName = nullptr;
        // Modal: returns when the user closes the dialog.
        if (ChooseColorW(&options))
            done(std::uint32_t(options.rgbResult));
        else
            done(std::nullopt);
    }

private:
    // Counts window objects, not native windows: an object counts from its constructor on, even
    // before create().
    static int &liveWindows()
    {
        static int count = 0;
        return count;
    }

    static bool &classRegistered()
    {
        static bool registered = false;
        return registered;
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // The first message that carries the object pointer. Messages that arrive earlier, such as
        // WM_GETMINMAXINFO, find empty user data and get the default handling below.
        if (message == WM_NCCREATE) {
            auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
            auto *self = static_cast<Win32HostWindow *>(create->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            // Windows accepts this call just during WM_NCCREATE, so it can't move to a later
            // point.
            enableNonClientDpiScaling(window);
            self->_window = window;
            // The default result must be passed on, since a zero here would cancel the creation of
            // the window.
            return DefWindowProcW(window, message, wparam, lparam);
        }
        if (auto *self = reinterpret_cast<Win32HostWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            return self->handleMessage(window, message, wparam, lparam);
        return DefWindowProcW(window, message, wparam, lparam);
    }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // The engine (and its plugins) see close requests first and may keep the window open.
        if (message == WM_CLOSE && delegate() && delegate()->closeRequested())
            return 0;
        if (message == WM_FONTCHANGE && delegate())
            delegate()->fontsChanged();
        switch (message) {
        case WM_DESTROY:
            // Cleared first, so that destroyTopLevel does not call DestroyWindow on a window that
            // is already being destroyed.
            _window = nullptr;
            destroyTopLevel();
            // DestroyWindow sends WM_DESTROY as well, so a window removed through destroy() also
            // ends the message loop when this is set.
            if (_quitWhenClosed)
                PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            // Windows supplies the rectangle that fits the new DPI; taking it over keeps the
            // window's apparent size when it moves between monitors.
            const auto *suggested = reinterpret_cast<const RECT *>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            fillClientArea();
            return 0;
        case WM_ACTIVATE:
            // The keyboard focus goes to the content; the default handling would give it to the
            // frame window.
            if (_content)
                SetFocus(_content);
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            applySystemTheme(window);
            return 0;
        default:
            break;
        }
        // WM_NCDESTROY still arrives after WM_DESTROY has cleared _window, so the procedure's own
        // handle is used then.
        return DefWindowProcW(_window ? _window : window, message, wparam, lparam);
    }

    void fillClientArea()
    {
        // WM_SIZE can arrive during creation, before any content has been attached.
        if (!_content || !_window)
            return;
        RECT rect{};
        GetClientRect(_window, &rect);
        MoveWindow(_content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }

    void destroyTopLevel()
    {
        if (delegate())
            delegate()->beforeDestroy();
        if (_window) {
            HWND window = _window;
            // The member is cleared before the call because DestroyWindow sends WM_DESTROY back
            // into this object before it returns.
            _window = nullptr;
            DestroyWindow(window);
        }
        if (liveWindows() == 0 && classRegistered()) {
            UnregisterClassW(windowClassName, nullptr);
            classRegistered() = false;
        }
    }

    bool _quitWhenClosed = false;
    HWND _window = nullptr;
    HWND _content = nullptr;
    LONG _savedStyle = 0;
    LONG _savedExStyle = 0;
    WINDOWPLACEMENT _placement{};
};

void reopenOnConsole(FILE *stream, int descriptor)
{
    FILE *reopened = nullptr;
    // If the console can't be opened for the stream, its descriptor is made a copy of standard
    // output's. For that reason stdout is reopened before stderr.
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

void Win32HostPlatform::attachConsole()
{
    // A parent's console is used when there is one. Without it, a new console is opened just under
    // a debugger, so a normal start shows no extra window.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent())
        return;
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    // The C++ streams follow the reopened C streams; the engine writes through the same runtime.
    std::ios::sync_with_stdio();
}

void Win32HostPlatform::initializeCom()
{
    // A single-threaded apartment for the calling thread; CoUninitialize has to run on that same
    // thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void Win32HostPlatform::uninitializeCom()
{
    CoUninitialize();
}

std::vector<std::u16string> Win32HostPlatform::commandLine()
{
    int count = 0;
    wchar_t **elements = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> result;
    if (!elements)
        return result;
    for (int i = 0; i < count; ++i)
        result.push_back(fromWide(elements[i]));
    // CommandLineToArgvW allocates the array and its strings as one block, so a single LocalFree
    // releases everything.
    LocalFree(elements);
    return result;
}

std::unique_ptr<HostWindow> Win32HostPlatform::createWindow()
{
    return std::make_unique<Win32HostWindow>();
}

int Win32HostPlatform::runMessageLoop()
{
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop in both
    // cases. For WM_QUIT, wParam is the code given to PostQuitMessage.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}

void Win32HostPlatform::quit(int exitCode)
{
    PostQuitMessage(exitCode);
}

std::optional<std::u16string> Win32HostPlatform::executablePath()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // A path that does not fit returns the buffer size: 32768 means it was cut off, so it is
    // rejected and not used in part.
    if (length == 0 || length >= buffer.size())
        return std::nullopt;
    return fromWide(buffer.c_str());
}

bool Win32HostPlatform::startProcess(const std::u16string &path)
{
    const std::wstring application = toWide(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The path goes in as the application name with no command line, so spaces in it are not taken
    // as separators.
    if (!CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Closing the handles does not end the new process; keeping them would leak them in this one.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

namespace {

std::optional<std::u16string> readRegistryText(const wchar_t *key, const wchar_t *value, DWORD flags)
{
    wchar_t buffer[256] = {};
    // The size is in bytes: 256 characters of two bytes make 512, terminating zero included.
    // Longer text makes the call fail and gives nullopt.
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return fromWide(buffer);
}

} // namespace

std::optional<std::u16string> Win32HostPlatform::productName()
{
    return readRegistryText(L"HARDWARE\\DESCRIPTION\\System\\BIOS", L"SystemProductName", RRF_RT_REG_SZ);
}

std::optional<std::u16string> Win32HostPlatform::machineIdentity()
{
    // The flag selects the 64-bit registry view, so a 32-bit build reads the same value instead of
    // being redirected.
    return readRegistryText(L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY);
}

} // namespace kestro::host

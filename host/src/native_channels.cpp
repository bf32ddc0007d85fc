/*
 * Answers the calls the application makes over the window and colour channels: the handlers
 * compare the method name, check the argument type where one is needed and pass the work to the
 * window or the platform. The window handler answers before it returns, while the colour dialog's
 * answer comes from its callback. Bad arguments and failures give an error code, unknown methods
 * notImplemented.
 */
#include "native_channels.h"

#include "engine_window.h"
#include "platform/conversions.h"

#include <QString>

namespace kestro::host {

namespace {

QString text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

void deviceModel(HostPlatform &platform, MethodResult &result)
{
    // Lenient conversion keeps a name with a broken surrogate instead of losing it; the fallback
    // is used when there is no name at all.
    const auto name = platform.productName();
    result.success(text(name ? utf16ToUtf8Lenient(*name) : platform.fallbackDeviceModel()));
}

void stableIdentity(HostPlatform &platform, MethodResult &result)
{
    // An identity that is missing, empty or not valid UTF-16 is an error; replacing bad units
    // could make two different identities equal.
    const auto identity = platform.machineIdentity();
    const auto utf8 = identity && !identity->empty() ? utf16ToUtf8Strict(*identity) : std::nullopt;
    if (!utf8 || utf8->empty()) {
        result.error(QStringLiteral("identity_unavailable"), QStringLiteral("Device identity is unavailable"));
        return;
    }
    result.success(text(*utf8));
}

void restart(EngineWindow &window, MethodResult &result)
{
    HostPlatform &platform = window.platform();
    const auto path = platform.executablePath();
    if (!path || path->empty()) {
        result.error(QStringLiteral("restart_failed"), QStringLiteral("Could not locate the application."));
        return;
    }
    // The new instance is started before this one is asked to close, so a failed start leaves the
    // application running.
    if (!platform.startProcess(*path)) {
        result.error(QStringLiteral("restart_failed"), QStringLiteral("Could not reopen the application."));
        return;
    }
    result.success();
    if (window.window())
        window.window()->postClose();
}

} // namespace

CustomColors &processCustomColors()
{
    // Static, so the pointer given to the dialog stays valid after the call and the next dialog
    // sees the changed colours.
    static CustomColors colors{};
    return colors;
}

void handleWindowCall(EngineWindow &window, const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    const QString &method = call.method;
    if (method == QLatin1String("close")) {
        result->success();
        if (window.window())
            window.window()->postClose();
    } else if (method == QLatin1String("restart")) {
        restart(window, *result);
    } else if (method == QLatin1String("deviceModel")) {
        deviceModel(window.platform(), *result);
    } else if (method == QLatin1String("stableIdentity")) {
        stableIdentity(window.platform(), *result);
    } else if (method == QLatin1String("setFullscreen")) {
        if (!call.arguments.isBool()) {
            result->error(QStringLiteral("bad-args"), QStringLiteral("Expected a boolean argument."));
            return;
        }
        window.setFullscreen(call.arguments.toBool());
        result->success(true);
    } else {
        result->notImplemented();
    }
}

void handleColorCall(EngineWindow &window, const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method != QLatin1String("pickColor")) {
        result->notImplemented();
        return;
    }
    if (!call.arguments.isInteger()) {
        result->error(QStringLiteral("bad-args"), QStringLiteral("Expected an ARGB color integer."));
        return;
    }
    if (!window.window()) {
        result->success();
        return;
    }
    // std::function needs a copyable callable, which a captured unique_ptr would not allow; the
    // shared pointer also keeps the result alive until the dialog closes.
    std::shared_ptr<MethodResult> pending(std::move(result));
    window.window()->pickColor(argbToColorRef(call.arguments.toInteger()), &processCustomColors(),
                               [pending](std::optional<std::uint32_t> chosen) {
                                   if (chosen)
                                       pending->success(QCborValue(qint64(colorRefToArgb(*chosen))));
                                   else
                                       pending->success();
                               });
}

} // namespace kestro::host

#pragma once

#include "platform/host_platform.h"

namespace kestro::host {

// The window system layer over Win32, for Windows: a registered window class with its window
// procedure, per-monitor DPI, the system theme for the title bar, ChooseColorW, CreateProcessW and
// the registry for the device facts.
class Win32HostPlatform : public HostPlatform {
public:
    void attachConsole() override;
    void initializeCom() override;
    void uninitializeCom() override;
    std::vector<std::u16string> commandLine() override;
    std::unique_ptr<HostWindow> createWindow() override;
    int runMessageLoop() override;
    void quit(int exitCode) override;
    std::optional<std::u16string> executablePath() override;
    bool startProcess(const std::u16string &path) override;
    std::optional<std::u16string> productName() override;
    std::string fallbackDeviceModel() const override { return "Windows PC"; }
    std::optional<std::u16string> machineIdentity() override;
};

} // namespace kestro::host

#pragma once

#include "platform/host_platform.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kestro::host {

// The window system layer over Qt, for Linux: a top-level widget as the main window, window states
// for fullscreen, QColorDialog as the colour dialog, QProcess for a new instance, the DMI product
// name and the machine id for the device.
class QtHostPlatform : public HostPlatform {
public:
    // Where the device facts come from; tests point them elsewhere.
    struct DeviceSources {
        QString productNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
        std::function<QByteArray()> machineId;
    };

    QtHostPlatform();
    explicit QtHostPlatform(DeviceSources sources);

    void attachConsole() override {}
    void initializeCom() override {}
    void uninitializeCom() override {}
    // The process's own arguments, as main() received them: Qt takes those that look like its options
    // out of its own copy. Without it, Qt's list of arguments is used.
    void setCommandLine(int argc, const char *const *argv);
    std::vector<std::u16string> commandLine() override;
    std::unique_ptr<HostWindow> createWindow() override;
    int runMessageLoop() override;
    void quit(int exitCode) override;
    std::optional<std::u16string> executablePath() override;
    bool startProcess(const std::u16string &path) override;
    std::optional<std::u16string> productName() override;
    std::string fallbackDeviceModel() const override { return "Linux PC"; }
    std::optional<std::u16string> machineIdentity() override;

private:
    DeviceSources _sources;
    std::vector<std::u16string> _commandLine;
    bool _commandLineSet = false;
};

} // namespace kestro::host

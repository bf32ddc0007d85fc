/*
 * Answers the host's requests from fields a test sets and records many of them as lines of text.
 * The platform owns the log and its windows write into the same one, so the order of calls across
 * both can be compared. The caller owns a created window, while the platform keeps a plain pointer
 * through which a test can destroy it or answer its colour dialog. The platform must outlive its
 * windows, because destroying one still writes to the log.
 */
#pragma once

#include "platform/host_platform.h"

#include <QStringList>

#include <ostream>

// Readable test output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestro::host::testing {

// A window system that records what the host asks of it, in order.
class FakeWindow : public HostWindow {
public:
    explicit FakeWindow(QStringList *log) : _log(log) {}
    ~FakeWindow() override { destroy(); }

    bool failCreate = false;
    std::uint32_t lastInitialColor = 0;
    CustomColors *lastCustomColors = nullptr;
    std::function<void(std::optional<std::uint32_t>)> pendingColor;

    bool create(const std::string &title, Point origin, Size size) override
    {
        _log->append(QStringLiteral("create %1 %2,%3 %4x%5")
                         .arg(QString::fromStdString(title))
                         .arg(origin.x)
                         .arg(origin.y)
                         .arg(size.width)
                         .arg(size.height));
        // A failed creation is logged too, but leaves no handle, so a later destroy() neither logs
        // nor calls the delegate.
        _handle = !failCreate;
        return _handle;
    }
    bool hasHandle() const override { return _handle; }
    // Smaller than the 1440x900 the tests ask for, so a view sized by the outer frame is noticed.
    Size clientSize() const override { return {1424, 861}; }
    void attachContent(void *) override { _log->append(QStringLiteral("attach")); }
    void showMaximized() override { _log->append(QStringLiteral("showMaximized")); }
    void postClose() override { _log->append(QStringLiteral("postClose")); }
    void setQuitWhenClosed(bool quit) override { _log->append(QStringLiteral("quitWhenClosed %1").arg(quit)); }
    void destroy() override
    {
        if (!_handle)
            return;
        // The delegate is called while the handle still exists and before the line is logged, so
        // what it asks of the window comes before "destroy" in the log.
        if (delegate())
            delegate()->beforeDestroy();
        _handle = false;
        _log->append(QStringLiteral("destroy"));
    }
    void saveFrame() override { _log->append(QStringLiteral("saveFrame")); }
    void coverMonitor() override { _log->append(QStringLiteral("coverMonitor")); }
    void restoreFrame() override { _log->append(QStringLiteral("restoreFrame")); }
    void pickColor(std::uint32_t initial, CustomColors *custom, std::function<void(std::optional<std::uint32_t>)> done) override
    {
        _log->append(QStringLiteral("pickColor"));
        lastInitialColor = initial;
        lastCustomColors = custom;
        // No dialog opens and nothing is answered here: the test calls this later, with a colour,
        // or with nullopt for a cancelled dialog.
        pendingColor = std::move(done);
    }

    HostWindowDelegate *windowDelegate() const { return delegate(); }

private:
    QStringList *_log;
    bool _handle = false;
};

class FakePlatform : public HostPlatform {
public:
    QStringList log;
    std::vector<std::u16string> arguments{u"KestroPlayer"};
    std::optional<std::u16string> exePath = u"/opt/kestro/KestroPlayer";
    bool processStarts = true;
    std::vector<std::u16string> startedProcesses;
    std::optional<std::u16string> product;
    std::optional<std::u16string> identity;
    std::optional<int> quitCode;
    bool failCreate = false;
    // Not owned: null until createWindow(), then the latest window, and dangling once its owner
    // has deleted it.
    FakeWindow *window = nullptr;

    void attachConsole() override { log.append(QStringLiteral("attachConsole")); }
    void initializeCom() override { log.append(QStringLiteral("initializeCom")); }
    void uninitializeCom() override { log.append(QStringLiteral("uninitializeCom")); }
    std::vector<std::u16string> commandLine() override { return arguments; }
    std::unique_ptr<HostWindow> createWindow() override
    {
        auto created = std::make_unique<FakeWindow>(&log);
        // Copied at creation, so a test must set failCreate before the host creates its window.
        created->failCreate = failCreate;
        window = created.get();
        return created;
    }
    int runMessageLoop() override
    {
        // Returns at once without handling events; tests that need events run them themselves.
        log.append(QStringLiteral("runMessageLoop"));
        return 0;
    }
    // Kept apart from the log; an empty quitCode means that quit() was never called.
    void quit(int exitCode) override { quitCode = exitCode; }
    std::optional<std::u16string> executablePath() override { return exePath; }
    bool startProcess(const std::u16string &path) override
    {
        if (!processStarts)
            return false;
        startedProcesses.push_back(path);
        return true;
    }
    std::optional<std::u16string> productName() override { return product; }
    std::string fallbackDeviceModel() const override { return "Linux PC"; }
    std::optional<std::u16string> machineIdentity() override { return identity; }
};

} // namespace kestro::host::testing

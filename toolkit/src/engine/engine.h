#pragma once

#include "engine/binary_messenger.h"
#include "engine/completion_latch.h"
#include "engine/engine_project.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kestro {

class PluginRegistrar;
class ViewController;

// Messages of the top-level window that are offered to the engine (and so to plugins and the
// application) before the window itself handles them.
enum class TopLevelMessage { CloseRequest };

// One running instance of the application for one window: it loads the application module once per
// process, runs its entry with the window's arguments, and owns the window's messenger, the plugin
// registrars with the services they publish, the application's root widget and its shutdown work.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(EngineProject project, QObject *parent = nullptr);
    ~Engine() override;

    // Loads the application module from the executable's own folder (never the current directory)
    // and finds its entry. False, with errorString(), when the module or its entry is missing.
    bool load();
    // Runs the entry found by load(); false when it reports a failure (entryFailed is emitted then).
    bool runEntry();
    QString errorString() const { return _error; }

    const EngineProject &project() const { return _project; }
    QStringList entryArguments() const { return _project.entrypointArguments; }
    BinaryMessenger *messenger() const { return _messenger; }
    ViewController *viewController() const { return _viewController; }

    // The registrar of a plugin, created on first request and kept for the engine's life.
    PluginRegistrar *registrarForPlugin(const QString &pluginName);
    // The names of the plugins registered so far, in the order of registration.
    QStringList pluginNames() const { return _pluginNames; }

    // Typed services that plugins publish through their registrar; each service type names its key
    // with a static `serviceName`. A later publication under the same key replaces the earlier one.
    template <typename T>
    std::shared_ptr<T> service() const
    {
        return std::static_pointer_cast<T>(serviceByKey(QString::fromLatin1(T::serviceName)));
    }
    void publishService(const QString &key, std::shared_ptr<void> service);
    std::shared_ptr<void> serviceByKey(const QString &key) const;

    // The application's root widget, shown by the view controller inside the engine view.
    void setRootWidget(QWidget *root);
    QWidget *rootWidget() const { return _root; }

    // Handlers offered top-level messages first; a handler returning true consumes the message.
    int addTopLevelHandler(std::function<bool(TopLevelMessage)> handler);
    void removeTopLevelHandler(int id);
    bool offerTopLevelMessage(TopLevelMessage message);

    // Work to do when the engine goes, run in reverse order before the services are released.
    // QObjects that the application parents on the engine are deleted right after, also before the
    // services go.
    void addShutdownHook(std::function<void()> hook);

    // Asks the views to pick up a change of the system's fonts.
    void reloadSystemFonts();

    // Holds the window's first showing until released: an application whose first frame is about to
    // change (a stored language or size still being read) shows its window once, as it stays.
    void holdFirstShow()
    {
        if (_firstShowAllowed.done())
            _firstShowAllowed = CompletionLatch();
    }
    void releaseFirstShow();
    // Runs `show` once the first showing is no longer held, at once when it is not.
    void whenFirstShowAllowed(std::function<void()> show);

signals:
    void rootWidgetChanged(QWidget *root);
    void entryFailed(int code);
    void systemFontsChanged();

private:
    friend class ViewController;
    void setViewController(ViewController *controller) { _viewController = controller; }

    EngineProject _project;
    AppEntryFunction _entry = nullptr;
    QString _error;
    BinaryMessenger *_messenger;
    ViewController *_viewController = nullptr;
    QPointer<QWidget> _root;
    CompletionLatch _firstShowAllowed{true};
    std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
    QStringList _pluginNames;
    std::vector<std::pair<QString, std::shared_ptr<void>>> _services;
    std::vector<std::pair<int, std::function<bool(TopLevelMessage)>>> _topLevelHandlers;
    int _nextHandlerId = 1;
    std::vector<std::function<void()>> _shutdownHooks;
};

} // namespace kestro

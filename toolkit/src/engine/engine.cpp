/*
 * Loads the application module, calls its entry with this engine and the arguments, and holds what
 * the application attaches to it: root widget, services, plugin registrars, message handlers and
 * shutdown hooks. A successful load has to come before the entry is run. The destructor takes
 * everything down in a fixed order, users before the things they use.
 */
#include "engine/engine.h"

#include "engine/plugin_registrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace kestro {

namespace {

// Application modules stay loaded for the rest of the process once loaded: every window's engine
// runs the same module, and its code may still be referenced by objects that outlive an engine.
QLibrary *loadedModule(const QString &path, QString *error)
{
    static QHash<QString, QLibrary *> modules;
    if (auto *module = modules.value(path))
        return module;
    auto *module = new QLibrary(path);
    // A failed load is not remembered, so a later call with the same path tries again.
    if (!module->load()) {
        *error = module->errorString().simplified();
        delete module;
        return nullptr;
    }
    modules.insert(path, module);
    return module;
}

} // namespace

Engine::Engine(EngineProject project, QObject *parent)
    : QObject(parent), _project(std::move(project)), _messenger(new BinaryMessenger(this))
{
}

Engine::~Engine()
{
    // Hooks run newest first, before anything is deleted, so they can still reach the root widget
    // and the services. One that throws is logged and the rest still run.
    for (auto it = _shutdownHooks.rbegin(); it != _shutdownHooks.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception &error) {
            qWarning("Engine shutdown work failed: %s", error.what());
        }
    }
    _shutdownHooks.clear();
    delete _root.data();
    // Objects the application parented on the engine go while the services they may use still stand.
    const QObjectList owned = children();
    // Iterates over a copy, because deleting a child takes it out of the engine's own list. The
    // messenger is spared here and goes with the QObject base, after services and registrars.
    for (QObject *child : owned) {
        if (child != _messenger)
            delete child;
    }
    _topLevelHandlers.clear();
    // Newest first, so a service may rely on those published before it while it is destroyed.
    while (!_services.empty())
        _services.pop_back();
    _registrars.clear();
}

bool Engine::load()
{
    // An override skips the module entirely, so no path is checked and no library is loaded.
    if (_project.entryOverride) {
        _entry = _project.entryOverride;
        return true;
    }
    const QString relative = QDir::fromNativeSeparators(_project.applicationModulePath);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative)) {
        _error = QStringLiteral("The application module must be a path inside the executable's folder.");
        return false;
    }
    // Resolved against the executable's folder, so the working directory does not matter.
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative);
    if (!QFileInfo(path).isFile()) {
        _error = QStringLiteral("The application module %1 was not found.").arg(path);
        return false;
    }
    QString reason;
    QLibrary *module = loadedModule(path, &reason);
    if (!module) {
        _error = QStringLiteral("The application module %1 could not be loaded: %2").arg(path, reason);
        return false;
    }
    const QByteArray name = _project.entrypoint.isEmpty() ? QByteArray(defaultAppEntryName) : _project.entrypoint.toUtf8();
    _entry = reinterpret_cast<AppEntryFunction>(module->resolve(name.constData()));
    if (!_entry) {
        _error = QStringLiteral("The application module %1 has no entry %2.").arg(path, QString::fromUtf8(name));
        return false;
    }
    return true;
}

bool Engine::runEntry()
{
    if (!_entry) {
        emit entryFailed(1);
        return false;
    }
    // Owns the UTF-8 bytes that argv points into, so it has to outlive the entry call.
    std::vector<QByteArray> texts;
    texts.reserve(_project.entrypointArguments.size());
    for (const QString &argument : _project.entrypointArguments)
        texts.push_back(argument.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &text : texts)
        argv.push_back(text.constData());
    // The closing null is not counted: two arguments give a count of 2 and three pointers.
    argv.push_back(nullptr);
    // Starts as a failure, so an entry that throws is reported with code 1.
    int code = 1;
    try {
        code = _entry(this, int(texts.size()), argv.data());
    } catch (const std::exception &error) {
        qWarning("The application entry failed: %s", error.what());
    }
    if (code != 0) {
        emit entryFailed(code);
        return false;
    }
    return true;
}

PluginRegistrar *Engine::registrarForPlugin(const QString &pluginName)
{
    // The lookup creates an empty slot for a new name. It is filled once, so the name is listed
    // once and later calls get the same registrar.
    auto &slot = _registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(this, pluginName);
        _pluginNames.append(pluginName);
    }
    return slot.get();
}

void Engine::publishService(const QString &key, std::shared_ptr<void> service)
{
    auto it = std::find_if(_services.begin(), _services.end(), [&](const auto &entry) { return entry.first == key; });
    if (it != _services.end())
        _services.erase(it);
    // Publishing a key again moves it to the end, which also changes its turn at shutdown: a, b
    // becomes b, a, and a is then released first.
    _services.emplace_back(key, std::move(service));
}

std::shared_ptr<void> Engine::serviceByKey(const QString &key) const
{
    for (const auto &[name, service] : _services) {
        if (name == key)
            return service;
    }
    return nullptr;
}

void Engine::setRootWidget(QWidget *root)
{
    // Without this check, setting the current root again would delete the very widget being
    // installed.
    if (_root == root)
        return;
    delete _root.data();
    _root = root;
    emit rootWidgetChanged(root);
}

int Engine::addTopLevelHandler(std::function<bool(TopLevelMessage)> handler)
{
    // Ids count up and are not handed out again after a removal.
    const int id = _nextHandlerId++;
    _topLevelHandlers.emplace_back(id, std::move(handler));
    return id;
}

void Engine::removeTopLevelHandler(int id)
{
    std::erase_if(_topLevelHandlers, [id](const auto &entry) { return entry.first == id; });
}

bool Engine::offerTopLevelMessage(TopLevelMessage message)
{
    // A copy: a handler may remove itself while it runs.
    const auto handlers = _topLevelHandlers;
    // Handlers are asked in the order they were added, and the first to return true ends the
    // offer. One removed during the offer is still asked, since it remains in the copy.
    for (const auto &[id, handler] : handlers) {
        if (handler && handler(message))
            return true;
    }
    return false;
}

void Engine::addShutdownHook(std::function<void()> hook)
{
    _shutdownHooks.push_back(std::move(hook));
}

void Engine::releaseFirstShow()
{
    _firstShowAllowed.finish();
}

void Engine::whenFirstShowAllowed(std::function<void()> show)
{
    _firstShowAllowed.whenDone(std::move(show));
}

void Engine::reloadSystemFonts()
{
    emit systemFontsChanged();
    if (_root)
        _root->update();
}

} // namespace kestro

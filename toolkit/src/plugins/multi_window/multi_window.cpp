/*
 * Opens further windows in this process, each with its own engine, and carries method calls
 * between engines. One process-wide registry ties it together: createWindow() parks an id and
 * arguments under the new engine's pointer, and registerMultiWindowPlugin() for that engine takes
 * them out and publishes a MultiWindow, which enters the engine under that id. invokeMethod() then
 * finds its target by id and sends the sender's id with the arguments, which the target's handler
 * unpacks.
 */
#include "plugins/multi_window/multi_window.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "ports/errors.h"
#include "ports/native_channel.h"

#include <QCborArray>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

namespace kestro {

namespace {

const QString messagesChannel = QStringLiteral("kestro/multi_window/messages");

// A window of this process that the plugin created: it holds one view controller and so one engine.
class CreatedWindow : public QWidget {
public:
    CreatedWindow(std::unique_ptr<ViewController> controller) : _controller(std::move(controller))
    {
        // An accepted close deletes the window, and with it the controller and engine.
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_controller->view());
    }

    ~CreatedWindow() override
    {
        // The engine goes while its view still stands; the view then goes with the controller.
        _controller.reset();
    }

    ViewController *controller() const { return _controller.get(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // A true result means the close request was handled there, so the window stays open.
        if (_controller && _controller->handleTopLevelMessage(TopLevelMessage::CloseRequest))
            event->ignore();
        else
            event->accept();
    }

private:
    std::unique_ptr<ViewController> _controller;
};

// The QPointer entries turn null when their object is destroyed, so a found entry must still be
// tested.
struct Registry {
    std::function<void(ViewController *)> windowCreated;
    std::map<qint64, QPointer<CreatedWindow>> created;
    // Arguments and ids of engines that this plugin created, waiting for their registration.
    std::map<const Engine *, std::pair<qint64, QString>> pendingIds;
    std::map<qint64, QPointer<Engine>> engines;
    // Starts at 1 because id 0 is left for the first engine registered without a parked id.
    qint64 nextId = 1;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

CreatedWindow *createdWindow(qint64 id)
{
    auto it = registry().created.find(id);
    return it == registry().created.end() ? nullptr : it->second.data();
}

} // namespace

MultiWindow::MultiWindow(Engine *engine, qint64 windowId, QString arguments)
    : _engine(engine), _windowId(windowId), _arguments(std::move(arguments))
{
    registry().engines[_windowId] = engine;
}

MultiWindow::~MultiWindow()
{
    auto &engines = registry().engines;
    auto it = engines.find(_windowId);
    // If the engine died first, a newer one may already hold this id; its entry must survive.
    if (it != engines.end() && (it->second.isNull() || it->second == _engine))
        engines.erase(it);
}

qint64 MultiWindow::createWindow(const QString &arguments)
{
    if (!_engine)
        throw StateError(QStringLiteral("The window has no engine."));
    EngineProject project = _engine->project();
    project.entrypointArguments = QStringList{arguments};
    auto controller = std::make_unique<ViewController>(1280, 720, project);
    // Checked before an id is taken, so a failed creation leaves nothing in the registry.
    if (!controller->engine() || !controller->view())
        throw StateError(QStringLiteral("The window could not be created: ") + controller->errorString());
    const qint64 id = registry().nextId++;
    // Parked before windowCreated runs, so that a plugin registration made from that callback
    // finds its id and arguments.
    registry().pendingIds[controller->engine()] = {id, arguments};
    ViewController *raw = controller.get();
    auto *window = new CreatedWindow(std::move(controller));
    registry().created[id] = window;
    QObject::connect(window, &QObject::destroyed, [id] { registry().created.erase(id); });
    if (registry().windowCreated)
        registry().windowCreated(raw);
    return id;
}

QList<qint64> MultiWindow::windowIds() const
{
    QList<qint64> ids;
    for (const auto &[id, engine] : registry().engines) {
        if (engine)
            ids.append(id);
    }
    return ids;
}

void MultiWindow::showWindow(qint64 windowId)
{
    // Painted once in its first frame.
    if (auto *window = createdWindow(windowId))
        ViewController::showWindow(window);
}

void MultiWindow::hideWindow(qint64 windowId)
{
    // Only windows made by createWindow() are found; for id 0 this does nothing.
    if (auto *window = createdWindow(windowId))
        window->hide();
}

void MultiWindow::closeWindow(qint64 windowId)
{
    if (auto *window = createdWindow(windowId))
        window->close();
}

void MultiWindow::setMethodHandler(Handler handler)
{
    if (!_engine)
        return;
    if (!handler) {
        _incoming.reset();
        return;
    }
    _incoming = std::make_unique<MethodChannel>(_engine->messenger(), messagesChannel);
    _incoming->setMethodCallHandler([handler = std::move(handler)](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        // Window 2 sending "x" arrives as [2, "x"], giving the handler 2 and "x"; a missing or
        // non-integer sender becomes -1.
        const QCborArray envelope = call.arguments.toArray();
        handler(envelope.at(0).toInteger(-1), MethodCall{call.method, envelope.at(1)}, std::move(result));
    });
}

QCoro::Task<QCborValue> MultiWindow::invokeMethod(qint64 windowId, QString method, QCborValue arguments)
{
    auto it = registry().engines.find(windowId);
    // Thrown inside a coroutine, so the caller meets the error when awaiting the task.
    if (it == registry().engines.end() || !it->second)
        throw NativeCallError(QStringLiteral("no-window"), QStringLiteral("No window with id %1.").arg(windowId));
    QCborArray envelope;
    envelope.append(_windowId);
    envelope.append(arguments);
    // Lives in the coroutine's frame, so it lasts until the reply has come.
    MethodChannel channel(it->second->messenger(), messagesChannel);
    co_return co_await channel.invoke(method, QCborValue(envelope));
}

void registerMultiWindowPlugin(PluginRegistrar *registrar)
{
    Engine *engine = registrar->engine();
    auto &pending = registry().pendingIds;
    qint64 id = 0;
    QString arguments;
    if (auto it = pending.find(engine); it != pending.end()) {
        std::tie(id, arguments) = it->second;
        // With no parked id, the engine gets 0 unless another live engine holds it. Ids share one
        // counter: after a main window 0 and a created window 1, a second host window gets 2.
        pending.erase(it);
    } else if (auto main = registry().engines.find(0); main != registry().engines.end() && main->second && main->second != engine) {
        id = registry().nextId++; // a second window of the host's own
    }
    registrar->publish(std::make_shared<MultiWindow>(engine, id, arguments));
}

void setWindowCreatedCallback(std::function<void(ViewController *)> callback)
{
    registry().windowCreated = std::move(callback);
}

void closeAllCreatedWindows()
{
    // Iterates over a copy, because deleting a window fires its destroyed handler, which erases
    // from the registry's own map.
    const auto created = registry().created;
    for (const auto &[id, window] : created)
        delete window.data();
    registry().created.clear();
    // Drops ids that were never claimed, so that a later engine at the same address cannot pick
    // one up.
    registry().pendingIds.clear();
}

} // namespace kestro

#pragma once

#include "engine/method_channel.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class Engine;
class ViewController;

// Secondary top-level windows in this process, each with its own engine running the application
// with the window's argument text, and method calls between the windows. The window that the host
// creates has id 0 and an empty argument text.
class MultiWindow {
public:
    static constexpr const char *serviceName = "kestro.multi_window";
    using Handler = std::function<void(qint64 fromWindowId, const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MultiWindow(Engine *engine, qint64 windowId, QString arguments);
    ~MultiWindow();
    MultiWindow(const MultiWindow &) = delete;
    MultiWindow &operator=(const MultiWindow &) = delete;

    qint64 currentWindowId() const { return _windowId; }
    const QString &currentArguments() const { return _arguments; }

    // Creates a hidden window whose engine runs the application with `arguments`; the plugins of
    // the window-created callback are registered before its application starts. Throws StateError
    // when the window cannot be created.
    qint64 createWindow(const QString &arguments);
    QList<qint64> windowIds() const;
    void showWindow(qint64 windowId);
    void hideWindow(qint64 windowId);
    // Closes a window created here (its application sees a close request it may intercept).
    void closeWindow(qint64 windowId);

    // Handles calls that other windows make to this one; without a handler they are not implemented.
    void setMethodHandler(Handler handler);
    // Calls a method of another window: its success value, or NativeCallError (also when no such
    // window exists) / NativeNotImplementedError.
    QCoro::Task<QCborValue> invokeMethod(qint64 windowId, QString method, QCborValue arguments = {});

private:
    QPointer<Engine> _engine;
    qint64 _windowId;
    QString _arguments;
    std::unique_ptr<MethodChannel> _incoming;
};

} // namespace kestro

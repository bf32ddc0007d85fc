#pragma once

#include "engine/engine.h"

#include <QString>

#include <memory>

namespace kestro {

// What a plugin gets when it is registered with an engine: the engine's messenger and view, and the
// means to publish the typed service through which the application uses the plugin.
class PluginRegistrar {
public:
    PluginRegistrar(Engine *engine, QString pluginName) : _engine(engine), _pluginName(std::move(pluginName)) {}

    const QString &pluginName() const { return _pluginName; }
    Engine *engine() const { return _engine; }
    BinaryMessenger *messenger() const { return _engine->messenger(); }
    ViewController *viewController() const { return _engine->viewController(); }
    // The engine view, and the top-level window that holds it (null while it has none).
    QWidget *view() const;
    QWidget *window() const;

    template <typename T>
    void publish(std::shared_ptr<T> service)
    {
        _engine->publishService(QString::fromLatin1(T::serviceName), std::move(service));
    }

private:
    Engine *_engine;
    QString _pluginName;
};

} // namespace kestro

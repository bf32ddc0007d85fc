// A small application module for the host's tests. Started by the real KestroPlayer, it writes what
// it sees of its window, plugins and channels as JSON to $KESTRO_TEST_REPORT and then closes the
// window through the host's channel. $KESTRO_TEST_SCENARIO picks what it does:
//   "report"     the main window's facts, then close
//   "secondary"  also opens a window with "floating-player:0" and adds that window's facts
//   "fail"       the entry reports a failure
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/screen_info/screen_info.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/window_manager/window_manager.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace kestro;

namespace {

QCborArray texts(const QStringList &list)
{
    QCborArray array;
    for (const QString &text : list)
        array.append(text);
    return array;
}

// Names the plugin services that this engine can hand out, in a fixed order, so two windows'
// reports can be compared. A null service is left out.
QCborArray services(Engine *engine)
{
    QStringList present;
    if (engine->service<MultiWindow>())
        present << QStringLiteral("multiWindow");
    if (engine->service<KeychainSecureKeyValueStore>())
        present << QStringLiteral("secureStorage");
    if (engine->service<ScreenInfo>())
        present << QStringLiteral("screenInfo");
    if (engine->service<UrlLauncher>())
        present << QStringLiteral("urlLauncher");
    if (engine->service<WindowManager>())
        present << QStringLiteral("windowManager");
    return texts(present);
}

// How a channel answers one call: "success:<value>", "error:<code>" or "notImplemented".
void probe(Engine *engine, const QString &channel, const QString &method, std::function<void(QString)> done)
{
    // The answer may come after this function has returned, so the channel lives on the heap and
    // the reply handler deletes it.
    auto *methodChannel = new MethodChannel(engine->messenger(), channel);
    methodChannel->invokeMethod(method, {}, [methodChannel, done](const MethodReply &reply) {
        delete methodChannel;
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            // A text reply such as abc gives success:abc; a value with no text form, such as a
            // map, leaves nothing after the colon.
            done(QStringLiteral("success:") + reply.value.toVariant().toString());
            return;
        case MethodReply::Kind::Error:
            done(QStringLiteral("error:") + reply.errorCode);
            return;
        case MethodReply::Kind::NotImplemented:
            break;
        }
        done(QStringLiteral("notImplemented"));
    });
}

void writeReport(const QCborMap &report)
{
    QFile file(qEnvironmentVariable("KESTRO_TEST_REPORT"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report.toJsonObject()).toJson());
}

void closeThroughHost(Engine *engine)
{
    // Only the request matters here: the reply is ignored except as the moment to free the
    // channel.
    auto *channel = new MethodChannel(engine->messenger(), QStringLiteral("kestro_player/window"));
    channel->invokeMethod(QStringLiteral("close"), {}, [channel](const MethodReply &) { delete channel; });
}

// Runs in the second window. It probes the window channel, then the colour channel from within the
// first answer, so both results are at hand when the facts are put together and sent to window 0,
// whose handler is set in kestro_app_main.
int runSecondary(Engine *engine, const QStringList &arguments)
{
    engine->setRootWidget(new QLabel(QStringLiteral("secondary")));
    // The engine may be gone by the time an answer arrives; the QPointer then reads null and the
    // chain stops.
    QPointer<Engine> alive(engine);
    probe(engine, QStringLiteral("kestro_player/window"), QStringLiteral("deviceModel"), [alive, arguments](QString window) {
        if (!alive)
            return;
        probe(alive, QStringLiteral("kestro_player/color"), QStringLiteral("pickColor"), [alive, arguments, window](QString color) {
            if (!alive)
                return;
            QCborMap facts;
            facts.insert(QStringLiteral("arguments"), texts(arguments));
            facts.insert(QStringLiteral("plugins"), texts(alive->pluginNames()));
            facts.insert(QStringLiteral("services"), services(alive));
            facts.insert(QStringLiteral("windowChannel"), window);
            facts.insert(QStringLiteral("colorChannel"), color);
            auto task = alive->service<MultiWindow>()->invokeMethod(0, QStringLiteral("secondaryReport"), facts);
            Q_UNUSED(task);
        });
    });
    return 0;
}

// Collects what can be read at once from the window and engine, then finishes in the reply to the
// deviceModel probe, which is the last fact to arrive.
void reportMainWindow(Engine *engine, const QStringList &arguments, const QCborMap &secondary)
{
    QWidget *window = engine->viewController()->view()->window();
    QCborMap report;
    report.insert(QStringLiteral("arguments"), texts(arguments));
    report.insert(QStringLiteral("title"), window->windowTitle());
    report.insert(QStringLiteral("maximized"), window->isMaximized());
    // For a maximized window this is the frame it would return to, where geometry() would give the
    // maximized size.
    const QRect normal = window->normalGeometry();
    report.insert(QStringLiteral("normalGeometry"), QCborArray{normal.x(), normal.y(), normal.width(), normal.height()});
    report.insert(QStringLiteral("plugins"), texts(engine->pluginNames()));
    report.insert(QStringLiteral("services"), services(engine));
    if (!secondary.isEmpty())
        report.insert(QStringLiteral("secondary"), secondary);
    probe(engine, QStringLiteral("kestro_player/window"), QStringLiteral("deviceModel"), [engine, report](QString model) mutable {
        report.insert(QStringLiteral("deviceModel"), model);
        writeReport(report);
        // Comes after the write, since closing the window may end the program.
        closeThroughHost(engine);
    });
}

} // namespace

// C linkage keeps the name unmangled and the visibility attribute exports it, so it can be looked
// up in the loaded library. Returns 2 for the scenario that fails and 0 otherwise; the main
// window's report is made later, from the event loop.
extern "C" __attribute__((visibility("default"))) int kestro_app_main(Engine *engine, int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    // The second window comes through this entry too, told apart by its first argument. It is
    // sorted out before the scenario is read, so it never gets to createWindow below.
    if (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("floating-player:")))
        return runSecondary(engine, arguments);

    const QString scenario = qEnvironmentVariable("KESTRO_TEST_SCENARIO");
    if (scenario == QLatin1String("fail"))
        return 2;
    engine->setRootWidget(new QLabel(QStringLiteral("main")));

    // Shared by the message handler that fills it and the timer that reads it, both of which run
    // after this function has returned.
    auto secondary = std::make_shared<QCborMap>();
    if (scenario == QLatin1String("secondary")) {
        auto multiWindow = engine->service<MultiWindow>();
        // Set before the window is created, so its report cannot arrive without a handler.
        multiWindow->setMethodHandler([secondary](qint64, const MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method == QLatin1String("secondaryReport"))
                *secondary = call.arguments.toMap();
            result->success();
        });
        multiWindow->createWindow(QStringLiteral("floating-player:0"));
    }

    // Wait until the host has shown the window (and, when asked for, the other window has reported).
    auto *poll = new QTimer(engine);
    QObject::connect(poll, &QTimer::timeout, engine, [engine, poll, arguments, scenario, secondary] {
        QWidget *window = engine->viewController()->view()->window();
        if (!window->isVisible() || (scenario == QLatin1String("secondary") && secondary->isEmpty()))
            return;
        // Stopped first: the report finishes in a later reply, and another tick would start a
        // second report and close.
        poll->stop();
        reportMainWindow(engine, arguments, *secondary);
    });
    poll->start(10);
    return 0;
}

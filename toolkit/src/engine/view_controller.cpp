#include "engine/view_controller.h"

#include "engine/event_turn.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace kestro {

// The engine's surface: fills its parent, shows the root widget, and reports presented frames.
class EngineView : public QWidget {
public:
    explicit EngineView(ViewController *controller) : _controller(controller)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    void setRoot(QWidget *root)
    {
        if (!root)
            return;
        root->setParent(this);
        layout()->addWidget(root);
        root->show();
        setFocusProxy(root);
    }

    void detach() { _controller = nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
        painter.end();
        if (_controller) {
            // Children paint after this widget; the callbacks wait until the whole frame is out.
            QPointer<ViewController> controller(_controller);
            QMetaObject::invokeMethod(
                this,
                [controller] {
                    if (controller)
                        controller->framePresented();
                },
                Qt::QueuedConnection);
        }
    }

private:
    ViewController *_controller;
};

ViewController::ViewController(int width, int height, EngineProject project, QObject *parent)
    : QObject(parent), _engine(std::make_unique<Engine>(std::move(project)))
{
    if (!_engine->load()) {
        _error = _engine->errorString();
        _engine.reset();
        return;
    }
    _engine->setViewController(this);
    _view = new EngineView(this);
    _view->resize(width, height);
    connect(_engine.get(), &Engine::rootWidgetChanged, _view.data(), [this](QWidget *root) {
        if (_view)
            _view->setRoot(root);
    });
    QPointer<Engine> engine(_engine.get());
    QMetaObject::invokeMethod(
        this,
        [this, engine] {
            if (engine)
                engine->runEntry();
            _entryRun = true;
            // The frame asked for meanwhile comes in a turn of its own: building the application and
            // drawing its first frame are two pieces of work, not one long stall.
            if (std::exchange(_hiddenFramePending, false))
                runInOwnTurn(this, [this] { drawHiddenFrame(); });
        },
        Qt::QueuedConnection);
}

ViewController::~ViewController()
{
    if (_view)
        _view->detach();
    // The engine goes first (its root widget lives inside the view), then the view unless the
    // window that holds it has already taken it down.
    _engine.reset();
    delete _view.data();
}

QWidget *ViewController::view() const
{
    return _view.data();
}

void ViewController::onNextFrame(std::function<void()> callback)
{
    if (callback)
        _nextFrame.push_back(std::move(callback));
}

void ViewController::forceRedraw()
{
    if (!_view)
        return;
    if (_view->isVisible()) {
        _view->update();
        return;
    }
    if (!_entryRun) {
        _hiddenFramePending = true;
        return;
    }
    runInOwnTurn(this, [this] { drawHiddenFrame(); });
}

void ViewController::drawHiddenFrame()
{
    if (!_view || _view->isVisible())
        return;
    // One pixel is enough to make a frame: the view paints (and says so) without the whole window
    // being drawn twice, once here and once more when it shows.
    QImage frame(1, 1, QImage::Format_ARGB32_Premultiplied);
    _view->render(&frame, QPoint(), QRegion(0, 0, 1, 1));
}

void ViewController::showWindow(QWidget *window, void (QWidget::*show)())
{
    if (!window)
        return;
    (window->*show)();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

bool ViewController::handleTopLevelMessage(TopLevelMessage message)
{
    return _engine && _engine->offerTopLevelMessage(message);
}

void ViewController::framePresented()
{
    auto callbacks = std::move(_nextFrame);
    _nextFrame.clear();
    for (auto &callback : callbacks)
        callback();
}

} // namespace kestro

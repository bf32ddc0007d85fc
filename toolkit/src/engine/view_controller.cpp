#include "engine/view_controller.h"

#include <QImage>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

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
        [engine] {
            if (engine)
                engine->runEntry();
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
    QPointer<EngineView> view(_view);
    QMetaObject::invokeMethod(
        this,
        [view] {
            if (!view || view->isVisible())
                return;
            QImage frame(view->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            view->render(&frame);
        },
        Qt::QueuedConnection);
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

#include "services/ui_log.h"

#include "buttons/app_icon_button.h"
#include "navigation/navigator.h"
#include "navigation/route.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kestro {

namespace {

// The widget's name; an unnamed one (the editor inside a field, say) is named after its nearest named
// ancestor: "source-url-field/QTextEdit". The face that takes an icon button's focus is named after the
// button when the button has a name ("playlist-edit-button/icon-button"): every icon button's face has
// the same name, and the button's tells which action has the focus.
QString widgetName(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("none");
    if (!widget->objectName().isEmpty()) {
        const auto *button = qobject_cast<const AppIconButton *>(widget->parentWidget());
        if (button && button->focusProxy() == widget && !button->objectName().isEmpty())
            return button->objectName() + QLatin1Char('/') + widget->objectName();
        return widget->objectName();
    }
    const QString kind = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (!up->objectName().isEmpty())
            return up->objectName() + QLatin1Char('/') + kind;
    return kind;
}

// The layout direction of the window, logged when it is first known and on every change.
class DirectionWatcher : public QObject {
public:
    explicit DirectionWatcher(QWidget *root) : QObject(root), _root(root)
    {
        root->installEventFilter(this);
        log();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _root && event->type() == QEvent::LayoutDirectionChange)
            log();
        return false;
    }

private:
    void log()
    {
        if (!_root)
            return;
        const Qt::LayoutDirection direction = _root->layoutDirection();
        if (_logged && direction == _direction)
            return;
        _logged = true;
        _direction = direction;
        qCInfo(uiLog, "layout direction: %s", direction == Qt::RightToLeft ? "right-to-left" : "left-to-right");
    }

    QPointer<QWidget> _root;
    Qt::LayoutDirection _direction = Qt::LeftToRight;
    bool _logged = false;
};

class RouteLog : public QObject, public NavigatorObserver {
public:
    RouteLog(Navigator *navigator) : QObject(navigator) { navigator->addObserver(this); }

    void didChangeTop(Route &top, Route *) override
    {
        const QString name = top.name().isEmpty() ? widgetName(top.content()) : top.name();
        qCInfo(uiLog, "route: %s", qPrintable(name));
    }
};

} // namespace

void installUiLog(QWidget *root, Navigator *router)
{
    if (!uiLog().isInfoEnabled() || !root)
        return;
    QPointer<QWidget> window(root);
    QObject::connect(qApp, &QApplication::focusChanged, root, [window](QWidget *, QWidget *now) {
        if (!window || !now || now->window() != window->window())
            return;
        const QPoint at = now->mapTo(now->window(), QPoint(0, 0));
        qCInfo(uiLog, "focus: %s at %d,%d %dx%d", qPrintable(widgetName(now)), at.x(), at.y(), now->width(),
               now->height());
    });
    new DirectionWatcher(root);
    if (router)
        new RouteLog(router);
}

} // namespace kestro

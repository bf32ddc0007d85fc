#include "focus/input_modality.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestro {

InputModalityTracker &InputModalityTracker::instance()
{
    // Parented to the application so that it goes with it; created on first use.
    static InputModalityTracker *tracker = new InputModalityTracker();
    return *tracker;
}

InputModalityTracker::InputModalityTracker() : QObject(QCoreApplication::instance())
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void InputModalityTracker::setModality(InputModality modality)
{
    if (modality == _modality)
        return;
    _modality = modality;
    emit modalityChanged(modality);
}

bool InputModalityTracker::eventFilter(QObject *watched, QEvent *event)
{
    // An application-wide filter sees each event once per receiver as it propagates to parents, so only
    // the type matters here; the value is set before the event reaches any view.
    switch (event->type()) {
    case QEvent::KeyPress:
        setModality(InputModality::Keyboard);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setModality(InputModality::Pointer);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro

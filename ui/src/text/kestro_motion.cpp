/*
 * Combines the application state, an optional override and the reduced-motion switch into one
 * process-wide object, whose changed() tells views to ask again.
 */
#include "text/kestro_motion.h"

#include <QGuiApplication>

namespace kestro {

KestroMotion &KestroMotion::instance()
{
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed.
    static KestroMotion *motion = new KestroMotion;
    return *motion;
}

KestroMotion::KestroMotion()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &KestroMotion::changed);
}

bool KestroMotion::applicationResumed() const
{
    if (_resumedOverride)
        return *_resumedOverride;
    // Without a GUI application there is no state to read.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void KestroMotion::setAnimationsDisabled(bool disabled)
{
    if (disabled == _animationsDisabled)
        return;
    _animationsDisabled = disabled;
    emit changed();
}

void KestroMotion::setResumedOverride(std::optional<bool> resumed)
{
    _resumedOverride = resumed;
    emit changed();
}

} // namespace kestro

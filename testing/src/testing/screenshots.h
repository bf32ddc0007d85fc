#pragma once

#include "testing/await.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kestro::testing {

// Waits until the widget's picture has stopped changing, the same in two grabs a 60 Hz frame apart
// (what an animation, a fade or a late layout changes has changed by then) with `settled` holding too
// (no image on its way, say), and gives that picture. The limit only bounds a widget that never
// settles (a playing video): then the last picture.
template <typename Settled>
QImage steadyPicture(QWidget *widget, Settled settled, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer clock;
    clock.start();
    QImage last = widget->grab().toImage();
    for (;;) {
        letTurnsPass(2, std::chrono::milliseconds(16));
        QImage next = widget->grab().toImage();
        if (next == last && settled())
            return next;
        if (clock.elapsed() > limit.count()) {
            qWarning("the picture of %s still changes after %lld ms", widget->metaObject()->className(), qint64(limit.count()));
            return next;
        }
        last = std::move(next);
    }
}

inline QImage steadyPicture(QWidget *widget)
{
    return steadyPicture(widget, [] { return true; });
}

// Saves the picture as "<name>.png" into the folder named by KESTRO_TEST_SCREENSHOTS, for a reviewer to
// look at; nothing when it is unset.
inline void saveScreenshot(const QImage &picture, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The same with the widget's picture.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("KESTRO_TEST_SCREENSHOTS"))
        return;
    saveScreenshot(widget->grab().toImage(), name);
}

} // namespace kestro::testing

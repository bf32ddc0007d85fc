#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kestro::testing {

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

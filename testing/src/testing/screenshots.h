#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace kestro::testing {

// Saves widget's picture as "<name>.png" into the folder named by KESTRO_TEST_SCREENSHOTS; nothing
// when it is unset.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace kestro::testing

#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestro::testing {

// Shows a top-level window and waits until it is the active one (so that it takes keyboard focus).
inline void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

inline QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
}

// Saves a picture of widget into the folder named by KESTRO_TEST_SCREENSHOTS (nothing when unset).
inline void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace kestro::testing

/*
 * Exercises QtHostPlatform and the windows it creates against real Qt widgets. The tests drive a
 * window through its host interface, then look up the resulting QWidget or QColorDialog among the
 * application's top-level widgets and check its state directly. Close requests and colour choices
 * are answered through a delegate or callback, so those tests run the event loop with waitUntil
 * before they check the outcome. The lookups go by title or visibility, so a window left over from
 * one test could be mistaken for that of the next.
 */
#include "platform/qt/qt_host_platform.h"

#include "testing/await.h"
#include "testing/temp_dir.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kestro::host;
using kestro::testing::TempDir;
using kestro::testing::waitUntil;

namespace {

// Counts the calls it gets; consumeClose is the answer to the next close request, where true keeps
// the window open and false lets it be destroyed.
struct RecordingDelegate : HostWindowDelegate {
    bool consumeClose = false;
    int closeRequests = 0;
    int destroyed = 0;
    bool closeRequested() override
    {
        ++closeRequests;
        return consumeClose;
    }
    void fontsChanged() override {}
    void beforeDestroy() override { ++destroyed; }
};

QWidget *mainWidget()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QLatin1String("KestroPlayer") && !widget->inherits("QDialog"))
            return widget;
    }
    return nullptr;
}

QColorDialog *openColorDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // An answered dialog can linger hidden until it is deleted, so only a visible one counts
        // as open.
        if (auto *dialog = qobject_cast<QColorDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(QtHostPlatform, DeviceFactsComeFromDmiAndTheMachineId)
{
    TempDir dir;
    QtHostPlatform::DeviceSources sources;
    // The file ends in a newline and the expected name below does not: the platform has to trim
    // it.
    sources.productNamePath = dir.write(QStringLiteral("product_name"), "ThinkPad X1 Carbon Gen 9\n");
    sources.machineId = [] { return QByteArray("0123456789abcdef0123456789abcdef"); };
    QtHostPlatform platform(sources);
    EXPECT_EQ(platform.productName(), std::optional<std::u16string>(u"ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(platform.machineIdentity(), std::optional<std::u16string>(u"0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(platform.fallbackDeviceModel(), "Linux PC");

    QtHostPlatform::DeviceSources missing;
    missing.productNamePath = dir.file(QStringLiteral("absent"));
    // An empty id has to come out as no value at all, not as an empty string.
    missing.machineId = [] { return QByteArray(); };
    QtHostPlatform bare(missing);
    EXPECT_FALSE(bare.productName().has_value());
    EXPECT_FALSE(bare.machineIdentity().has_value());
}

TEST(QtHostPlatform, StartsANewProcessOrSaysItCouldNot)
{
    QtHostPlatform platform;
    ASSERT_TRUE(platform.executablePath().has_value());
    EXPECT_FALSE(platform.executablePath()->empty());
    EXPECT_TRUE(platform.startProcess(u"/bin/true"));
    TempDir dir;
    EXPECT_FALSE(platform.startProcess(dir.file(QStringLiteral("no-such-program")).toStdU16String()));
}

TEST(QtHostPlatform, FullscreenLeavesTheWindowAsItWas)
{
    QtHostPlatform platform;
    auto window = platform.createWindow();
    ASSERT_TRUE(window->create("KestroPlayer", {10, 10}, {640, 400}));
    QWidget *widget = mainWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->isVisible()); // created hidden
    EXPECT_EQ(widget->geometry(), QRect(10, 10, 640, 400));

    window->showMaximized();
    // saveFrame has to come before coverMonitor, since it is the maximized state that restoreFrame
    // must bring back.
    window->saveFrame();
    window->coverMonitor();
    EXPECT_TRUE(widget->isFullScreen());
    window->restoreFrame();
    EXPECT_FALSE(widget->isFullScreen());
    EXPECT_TRUE(widget->isMaximized());

    // The second round starts from a normal window, so a maximized state kept from the first save
    // would show.
    widget->showNormal();
    widget->setGeometry(20, 30, 500, 300);
    window->saveFrame();
    window->coverMonitor();
    window->restoreFrame();
    EXPECT_FALSE(widget->isMaximized());
    EXPECT_EQ(widget->geometry(), QRect(20, 30, 500, 300));
}

TEST(QtHostPlatform, CloseRequestsGoToTheDelegateWhichMayKeepTheWindow)
{
    QtHostPlatform platform;
    RecordingDelegate delegate;
    auto window = platform.createWindow();
    window->setDelegate(&delegate);
    ASSERT_TRUE(window->create("KestroPlayer", {10, 10}, {640, 400}));
    window->showMaximized();

    delegate.consumeClose = true;
    window->postClose();
    ASSERT_TRUE(waitUntil([&] { return delegate.closeRequests == 1; }));
    // One more pass over the events gives a wrongly accepted close the chance to take the window
    // down before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->hasHandle());
    EXPECT_EQ(delegate.destroyed, 0);

    delegate.consumeClose = false;
    window->postClose();
    ASSERT_TRUE(waitUntil([&] { return !window->hasHandle(); }));
    // The count runs over both closes: one kept, one let through.
    EXPECT_EQ(delegate.closeRequests, 2);
    EXPECT_EQ(delegate.destroyed, 1);
    window->setDelegate(nullptr);
}

TEST(QtHostPlatform, TheColourDialogStartsOnTheColourAndKeepsCustomColoursForTheProcess)
{
    QtHostPlatform platform;
    auto window = platform.createWindow();
    ASSERT_TRUE(window->create("KestroPlayer", {10, 10}, {640, 400}));
    window->showMaximized();

    // Whatever an earlier run left behind is not offered: the process starts with black.
    QColorDialog::setCustomColor(3, QColor(Qt::yellow));
    CustomColors custom{};
    // The outer optional is empty until the callback runs; the inner one is empty when the dialog
    // was cancelled.
    std::optional<std::optional<std::uint32_t>> result;
    // Colours are packed as 0x00BBGGRR, so 0x000000FF is pure red, QColor(255, 0, 0).
    window->pickColor(0x000000FF, &custom, [&](std::optional<std::uint32_t> chosen) { result = chosen; });
    ASSERT_TRUE(result == std::nullopt); // non-blocking: the reply waits for the dialog
    QColorDialog *dialog = openColorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QColorDialog::customColor(3), QColor(Qt::black));
    QColorDialog::setCustomColor(0, QColor(0, 128, 255)); // the user adds a custom colour
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<std::uint32_t>(0x000000FF));
    // Red 0, green 128 (0x80) and blue 255 (0xFF) pack to 0x00FF8000; the custom colour has been
    // copied back into the caller's array.
    EXPECT_EQ(custom[0], 0x00FF8000u);

    // Emptied so that the wait below cannot be satisfied by the first reply.
    result.reset();
    window->pickColor(0x0000FF00, &custom, [&](std::optional<std::uint32_t> chosen) { result = chosen; });
    dialog = openColorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor(0, 255, 0));
    EXPECT_EQ(QColorDialog::customColor(0), QColor(0, 128, 255));
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}

TEST(QtHostPlatform, CustomColoursAreNeverWrittenToDisk)
{
    // A configuration folder of this test alone, so that only this process could write there.
    TempDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QtHostPlatform platform;
    auto window = platform.createWindow();
    ASSERT_TRUE(window->create("KestroPlayer", {10, 10}, {640, 400}));
    window->showMaximized();

    CustomColors custom{};
    for (int round = 0; round < 2; ++round) {
        bool done = false;
        window->pickColor(0x00336699, &custom, [&](std::optional<std::uint32_t>) { done = true; });
        QColorDialog *dialog = openColorDialog();
        ASSERT_NE(dialog, nullptr);
        QColorDialog::setCustomColor(round, QColor(10, 20, 30 + round)); // the user adds a custom colour
        dialog->accept();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // The second round sets slot 1 to (10, 20, 31), which is 0x0A, 0x14 and 0x1F, packed with blue
    // highest.
    EXPECT_EQ(custom[1], 0x001F140Au);
    // Dialogs and the window are gone, as at the end of a run.
    window.reset();
    // processEvents does not by itself carry out deleteLater outside a running loop, so the
    // deferred deletions are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openColorDialog(), nullptr);
    // QtProject is the settings file where QColorDialog itself would store custom colours.
    const QString qtSettings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    EXPECT_FALSE(QFile::exists(qtSettings)) << qtSettings.toStdString();
    EXPECT_TRUE(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

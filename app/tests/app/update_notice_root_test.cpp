// The update notice in the root view: the record that the service stand-in's device status announces
// opens the update dialog over the routed pages, once per version and run.
#include "root_view_fixture.h"

#include "navigation/navigator.h"
#include "testing/screenshots.h"
#include "text/kestro_label.h"
#include "update/kestro_update_notice.h"

#include <QJsonObject>
#include <QTest>

using namespace kestro;
using namespace kestro::testing;

namespace {

class RootUpdateNotice : public RootViewTest {
protected:
    static QJsonObject release(const QString &version)
    {
        return {{QStringLiteral("state"), QStringLiteral("outdated")},
                {QStringLiteral("latest_version"), version},
                {QStringLiteral("download_url"), QStringLiteral("https://downloads.example.com/kestro")}};
    }
    KestroUpdateDialog *dialog() const
    {
        Route *top = app->navigator()->top();
        return top && top->isModal() ? qobject_cast<KestroUpdateDialog *>(top->content()) : nullptr;
    }
    void syncAgain()
    {
        await(app->container().notifier(cloudAccountSyncProvider)->refresh());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(RootUpdateNotice, TheServicesRecordOpensTheDialogOncePerVersion)
{
    service.setRelease(release(QStringLiteral("2.0.0")));
    openApp();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->update().latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(dialog()->update().downloadUrl, QUrl(QStringLiteral("https://downloads.example.com/kestro")));
    EXPECT_EQ(dialog()->findChild<KestroLabel *>(QStringLiteral("update-title"))->text(), QStringLiteral("Update available"));
    saveScreenshot(app, QStringLiteral("update-dialog-en-1280x800"));
    dialog()->laterButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));

    // The next sync publishes the same version: not offered again in this run; a newer one is.
    syncAgain();
    EXPECT_EQ(dialog(), nullptr);
    service.setRelease(release(QStringLiteral("2.1.0")));
    syncAgain();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->update().latestVersion, QStringLiteral("2.1.0"));

    // Withdrawn by the service: the dialog goes.
    service.setRelease(std::nullopt);
    syncAgain();
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
}

TEST_F(RootUpdateNotice, ArabicDialogScreenshot)
{
    if (qEnvironmentVariableIsEmpty("KESTRO_TEST_SCREENSHOTS"))
        GTEST_SKIP() << "KESTRO_TEST_SCREENSHOTS is not set";
    service.setRelease(release(QStringLiteral("2.0.0")));
    openApp({480, 800});
    app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(QStringLiteral("ar")));
    // The dialog takes the language it opens in: wait for it, close it and let a newer version open in Arabic.
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->laterButton()->press();
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    service.setRelease(release(QStringLiteral("2.0.1")));
    syncAgain();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->laterButton()->label(), QStringLiteral("لاحقاً"));
    saveScreenshot(app, QStringLiteral("update-dialog-ar-480x800"));
}

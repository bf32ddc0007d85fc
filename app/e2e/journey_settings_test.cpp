// Journey: Settings. Arabic turns the whole window right to left, the display size changes, and a
// parental PIN set here locks the next start: a wrong PIN is refused, the right one opens the shell.
#include "e2e_app.h"
#include "journey_steps.h"
#include "e2e_provider.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;

namespace {

class E2eSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        app.seedM3uPlaylist(QStringLiteral("e2e-settings"), provider.playlistUrl());
    }

    // Opens a settings card and waits for its dialog.
    void openCard(const QString &card, const QString &dialog)
    {
        ASSERT_TRUE(app.focusTo(card));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("route: ") + dialog));
    }

    E2eM3uProvider provider{{{QStringLiteral("news.one"), QStringLiteral("News One"), QStringLiteral("News")}}};
    E2eApp app;
};

} // namespace

TEST_F(E2eSettings, ArabicDisplaySizeAndAPinThatLocksTheNextStart)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-settings")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: settings")));
    app.screenshot(QStringLiteral("journey6-1-settings"));

    // Display size: 110 %.
    openCard(QStringLiteral("settings-display-size"), QStringLiteral("display-size-dialog"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("display-size-110")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("display scale: 1.1")));
    app.screenshot(QStringLiteral("journey6-2-display-size-110"));

    // Arabic: the whole window turns right to left.
    openCard(QStringLiteral("settings-language"), QStringLiteral("language-dialog"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("language-ar")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("language: ar"), QStringLiteral("layout direction: right-to-left")}));
    app.screenshot(QStringLiteral("journey6-3-settings-arabic"));

    // A parental PIN, typed twice.
    openCard(QStringLiteral("settings-parental-control"), QStringLiteral("parental-pin-dialog"));
    // The new PIN's field, then the confirmation's (both editors are named "pin-input").
    ASSERT_TRUE(app.focusTo(QStringLiteral("pin-input")));
    app.type(QStringLiteral("1357"));
    app.key(QStringLiteral("Tab"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: pin-input")));
    app.type(QStringLiteral("1357"));
    app.screenshot(QStringLiteral("journey6-4-pin-dialog-arabic"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("parental-pin-primary")));
    app.key(QStringLiteral("Return"));
    // Closed the moment the dialog has gone: the PIN was stored when it was confirmed.
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: /")));
    ASSERT_TRUE(app.quit());
    EXPECT_TRUE(app.seen(QStringLiteral("parental pin: saved")));

    // What is stored: the size, the language and the PIN as a salted hash, never the PIN itself.
    EXPECT_EQ(app.storedSetting(QStringLiteral("ui.display_scale")).value_or(QString()).toDouble(), 1.1);
    EXPECT_EQ(app.storedSetting(QStringLiteral("preferred_language_code")), QStringLiteral("ar"));
    const QList<QStringList> pinRows =
        app.storeRows(QStringLiteral("SELECT key, value FROM app_settings WHERE key LIKE '%pin%'"));
    EXPECT_FALSE(pinRows.isEmpty()) << [&] {
        QStringList all;
        for (const QStringList &row : app.storeRows(QStringLiteral("SELECT key, value FROM app_settings")))
            all.append(row.join(QLatin1Char('=')));
        return all.join(QLatin1Char('\n')).toStdString();
    }();
    for (const QStringList &row : pinRows)
        EXPECT_FALSE(row.value(1).contains(QStringLiteral("1357"))) << row.join(QLatin1Char('=')).toStdString();
    for (const QString &name : QDir(app.documentsFolder()).entryList(QDir::Files)) {
        QFile file(QDir(app.documentsFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("1357")) << name.toStdString();
    }

    // The next start asks for the PIN, in Arabic, right to left.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("layout direction: right-to-left"), QStringLiteral("entry page: pin-unlock")}));
    ASSERT_TRUE(app.waitUntilTakingInput());
    EXPECT_FALSE(app.seen(QStringLiteral("entry page: shell")));
    // The PIN is typed at once: the field has the focus when the window has.
    app.activate();
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: ")));
    EXPECT_EQ(app.linesWith(QStringLiteral("focus: ")).last().section(QStringLiteral("focus: "), 1).section(QStringLiteral(" at "), 0, 0),
              QStringLiteral("parental-pin-field"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("parental-pin-field")));
    app.type(QStringLiteral("2468"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("pin: refused")));
    app.screenshot(QStringLiteral("journey6-5-wrong-pin-arabic"));
    EXPECT_FALSE(app.seen(QStringLiteral("entry page: shell")));
    app.key(QStringLiteral("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
    app.type(QStringLiteral("1357"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("pin: accepted"), QStringLiteral("entry page: shell")}));
    app.screenshot(QStringLiteral("journey6-6-shell-arabic"));
    EXPECT_TRUE(quitOrShowStacks(app));
}

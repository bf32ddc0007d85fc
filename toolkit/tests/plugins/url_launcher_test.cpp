/*
 * Feeds a table of addresses to UrlLauncher while a UrlCatcher acts as the desktop's handler for
 * four schemes, and compares both the returned flag and the number of addresses that reached the
 * catcher.
 */
#include "plugins/url_launcher/url_launcher.h"

#include "url_catcher.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

using namespace kestro;

TEST(UrlLauncher, OnlyWebAddressesWithAHostAreOpened)
{
    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://www.example.com/trailer?v=1", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/file", false},
        {"https://", false},
        {"kestro://open", false},
        {"", false},
    };
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // Schemes that must be refused are caught too: one let through by mistake is counted here
    // instead of starting a real program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &catcher, "open");
    UrlLauncher launcher;
    for (const auto &c : cases) {
        catcher.opened.clear();
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(launcher.launch(url), c.opens) << c.url;
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0) << c.url;
    }
    // URL handlers are global to the process, so they are removed while the local catcher still
    // exists.
    for (const char *scheme : {"http", "https", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

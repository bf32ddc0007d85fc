/*
 * Puts generated media items in front of the library screens, so that a test can check lists,
 * details pages and trailer launches without a real provider. Items are built in memory, written
 * to the store's media cache under a playlist profile, and then shown by a shell window built over
 * the same container. Posters are drawn on demand by the loopback server. A test normally calls
 * addLibrary with the output of movies, then showShell, and only then asks for the library or
 * details screen, because those lookups go through pointers that showShell sets.
 */
#pragma once

// The real shell (with the real Movies and Series tabs) in a themed window over the real container and
// store, a navigator with the player route, and a loopback server for the playlist and the artwork.
#include "../../app/app_container_fixture.h"
#include "../../app/shell_window_fixture.h"

#include "app/shell/app_shell.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_navigation_shell.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/media_details_screen.h"
#include "features/library/presentation/media_library_screen.h"
#include "features/player/presentation/player_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro::testing {

class LibraryTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again here before its members are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The playlist has a header and no entries; the titles a test sees come from the cache
        // that addLibrary fills.
        server.route("GET", "/playlist.m3u", ScriptedResponse::text("#EXTM3U\n", 200, "audio/x-mpegurl"));
        server.routePrefix("GET", "/poster/", [](const RecordedRequest &request) {
            // A poster per title: a colour from its path and a large number on it.
            const uint hash = qHash(request.path);
            QImage image(220, 330, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(hash % 360), 120, 150));
            {
                // The inner scope ends the painter before the image is encoded.
                QPainter painter(&image);
                painter.setPen(QColor(255, 255, 255, 200));
                QFont font;
                font.setPixelSize(72);
                font.setBold(true);
                painter.setFont(font);
                painter.drawText(image.rect(), Qt::AlignCenter, QString::number(hash % 100));
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return ScriptedResponse::text(bytes, 200, "image/png");
        });
        routes->openMediaDetails = openMediaDetailsPage;
        // The launcher is static and captures this fixture, so TearDown has to replace it.
        // Returning true reports a launch while only the URL is recorded.
        MediaDetailsScreen::setTrailerLauncher([this](const QUrl &url) {
            launchedTrailers.append(url.toString());
            return true;
        });
    }
    void TearDown() override
    {
        MediaDetailsScreen::setTrailerLauncher({});
        // Pages close while their navigator still exists, then the window goes, and the container
        // it was built over is torn down last.
        closePages();
        window.reset();
        AppContainerTest::TearDown();
    }

    // Output depends only on the arguments. With 4 categories, item 9 is "River 9", id "m9",
    // "Category 01", year 1999, rating 5.9. `categories` must be above zero, and a non-empty
    // `poster` needs a %1 for the index.
    static QList<MediaItem> movies(int count, int categories, const QString &poster = {},
                                   MediaItemType type = MediaItemType::movie)
    {
        static const char *const words[] = {"Night", "River", "Empire", "Signal", "Harbor", "Winter", "Echo", "Orbit"};
        QList<MediaItem> items;
        for (int i = 0; i < count; ++i) {
            MediaItem item;
            // The prefix keeps movie and series ids apart, although their sourceId values
            // coincide.
            item.id = QStringLiteral("%1%2").arg(type == MediaItemType::series ? u"s" : u"m").arg(i);
            item.sourceId = QString::number(i);
            item.type = type;
            item.title = QStringLiteral("%1 %2").arg(QLatin1String(words[i % 8])).arg(i);
            item.category = QStringLiteral("Category %1").arg(i % categories, 2, 10, QLatin1Char('0'));
            item.year = QString::number(1990 + i % 30);
            item.rating = QString::number(5 + (i % 50) / 10.0, 'f', 1);
            item.playbackUrl = QStringLiteral("http://127.0.0.1:9/movie/%1.mp4").arg(i);
            item.plot = QStringLiteral("When the lights of the %1 go out, a small crew has one night to bring them back "
                                       "before the %2 closes for the winter.")
                            .arg(QString::fromLatin1(words[(i + 3) % 8]).toLower(), QString::fromLatin1(words[(i + 5) % 8]).toLower());
            if (!poster.isEmpty())
                item.posterUrl = poster.arg(i);
            items.append(item);
        }
        return items;
    }

    // Saves and selects a playlist whose movies (or series) are `items`.
    void addLibrary(const QList<MediaItem> &items, MediaItemType type = MediaItemType::movie)
    {
        SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
        saveProfile(profile);
        // The write is awaited before the profile is selected, so the items are in the store by
        // then.
        await(store()->saveCachedMedia(profile.id, type, items));
        select(profile.id);
    }

    // The shell on the navigator's first route, as the root view lays it out, showing `tab`.
    AppShell *showShell(QSize size = {1280, 800}, AppLanguage language = AppLanguage::en, int tab = ShellTab::movies)
    {
        // Runs first because it needs the previous navigator; on the first call that is still
        // null.
        closePages();
        ShellWindow shown = showShellWindow(*container, size, language, tab);
        // A window from an earlier call is destroyed here, so screen pointers taken from it must
        // not be used afterwards.
        window = std::move(shown.window);
        navigator = shown.navigator;
        shell = shown.shell;
        return shell;
    }
    void closePages() { closePagesAboveShell(navigator); }
    MediaLibraryScreen *library(int tab = ShellTab::movies)
    {
        // Needs a prior showShell; gives null if the tab's page is of another type.
        return qobject_cast<MediaLibraryScreen *>(shell->page(tab));
    }
    MediaDetailsScreen *details() const
    {
        // Null when there is no navigator, no route, or something other than a details screen on
        // top.
        Route *top = navigator ? navigator->top() : nullptr;
        return top ? qobject_cast<MediaDetailsScreen *>(top->content()) : nullptr;
    }

    LoopbackServer server;
    std::unique_ptr<QWidget> window;
    // Not owned here; this and `shell` are replaced on each showShell.
    Navigator *navigator = nullptr;
    AppShell *shell = nullptr;
    QStringList launchedTrailers;
};

} // namespace kestro::testing

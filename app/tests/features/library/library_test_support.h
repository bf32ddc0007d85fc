#pragma once

// Small pieces the library view tests share: catalog items, PNG bodies and a themed window with a
// navigator.
#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "features/library/domain/media_item.h"
#include "features/library/presentation/media_cover_panel.h"
#include "features/navigation/application/page_routes.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/media_details_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "testing/loopback_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestro::testing {

inline MediaItem libraryItem(const QString &id, const QString &title, MediaItemType type = MediaItemType::movie,
                             std::optional<QString> year = QStringLiteral("2014"),
                             std::optional<QString> rating = QStringLiteral("7.5"))
{
    MediaItem item;
    item.id = id;
    item.sourceId = id;
    item.type = type;
    item.title = title;
    item.category = type == MediaItemType::movie ? QStringLiteral("Action") : QStringLiteral("Drama");
    item.year = std::move(year);
    item.rating = std::move(rating);
    return item;
}

// A PNG of one colour with a darker band, so a screenshot shows which address was drawn.
inline QByteArray pngBytes(QColor color, QSize size = {240, 360})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 6), color.darker(160));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void serveImage(LoopbackServer &server, const QByteArray &path, QColor color, QSize size = {240, 360})
{
    server.route("GET", path, ScriptedResponse::text(pngBytes(color, size), 200, "image/png"));
}

// Stands in for the details page while it lives: records every item whose details are opened.
struct OpenedDetails {
    QList<MediaItem> items;
    // In the routes of a test's containers.
    explicit OpenedDetails(PageRoutes &routes) : _routes(routes) { install(); }
    // For a window without a container: one that holds only these routes, attached to `window`.
    explicit OpenedDetails(QWidget *window)
        : _own(std::make_shared<PageRoutes>()), _routes(*_own),
          _container(std::make_unique<ProviderContainer>(
              std::vector<Override>{pageRoutesProvider.overrideWithValue(std::shared_ptr<const PageRoutes>(_own))}))
    {
        install();
        _container->attachTo(window);
    }
    ~OpenedDetails() { _routes.openMediaDetails = {}; }

private:
    void install()
    {
        _routes.openMediaDetails = [this](QWidget *, MediaItem item) -> QCoro::Task<void> {
            items.push_back(item);
            co_return;
        };
    }

    std::shared_ptr<PageRoutes> _own;
    PageRoutes &_routes;
    std::unique_ptr<ProviderContainer> _container;
};

// In the cover's wide layout, the details page's action buttons cover the whole action row, from its
// start edge to the favourite button 10 away, 8 apart, each as wide as its share of the row by its given width: `expected` are
// the object names of the visible buttons in reading order.
inline void expectActionsFillTheRow(const MediaDetailsScreen *page, const QStringList &expected)
{
    const QWidget *row = page->actionsRow();
    ASSERT_TRUE(row && row->isVisibleTo(page) && page->cover());
    const bool rtl = page->layoutDirection() == Qt::RightToLeft;
    QList<const AppButton *> buttons;
    for (const AppButton *button : row->findChildren<AppButton *>(Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(page))
            buttons.push_back(button);
    std::sort(buttons.begin(), buttons.end(), [rtl](const AppButton *a, const AppButton *b) {
        return rtl ? a->x() > b->x() : a->x() < b->x();
    });
    QStringList names;
    for (const AppButton *button : buttons)
        names.push_back(button->objectName());
    ASSERT_EQ(names, expected);

    // In the page's own coordinates, with the row's start edge at 0 in either direction.
    const QRect rowBox(row->mapTo(page, QPoint()), row->size());
    const auto start = [&](const QRect &box) { return rtl ? rowBox.right() - box.right() : box.left() - rowBox.left(); };
    const auto end = [&](const QRect &box) { return start(box) + box.width(); };
    const QWidget *favorite = page->cover()->favoriteSurface();
    const QRect favoriteBox(favorite->mapTo(page, QPoint()), favorite->size());
    EXPECT_EQ(start(favoriteBox) - end(rowBox), 10) << "the favourite button sits 10 after the row";

    // The width each button was given (AppButton hides QWidget's minimumWidth()).
    const auto givenWidth = [](const QWidget *button) { return double(button->minimumWidth()); };
    double given = 0;
    for (const AppButton *button : buttons)
        given += givenWidth(button);
    const double shared = rowBox.width() - 8.0 * (buttons.size() - 1);
    int expectedStart = 0;
    for (const AppButton *button : buttons) {
        const QRect box(button->mapTo(page, QPoint()), button->size());
        EXPECT_EQ(start(box), expectedStart) << button->objectName().toStdString();
        EXPECT_NEAR(box.width(), shared * givenWidth(button) / given, 1.5) << button->objectName().toStdString();
        expectedStart = end(box) + 8;
    }
    EXPECT_EQ(expectedStart - 8, rowBox.width()) << "the last button ends with the row";
}

// A themed, localised window holding a navigator with one empty page.
struct NavigatorWindow {
    Navigator navigator;
    QWidget *page = nullptr;

    explicit NavigatorWindow(QSize size = {1280, 800}, AppLanguage language = AppLanguage::en)
    {
        navigator.setLayoutDirection(appLayoutDirection(language));
        AppThemeContext::install(&navigator);
        AppLocalizationScope::install(&navigator, language);
        navigator.resize(size);
        navigator.push(PageRoute::create([this] {
            page = new QWidget;
            return page;
        }));
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
};

} // namespace kestro::testing

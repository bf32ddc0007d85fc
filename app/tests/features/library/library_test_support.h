#pragma once

// Small pieces the library view tests share: catalog items, PNG bodies and a themed window with a
// navigator.
#include "core/theme/app_theme_context.h"
#include "features/library/domain/media_item.h"
#include "features/library/presentation/media_details_navigation.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "testing/loopback_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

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
    OpenedDetails()
    {
        setMediaDetailsOpener([this](QWidget *, MediaItem item) -> QCoro::Task<void> {
            items.push_back(item);
            co_return;
        });
    }
    ~OpenedDetails() { setMediaDetailsOpener({}); }
};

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

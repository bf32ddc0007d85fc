#include "features/library/presentation/title_version_dialog.h"

#include "buttons/app_icon_button.h"
#include "dialogs/app_modal.h"
#include "features/library/presentation/library_icons.h"
#include "features/library/presentation/media_card.h"
#include "features/library/presentation/media_details_navigation.h"
#include "grid/catalog_grid.h"
#include "grid/grid_geometry.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace kestro {

TitleVersionGrid::TitleVersionGrid(const QList<MediaItem> &items, QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent), _items(items), _grid(new KestroCatalogGrid(this))
{
    setObjectName(QStringLiteral("title-version-grid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_grid);
    _grid->setObjectName(QStringLiteral("title-version-cards"));
    const QPointer<KestroCatalogGrid> grid(_grid);
    _painter = std::make_shared<MediaCardPainter>(_grid, [grid](int index) {
        if (grid)
            grid->updateCell(index);
    }, loader);
    _painter->setItems(_items);
    _grid->setCellPainter(_painter);
    _grid->setItemCount(int(_items.size()));
    connect(_grid, &KestroGridView::activated, this, &TitleVersionGrid::choose);
    relayout();
}

void TitleVersionGrid::choose(int index)
{
    if (index < 0 || index >= _items.size())
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(std::any(_items[index]));
}

void TitleVersionGrid::relayout()
{
    const QSizeF window = KestroGridGeometry::windowSizeOf(this);
    const KestroGridGeometry geometry = KestroGridGeometry::of(this);
    _grid->setGridGeometry(geometry);
    _grid->setAvailableWidth(KestroGridGeometry::desktopBrowserWidth(this));
    _grid->setAspectRatio(TitleVersionDialog::aspectRatio(window));
    _painter->setCaptionHeight(geometry.captionHeight());
    setMinimumHeight(int(TitleVersionDialog::bodyHeight(window)));
}

void TitleVersionGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TitleVersionGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
}

double TitleVersionDialog::bodyHeight(QSizeF window)
{
    const double shortest = std::min(window.width(), window.height());
    return window.height() * (shortest < 720 ? 0.82 : 0.72);
}

double TitleVersionDialog::aspectRatio(QSizeF window)
{
    return KestroGridGeometry::catalogCardAspect(window);
}

KestroModal *TitleVersionDialog::create(QWidget *context, const QString &title, const QList<MediaItem> &items,
                                        bool nested)
{
    auto *body = new TitleVersionGrid(items);
    body->setParent(context ? context->window() : nullptr);
    body->relayout();
    AppModalOptions options;
    options.title = appText(context, AppText::chooseVersionTitle, {{u"title", title}});
    options.icon = LibraryIcons::movieFilter;
    options.body = body;
    options.count = int(items.size());
    options.maxWidth = maxWidth;
    options.maxHeight = maxHeight;
    options.scrollable = false;
    options.expand = true;
    options.showClose = true;
    if (nested) {
        // Closes this dialog alone: the one it was opened from stays.
        auto button = std::make_shared<QPointer<QWidget>>();
        auto *back = new AppBackButton([button] {
            if (*button)
                if (Navigator *navigator = Navigator::of(*button))
                    navigator->pop();
        });
        *button = back;
        back->setObjectName(QStringLiteral("title-version-back"));
        options.backButton = back;
    }
    KestroModal *modal = AppModal::create(context, options);
    modal->setObjectName(QStringLiteral("title-version-dialog"));
    return modal;
}

QCoro::Task<std::optional<MediaItem>> TitleVersionDialog::show(QWidget *context, QString title, QList<MediaItem> items,
                                                               bool nested)
{
    const QPointer<QWidget> where(context);
    RouteBuilder builder = [where, title, items, nested]() -> QWidget * {
        return create(where, title, items, nested);
    };
    auto shown = AppModal::show(context, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    if (result && result->type() == typeid(MediaItem))
        co_return std::any_cast<MediaItem>(*result);
    co_return std::nullopt;
}

QCoro::Task<void> openDiscoveryEntry(QWidget *context, DiscoveryEntry entry)
{
    if (!entry.available())
        co_return;
    const QPointer<QWidget> where(context);
    auto chosen = TitleVersionDialog::show(context, entry.content.title, entry.matches, false);
    const std::optional<MediaItem> item = co_await std::move(chosen);
    if (item && where) {
        auto details = showMediaDetails(where, *item);
        co_await std::move(details);
    }
}

} // namespace kestro

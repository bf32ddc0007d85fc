#pragma once

#include "features/playlists/application/catalog_download_state.h"
#include "home/reference_search.h"
#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace kestro {

class CatalogProgressScope;
class CatalogTileProgress;
class HomeDashboardLayout;
class HomeTile;
class ReferenceHomeHeader;
class LazyConsumerBinding;
class ConsumerBinding;
struct MediaItem;

// The Home tab: the header (brand, playlist, search and account), the dashboard of catalogue tiles
// and shortcuts, and the version footer. From here the user downloads or updates a catalogue section,
// opens its tab, searches the downloaded library, opens About, changes the language, reloads
// everything (ending in a restart) and leaves the application.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);
    ~HomeScreen() override;

    // The tile of a catalogue section, the catch-up tile, and the other parts, for tests.
    HomeTile *catalogTile(HomeCatalogSection section) const;
    CatalogTileProgress *catalogProgress(HomeCatalogSection section) const;
    HomeTile *tile(const QString &title) const;
    HomeDashboardLayout *dashboard() const { return _dashboard; }
    CatalogProgressScope *progressScope() const { return _scope; }
    ReferenceHomeHeader *header() const { return _header; }
    QString playlistText() const;
    QString catalogSubtitle(HomeCatalogSection section) const;

    // The page's operations (the tiles, actions and header run them).
    QCoro::Task<void> openHomeSection(HomeCatalogSection section, int tab);
    QCoro::Task<void> refreshHomeSection(HomeCatalogSection section);
    QCoro::Task<void> refreshHome();
    QCoro::Task<void> closeApp();
    QCoro::Task<void> openInfo();
    QCoro::Task<void> chooseLanguage();
    void searchLibrary();
    // Builds the search items: channels, then movies, then series.
    QCoro::Task<QList<ReferenceSearchItem>> searchItems();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct CatalogTile;

    void buildPage();
    void refresh(ConsumerBinding &binding);
    void retranslate();
    QString channelCountText(qint64 count) const;
    void updateCatalogTile(int index);
    QCoro::Task<void> runSectionDownload(HomeCatalogSection section, bool update);
    void selectTab(int tab);

    LazyConsumerBinding *_binding = nullptr;
    CatalogProgressScope *_scope = nullptr;
    ReferenceHomeHeader *_header = nullptr;
    QWidget *_area = nullptr;
    HomeDashboardLayout *_dashboard = nullptr;
    std::array<CatalogTile *, 3> _catalog{};
    QList<HomeTile *> _tiles;
    QList<QWidget *> _textActions;
    int _catchupCount = 0;
    QString _playlistText;
    bool _hasPlaylist = false;
};

} // namespace kestro

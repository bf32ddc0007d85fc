#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_discovery_page.h"
#include "library/discovery_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QProgressBar;
class QVBoxLayout;

namespace kestro {

class AppButton;
class KestroLabel;

// One discovery list (top rated, trending, suggested) loaded page by page, each TMDB title matched to
// the library's items. Knows nothing of providers: the screen hands it the page fetch, the library
// items and a builder for the results. The builder gets the view, the content it built last time (or
// null) and the entries to show; it may update and return that content or return a new one.
class DiscoveryCategoryView : public QWidget {
    Q_OBJECT
public:
    using Discover = std::function<QCoro::Task<TmdbDiscoveryPage>(QString mode, std::optional<qint64> genre, int page,
                                                                  QString language)>;
    using Builder = std::function<QWidget *(DiscoveryCategoryView *view, QWidget *previous,
                                            const QList<DiscoveryEntry> &entries)>;

    struct Config {
        QString category;
        QString query;
        std::optional<qint64> genre;
        std::function<void(const QList<TmdbGenre> &)> onGenres; // the genres of every page loaded
        Discover discover;
        QList<MediaItem> libraryItems;
        Builder builder;
    };

    explicit DiscoveryCategoryView(Config config, QWidget *parent = nullptr);
    ~DiscoveryCategoryView() override;

    // A new configuration from the parent: another genre, category or library list (by identity)
    // restarts the list at page 1; another query only refilters what is loaded.
    void setConfig(Config config);
    const Config &config() const { return _config; }

    const QList<DiscoveryEntry> &entries() const { return _entries; }
    int page() const { return _page; }
    int totalPages() const { return _totalPages; }
    bool isLoading() const { return _loading; }
    bool hasFailed() const { return _failed; }
    bool isAtEnd() const { return _atEnd; }
    std::optional<QString> language() const { return _language; }

    QProgressBar *progressBar() const { return _progress; }
    QWidget *errorRow() const { return _errorRow; }
    AppButton *retryButton() const { return _retry; }
    AppButton *loadMoreButton() const { return _loadMore; }
    // What the builder returned last (null while the first page loads).
    QWidget *content() const { return _content; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncLanguage();
    void load(bool reset = false);
    static QCoro::Task<void> runLoad(QPointer<DiscoveryCategoryView> self, int serial, int pageNumber);
    void finishLoad(int serial, const TmdbDiscoveryPage &page, const TmdbMatches &matches);
    void failLoad(int serial);
    void refresh();
    void rebuildContent();
    void watchScrolling();
    void updateEnd();
    void retranslate();

    Config _config;
    QList<DiscoveryEntry> _entries;
    std::optional<qint64> _genre;
    int _page = 0;
    int _totalPages = 1;
    int _loadSerial = 0;
    bool _loading = false;
    bool _failed = false;
    bool _atEnd = false;
    std::optional<QString> _language;
    bool _contentDirty = true;

    QVBoxLayout *_layout = nullptr;
    QProgressBar *_progress = nullptr;
    QWidget *_errorRow = nullptr;
    KestroLabel *_errorText = nullptr;
    AppButton *_retry = nullptr;
    QWidget *_blank = nullptr;
    QPointer<QWidget> _content;
    QPointer<QAbstractScrollArea> _scrollArea;
    QWidget *_moreRow = nullptr;
    AppButton *_loadMore = nullptr;
};

} // namespace kestro

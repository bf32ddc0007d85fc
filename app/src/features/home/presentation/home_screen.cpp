#include "features/home/presentation/home_screen.h"

#include "about/app_about_content.h"
#include "assets/app_assets.h"
#include "app/device_access_identity.h"
#include "app/providers.h"
#include "app/shell/playlist_navigation.h"
#include "app/shell/shell_pages.h"
#include "app/ui_log.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "controls/kestro_refresh_icon.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_theme.h"
#include "widgets/app_brand_logo.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/lazy_consumer_binding.h"
#include "core/device/installed_app_metadata.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/channels/presentation/catchup_screen.h"
#include "features/home/application/home_rules.h"
#include "focus/hover_lift.h"
#include "home/catalog_progress_scope.h"
#include "home/home_dashboard_layout.h"
#include "home/home_tile.h"
#include "home/reference_controls.h"
#include "features/library/presentation/media_details_screen.h"
#include "features/library/presentation/media_details_navigation.h"
#include "identity/header_brand_identity.h"
#include "l10n/app_language.h"
#include "library/catalog_sort.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "player/player_status_bar.h"
#include "plugins/url_launcher/url_launcher.h"
#include "startup/reload_flow.h"
#include "state/consumer_binding.h"

#include <QCoro/QCoroFuture>
#include <QAbstractButton>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

Q_LOGGING_CATEGORY(homeLog, "kestro.home", QtWarningMsg)

namespace {

constexpr KestroIcon liveTvIcon{0xe639};
constexpr KestroIcon movieIcon{0xe02c};
constexpr KestroIcon videoCollectionIcon{0xe04a};
constexpr KestroIcon playlistIcon{0xe05f};
constexpr KestroIcon refreshIcon{0xe5d5};
constexpr KestroIcon downloadIcon{0xe2c4};
constexpr KestroIcon personOutlineIcon{0xe7ff};
constexpr KestroIcon powerIcon{0xe8ac};
constexpr KestroIcon languageIcon{0xe894};
constexpr KestroIcon infoIcon{0xe88e};

constexpr QRgb homeBackground = 0xFF0A0D14;

const QString kDisclaimerKey = QStringLiteral("home-disclaimer");

QString sectionKey(HomeCatalogSection section)
{
    switch (section) {
    case HomeCatalogSection::movies:
        return QStringLiteral("movies");
    case HomeCatalogSection::series:
        return QStringLiteral("series");
    case HomeCatalogSection::liveTv:
        break;
    }
    return QStringLiteral("liveTv");
}

// The refresh button in a catalogue tile's corner: 20-pixel refresh symbol on a 10-rounded box,
// violet when hovered or focused.
class HomeRefreshButton final : public QAbstractButton {
public:
    explicit HomeRefreshButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedSize(36, 36);
    }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
            if (isEnabled())
                click();
            event->accept();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = isEnabled() && (underMouse() || hasFocus());
        painter.setPen(QPen(QColor::fromRgba(active ? 0xFFD1C5FF : 0xFF42485C), 1.5));
        painter.setBrush(QColor::fromRgba(active ? 0xFF7552F5 : 0xFF252A3B));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        QColor icon(Qt::white);
        if (!isEnabled())
            icon.setAlphaF(0.38);
        paintKestroRefreshIcon(painter, QRectF(8, 8, 20, 20), icon);
    }
};

// Places the dashboard in its area: 4 % of the height free above and below, centred, 94 % of the
// width wide and at most 640 high.
class DashboardArea final : public QWidget {
public:
    explicit DashboardArea(QWidget *parent = nullptr) : QWidget(parent) {}
    void setDashboard(QWidget *dashboard)
    {
        _dashboard = dashboard;
        _dashboard->setParent(this);
        place();
        _dashboard->show();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        if (!_dashboard)
            return;
        const double inset = 0.04 * height();
        const double available = std::max(0.0, height() - 2 * inset);
        const double w = 0.94 * width();
        const double h = std::min(available, 640.0);
        _dashboard->setGeometry(QRectF((width() - w) / 2, inset + (available - h) / 2, w, h).toRect());
    }
    QPointer<QWidget> _dashboard;
};

QFuture<QMap<QString, QString>> installedMetadata(std::shared_ptr<NativeChannel> channel)
{
    auto promise = std::make_shared<QPromise<QMap<QString, QString>>>();
    promise->start();
    QFuture<QMap<QString, QString>> future = promise->future();
    auto run = [](std::shared_ptr<QPromise<QMap<QString, QString>>> promise,
                  std::shared_ptr<NativeChannel> channel) -> QCoro::Task<void> {
        try {
            const InstalledAppMetadataMap pairs = co_await InstalledAppMetadata::read(std::move(channel));
            QMap<QString, QString> map;
            for (const auto &[key, value] : pairs)
                map.insert(key, value);
            promise->addResult(map);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    auto task = run(promise, std::move(channel));
    Q_UNUSED(task);
    return future;
}

QCoro::Task<void> reloadAndRestart(std::shared_ptr<HomeRefreshController> refresh, std::shared_ptr<AppRestart> restart)
{
    co_await refresh->refresh();
    co_await restart->restart();
}

QLabel *messageBody(const QString &text)
{
    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("home-prompt-message"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFFB8BDCB));
    body->setPalette(palette);
    AppTextStyle style;
    style.size = 15;
    body->setFont(style.font());
    return body;
}

enum class PromptAction { confirm, alternate };

// The reason a section's failed download left in the download state. The screens' own downloads leave
// only "Download failed. Try again." or "Update failed. Try again." (in the language of the moment)
// and tell the reason themselves; the first download of a new playlist leaves the reason itself.
QString failureReasonOf(const CatalogDownloadUiState &state)
{
    if (state.phase != CatalogDownloadPhase::failed || !state.message || state.message->trimmed().isEmpty())
        return {};
    for (const AppLanguage language : appLanguages) {
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        if (*state.message == texts.text(AppText::downloadFailedTryAgain) || *state.message == texts.text(AppText::updateFailedTryAgain))
            return {};
    }
    return *state.message;
}

} // namespace

struct HomeScreen::CatalogTile {
    HomeCatalogSection section;
    HomeTile *tile = nullptr;
    CatalogTileProgress *progress = nullptr;
    CatalogCacheSnapshot snapshot;
    // Why the section's last download failed, when the download that failed gave a reason of its own
    // (the first download of a new playlist, after its save or at start); empty otherwise.
    QString failureReason;
    bool showingProgress = false;
    bool hasTrailing = false;
};


HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("home-screen"));
    for (int i = 0; i < 3; ++i)
    {
        auto *tile = new CatalogTile;
        tile->section = static_cast<HomeCatalogSection>(i);
        _catalog[static_cast<std::size_t>(i)] = tile;
    }
    buildPage();
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &binding) { refresh(binding); });
    _binding->bind();
}

HomeScreen::~HomeScreen()
{
    for (CatalogTile *tile : _catalog)
        delete tile;
}

void HomeScreen::buildPage()
{
    delete layout();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: brand (About), the playlist (Playlists tab), search and account.
    ReferenceHomeHeader::Options header;
    header.playlistText = appText(this, AppText::managePlaylists);
    header.playlistTooltip = appText(this, AppText::managePlaylists);
    header.onPlaylistTap = [this] { selectTab(ShellTab::playlists); };
    header.searchAction = {appText(this, AppText::homeSearch), [this] { searchLibrary(); }, KestroIcons::search, true};
    header.accountAction = {appText(this, AppText::homeAccount), [this] { auto t = openInfo(); Q_UNUSED(t); }, personOutlineIcon,
                            true};
    header.onBrandTap = [this] { auto t = openInfo(); Q_UNUSED(t); };
    header.logo = new AppBrandLogo(32);
    _header = new ReferenceHomeHeader(header);
    _header->setObjectName(QStringLiteral("home-header"));
    column->addWidget(_header);
    column->addSpacing(18);

    auto *area = new DashboardArea;
    _area = area;
    area->setObjectName(QStringLiteral("home-dashboard-area"));
    column->addWidget(area, 1);
    column->addSpacing(6);

    auto *scaffold = new AppPageScaffold(body, false, QColor::fromRgba(homeBackground));
    _scope = new CatalogProgressScope(scaffold);
    outer->addWidget(_scope);
    retranslate();
}

// "2,311 channels", the count grouped as the window's language writes it.
QString HomeScreen::channelCountText(qint64 count) const
{
    return appText(this, AppText::countChannels, {{u"count", formatCatalogCount(count, AppLocalizations::of(this).locale())}});
}

// Builds the tiles, the actions and the footer in the current language.
void HomeScreen::retranslate()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    auto *area = static_cast<DashboardArea *>(_area);
    if (!area)
        return;
    _header->searchAction()->setLabel(texts.text(AppText::homeSearch));
    _header->accountAction()->setLabel(texts.text(AppText::homeAccount));
    delete _dashboard;
    _dashboard = nullptr;
    _tiles.clear();

    QList<QWidget *> primary;
    const KestroIcon icons[] = {liveTvIcon, movieIcon, videoCollectionIcon};
    for (int i = 0; i < 3; ++i) {
        CatalogTile &c = *_catalog[static_cast<std::size_t>(i)];
        const int tab = ShellTab::liveTv + i;
        auto *tile = new HomeTile({texts.sectionLabel(i), icons[i], QString(), nullptr},
                                  [this, section = c.section, tab] {
                                      auto t = openHomeSection(section, tab);
                                      Q_UNUSED(t);
                                  });
        c.tile = tile;
        c.hasTrailing = false;
        c.showingProgress = false;
        c.progress = new CatalogTileProgress(i, tile, [this, i](std::optional<double>) { updateCatalogTile(i); });
        _tiles.append(tile);
        primary.append(c.progress);
    }
    auto makeTile = [this](const QString &title, KestroIcon icon, std::function<void()> onTap) {
        auto *tile = new HomeTile({title, icon, QString(), nullptr}, std::move(onTap));
        _tiles.append(tile);
        return tile;
    };
    HomeTile *catchup = makeTile(texts.text(AppText::catchup), KestroIcons::history, [this] {
        auto t = [](QPointer<HomeScreen> self) -> QCoro::Task<void> {
            const bool ready = co_await ensurePlaylistForNavigation(self);
            if (ready && self)
                co_await openCatchupScreen(self);
        }(this);
        Q_UNUSED(t);
    });
    catchup->surface()->setSubtitle(channelCountText(_catchupCount));
    QList<QWidget *> secondary = {
        catchup,
        makeTile(texts.text(AppText::favorites), KestroIcons::favoriteBorder,
                 [this] { auto t = selectAppDestination(this, ShellTab::favorites); Q_UNUSED(t); }),
        makeTile(texts.text(AppText::playlists), playlistIcon, [this] { selectTab(ShellTab::playlists); }),
        makeTile(texts.text(AppText::settings), KestroIcons::settings, [this] { selectTab(ShellTab::settings); }),
    };
    secondary[2]->setToolTip(texts.text(AppText::managePlaylists));
    // The shortcut keys the header's former buttons had, on the tiles that took their place.
    static_cast<HomeTile *>(secondary[2])->surface()->setObjectName(QStringLiteral("home-header-playlists"));
    static_cast<HomeTile *>(secondary[3])->surface()->setObjectName(QStringLiteral("home-header-settings"));
    HomeTile *reload = makeTile(texts.text(AppText::reload), refreshIcon, [this] { auto t = refreshHome(); Q_UNUSED(t); });

    // The actions of wide windows.
    auto textAction = [](const QString &label, std::function<void()> onTap, const QString &name) {
        auto *button = new ReferenceAction({label, std::move(onTap), {}, false});
        button->setObjectName(name);
        return static_cast<QWidget *>(button);
    };
    auto iconAction = [](KestroIcon icon, const QString &label, std::function<void()> onTap, const QString &name) {
        auto *button = new ReferenceAction({label, std::move(onTap), icon, true});
        button->setObjectName(name);
        return static_cast<QWidget *>(button);
    };
    const QString code = appLanguageCode(texts.language());
    QList<QWidget *> actions = {
        textAction(texts.text(AppText::reload), [this] { auto t = refreshHome(); Q_UNUSED(t); },
                   QStringLiteral("home-action-reload")),
        textAction(texts.text(AppText::changePlaylist), [this] { selectTab(ShellTab::playlists); },
                   QStringLiteral("home-action-playlist")),
        textAction(homeLanguageLabel(code), [this] { auto t = chooseLanguage(); Q_UNUSED(t); },
                   QStringLiteral("home-action-language")),
        iconAction(KestroIcons::favoriteBorder, texts.text(AppText::favorites),
                   [this] { auto t = selectAppDestination(this, ShellTab::favorites); Q_UNUSED(t); },
                   QStringLiteral("home-action-favorites")),
        iconAction(KestroIcons::settings, texts.text(AppText::settings), [this] { selectTab(ShellTab::settings); },
                   QStringLiteral("home-action-settings")),
        iconAction(powerIcon, texts.text(AppText::exitApp), [this] { auto t = closeApp(); Q_UNUSED(t); },
                   QStringLiteral("home-action-exit")),
    };
    _textActions = actions;

    std::shared_ptr<NativeChannel> channel;
    if (ProviderContainer *container = ProviderContainer::of(this))
        channel = container->read(appEnvironmentProvider)->windowChannel;
    auto *footer = new PlayerIdentityFooter(texts.text(AppText::mediaPlayerOnlyNotice),
                                            [channel] { return installedMetadata(channel); });
    footer->setObjectName(kDisclaimerKey);
    _dashboard = new HomeDashboardLayout(primary, secondary, reload, footer, actions);
    area->setDashboard(_dashboard);
    for (int i = 0; i < 3; ++i)
        updateCatalogTile(i);
}

void HomeScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language: every text of the page at once.
    if (event->type() == QEvent::LocaleChange && _dashboard) {
        retranslate();
        if (_binding && _binding->binding())
            _binding->binding()->markNeedsRefresh();
    }
}

void HomeScreen::refresh(ConsumerBinding &b)
{
    const std::optional<SourceProfile> selected = b.watch(selectedSourceProfileProvider);
    _hasPlaylist = selected.has_value();
    _playlistText = selected ? selected->name : appText(this, AppText::managePlaylists);
    _header->setPlaylistText(_playlistText, appText(this, AppText::managePlaylists));
    const AsyncValue<std::optional<DeviceAccessIdentity>> identity = b.watch(deviceAccessIdentityProvider);
    std::optional<ReferenceIdentity> chips;
    if (identity.isData() && identity.requireValue())
        chips = ReferenceIdentity{identity.requireValue()->deviceIdentifier, identity.requireValue()->deviceKey};
    _header->setIdentity(chips);
    // Keeps the guide preparation running while Home is up.
    if (selected)
        (void)b.watch(epgPreparationProvider);

    const CatalogDownloadStates states = b.watch(catalogDownloadStateProvider);
    const QList<int> downloading = catalog_download::downloadingSections(states);
    _scope->setLockedSections(QSet<int>(downloading.cbegin(), downloading.cend()));

    const QList<Channel> channels = b.watch(availableChannelsProvider).valueOr({});
    _catchupCount = static_cast<int>(std::count_if(channels.cbegin(), channels.cend(),
                                                   [](const Channel &c) { return c.catchup.has_value(); }));
    if (HomeTile *catchup = _tiles.size() > 3 ? _tiles.at(3) : nullptr)
        catchup->surface()->setSubtitle(channelCountText(_catchupCount));

    for (int i = 0; i < 3; ++i) {
        CatalogTile &c = *_catalog[static_cast<std::size_t>(i)];
        const AsyncValue<CatalogCacheSnapshot> snapshot = b.watch(catalogCacheSnapshotProvider(c.section));
        c.snapshot = snapshot.isData() ? snapshot.requireValue() : CatalogCacheSnapshot::empty();
        c.failureReason = failureReasonOf(catalog_download::stateFor(states, c.section));
        updateCatalogTile(i);
    }
}

void HomeScreen::updateCatalogTile(int index)
{
    CatalogTile &c = *_catalog[static_cast<std::size_t>(index)];
    if (!c.tile || !c.progress)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool progress = c.progress->value().has_value();
    HomeTileSurface *surface = c.tile->surface();
    if (progress) {
        surface->setSubtitle(texts.text(AppText::updatingLibrary));
        if (!c.showingProgress || !c.hasTrailing)
            surface->setTrailing(new CatalogProgressIndicator);
    } else {
        QString subtitle = c.section == HomeCatalogSection::liveTv
                               ? channelCountText(c.snapshot.itemCount)
                               : formatCatalogCount(c.snapshot.itemCount, texts.locale()) + QLatin1Char(' ') +
                                     texts.locale().toLower(texts.sectionLabel(index));
        if (c.snapshot.lastSyncedAt && window()->width() >= 700) {
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(*c.snapshot.lastSyncedAt / 1000).toLocalTime();
            // Date and time are isolated so that an Arabic time does not reorder the digits around it.
            const auto isolated = [](const QString &part) { return QChar(0x2068) + part + QChar(0x2069); };
            subtitle += u'\n' + texts.text(AppText::updatedDateTime, {{u"date", isolated(texts.formatDate(when.date()))},
                                                                       {u"time", isolated(texts.formatTime(when.time()))}});
        }
        // A failed first download says why on the tile, under the count, at every width.
        if (!c.failureReason.isEmpty())
            subtitle += u'\n' + texts.text(AppText::failedToDownloadSectionError,
                                           {{u"section", texts.locale().toLower(texts.sectionLabel(index))},
                                            {u"error", c.failureReason}});
        if (surface->content().subtitle != subtitle)
            qCInfo(uiLog, "home tile %s: %s", qPrintable(surface->content().title), qPrintable(subtitle.section(u'\n', 0, 0)));
        surface->setSubtitle(subtitle);
        if (c.showingProgress || !c.hasTrailing) {
            auto *button = new HomeRefreshButton;
            button->setObjectName(QStringLiteral("home-refresh-") + sectionKey(c.section));
            button->setToolTip(texts.text(AppText::refresh));
            connect(button, &QAbstractButton::clicked, this, [this, section = c.section] {
                auto t = refreshHomeSection(section);
                Q_UNUSED(t);
            });
            surface->setTrailing(button);
        }
        surface->trailing()->setEnabled(_hasPlaylist);
    }
    c.showingProgress = progress;
    c.hasTrailing = true;
    if (_hasPlaylist)
        c.tile->setOnLongPress([this, section = c.section] {
            auto t = refreshHomeSection(section);
            Q_UNUSED(t);
        });
    else
        c.tile->setOnLongPress({});
}

HomeTile *HomeScreen::catalogTile(HomeCatalogSection section) const
{
    return _catalog[static_cast<std::size_t>(section)]->tile;
}

CatalogTileProgress *HomeScreen::catalogProgress(HomeCatalogSection section) const
{
    return _catalog[static_cast<std::size_t>(section)]->progress;
}

HomeTile *HomeScreen::tile(const QString &title) const
{
    for (HomeTile *t : _tiles)
        if (t->surface()->content().title == title)
            return t;
    return nullptr;
}

QString HomeScreen::playlistText() const
{
    return _playlistText;
}

QString HomeScreen::catalogSubtitle(HomeCatalogSection section) const
{
    HomeTile *t = catalogTile(section);
    return t ? t->surface()->content().subtitle : QString();
}

void HomeScreen::selectTab(int tab)
{
    if (ProviderContainer *container = ProviderContainer::of(this))
        container->notifier(shellTabProvider)->select(tab);
}

QCoro::Task<void> HomeScreen::openHomeSection(HomeCatalogSection section, int tab)
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    if (!container->read(selectedSourceProfileProvider)) {
        co_await ensurePlaylistForNavigation(this);
        co_return;
    }
    if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    const Clock *clock = container->read(appEnvironmentProvider)->clock;
    CatalogCacheSnapshot snapshot;
    try {
        snapshot = co_await container->future(catalogCacheSnapshotProvider(section));
    } catch (const std::exception &error) {
        qCWarning(homeLog, "could not read the saved catalogue: %s", error.what());
        co_return;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(static_cast<int>(section));
    const QString lower = label.toLower();

    auto prompt = [this](QString title, QString message, QString confirm,
                         std::optional<QString> alternate) -> QCoro::Task<std::optional<std::any>> {
        QPointer<Navigator> nav(Navigator::of(this));
        if (!nav)
            co_return std::nullopt;
        const bool hasAlternate = alternate.has_value();
        const QString cancel = appText(this, AppText::cancel);
        RouteBuilder builder = [nav, title, message, confirm, alternate, hasAlternate, cancel]() -> QWidget * {
            QList<QWidget *> actions;
            if (alternate) {
                auto *use = new AppModalButton(*alternate, [nav] {
                    if (nav)
                        nav->pop(static_cast<int>(PromptAction::alternate));
                }, {}, false, true);
                use->setObjectName(QStringLiteral("home-prompt-alternate"));
                actions.append(use);
            }
            auto *cancelButton = new AppModalButton(cancel, [nav] {
                if (nav)
                    nav->pop(std::any());
            }, {}, false, true);
            cancelButton->setObjectName(QStringLiteral("home-prompt-cancel"));
            actions.append(cancelButton);
            auto *confirmButton = new AppModalButton(confirm, [nav, hasAlternate] {
                if (!nav)
                    return;
                if (hasAlternate)
                    nav->pop(static_cast<int>(PromptAction::confirm));
                else
                    nav->pop(true);
            });
            confirmButton->setObjectName(QStringLiteral("home-prompt-confirm"));
            actions.append(confirmButton);
            AppModalOptions options;
            options.title = title;
            options.icon = downloadIcon;
            options.body = messageBody(message);
            options.actions = actions;
            KestroModal *modal = AppModal::create(nav, options);
            modal->setObjectName(QStringLiteral("home-catalog-prompt"));
            return modal;
        };
        co_return co_await nav->push(ModalRoute::create(std::move(builder)));
    };

    // (The texts are made before each wait: braced arguments inside a co_await expression trip GCC 12.)
    if (snapshot.itemCount <= 0) {
        const QString title = texts.text(AppText::downloadSectionQuestion, {{u"section", label}});
        const QString message = texts.text(AppText::thisSavesTheSectionCatalogOn, {{u"section", lower}});
        const QString confirm = texts.text(AppText::download);
        const std::optional<std::any> answer = co_await prompt(title, message, confirm, std::nullopt);
        if (!self || !answer || answer->type() != typeid(bool) || !std::any_cast<bool>(*answer))
            co_return;
        co_await runSectionDownload(section, false);
        co_return;
    }
    if (needsWeeklyRefresh(snapshot.lastSyncedAt, clock->nowMicros())) {
        const QString title = texts.text(AppText::updateSectionQuestion, {{u"section", label}});
        const QString message = texts.text(AppText::aSavedSectionCatalogAlreadyExists, {{u"section", lower}});
        const QString confirm = texts.text(AppText::updateNow);
        const QString alternate = texts.text(AppText::useSaved);
        const std::optional<std::any> answer = co_await prompt(title, message, confirm, alternate);
        if (!self || !answer || answer->type() != typeid(int))
            co_return;
        if (std::any_cast<int>(*answer) == static_cast<int>(PromptAction::alternate))
            selectTab(tab);
        else
            co_await runSectionDownload(section, false);
        co_return;
    }
    selectTab(tab);
}

QCoro::Task<void> HomeScreen::refreshHomeSection(HomeCatalogSection section)
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container || !container->read(selectedSourceProfileProvider))
        co_return;
    if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    co_await runSectionDownload(section, true);
}

QCoro::Task<void> HomeScreen::runSectionDownload(HomeCatalogSection section, bool update)
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(static_cast<int>(section));
    const QString lower = label.toLower();
    std::shared_ptr<CatalogDownloadStateNotifier> states = container->notifier(catalogDownloadStateProvider);
    std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
    QPointer<ProviderContainer> guard(container);

    const QString downloading =
        texts.text(update ? AppText::updatingSection : AppText::downloadingSection, {{u"section", lower}});
    states->setDownloading(section, downloading);
    std::exception_ptr failure;
    int count = 0;
    try {
        const CatalogDownloadResult result = co_await sync->downloadSection(section);
        count = result.count;
        if (guard)
            guard->invalidate(catalogCacheSnapshotProvider(section));
        states->setReady(section, count);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The saved catalogue stays as it was.
        states->setFailed(section, texts.text(update ? AppText::updateFailedTryAgain : AppText::downloadFailedTryAgain));
        if (!self)
            co_return;
        co_await CatalogProgressScope::whenIdle(self);
        if (!self)
            co_return;
        const QString reason = userFacingErrorMessage(self, failure);
        const QString sentence = texts.text(update ? AppText::failedToUpdateSectionError : AppText::failedToDownloadSectionError,
                                            {{u"section", lower}, {u"error", reason}});
        showAppSnackBar(self, sentence);
        co_return;
    }
    if (!self)
        co_return;
    co_await CatalogProgressScope::whenIdle(self);
    if (!self)
        co_return;
    QString done;
    if (update)
        done = texts.text(AppText::sectionUpdated, {{u"section", label}});
    else if (count != 0)
        done = texts.text(AppText::sectionIsReady, {{u"section", label}});
    else
        done = texts.text(AppText::noSectionContentWasReturnedFor, {{u"section", lower}});
    showAppSnackBar(self, done);
    if (update || section != HomeCatalogSection::liveTv)
        co_return;
    co_await CatalogProgressScope::whenIdle(self);
    if (self)
        self->selectTab(ShellTab::liveTv);
}

QCoro::Task<void> HomeScreen::refreshHome()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container || container->read(homeRefreshControllerProvider).isLoading())
        co_return;
    std::shared_ptr<HomeRefreshController> refresh = container->notifier(homeRefreshControllerProvider);
    std::shared_ptr<AppRestart> restart = container->read(appRestartProvider);
    // Read here: the dialog's body is not yet in the window when its buttons are made.
    const QString cancelLabel = appText(this, AppText::cancel);
    const QString reloadLabel = appText(this, AppText::reload);
    ReloadActionsBuilder actions = [cancelLabel, reloadLabel](QWidget *dialog) {
        QPointer<QWidget> where(dialog);
        auto *cancel = new AppModalButton(cancelLabel, [where] {
            if (Navigator *nav = where ? Navigator::of(where) : nullptr)
                nav->pop(false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("reload-cancel"));
        auto *reload = new AppModalButton(reloadLabel, [where] {
            if (Navigator *nav = where ? Navigator::of(where) : nullptr)
                nav->pop(true);
        }, refreshIcon);
        reload->setObjectName(QStringLiteral("reload-confirm"));
        return QList<QWidget *>{cancel, reload};
    };
    // Named, not temporaries: this compiler destroys a temporary argument of a coroutine call inside
    // co_await once more after the call, which released the notifier and the restart one time too many.
    QImage logo = AppAssets::logo();
    ReloadOperation operation = [refresh, restart] { return reloadAndRestart(refresh, restart); };
    co_await confirmLibraryReload(this, std::move(actions), std::move(logo), std::move(operation));
}

QCoro::Task<void> HomeScreen::closeApp()
{
    QPointer<HomeScreen> self(this);
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    std::shared_ptr<AppRestart> restart = container->read(appRestartProvider);
    RouteBuilder builder = [nav]() -> QWidget * {
        auto *cancel = new AppModalButton(appText(nav, AppText::cancel), [nav] {
            if (nav)
                nav->pop(false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("exit-cancel"));
        auto *exit = new AppModalButton(appText(nav, AppText::exitApp), [nav] {
            if (nav)
                nav->pop(true);
        }, powerIcon, true);
        exit->setObjectName(QStringLiteral("exit-confirm"));
        for (AppModalButton *button : {cancel, exit})
            button->setFixedWidth(140);
        AppModalOptions options;
        options.title = appText(nav, AppText::exitAppQuestion);
        options.icon = powerIcon;
        options.body = messageBody(appText(nav, AppText::playbackWillStopAndTheApp));
        options.actions = {cancel, exit};
        options.maxWidth = 480;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("exit-dialog"));
        return modal;
    };
    const std::optional<bool> answer = co_await nav->push<bool>(ModalRoute::create(std::move(builder)));
    if (!answer.value_or(false) || !self)
        co_return;
    // A refused close is told in one sentence; it never leaves this handler.
    std::exception_ptr failure;
    try {
        co_await restart->close();
    } catch (const std::exception &error) {
        qCWarning(homeLog, "the host refused to close: %s", error.what());
        failure = std::current_exception();
    } catch (...) {
        qCWarning(homeLog, "the host refused to close");
        failure = std::current_exception();
    }
    if (failure && self)
        showAppSnackBar(self, userFacingErrorMessage(self, failure));
}

QCoro::Task<void> HomeScreen::chooseLanguage()
{
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    const QString current = appLanguageCode(AppLocalizations::of(this).language());
    std::shared_ptr<PreferredLocaleNotifier> locale = container->notifier(preferredLocaleProvider);
    RouteBuilder builder = [nav, current, locale]() -> QWidget * {
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const std::pair<const char *, QString> languages[] = {
            {"en", QStringLiteral("English")},
            {"fr", QStringLiteral("Français")},
            {"es", QStringLiteral("Español")},
            {"ar", QStringLiteral("العربية")},
        };
        for (const auto &[code, name] : languages) {
            const QString languageCode = QString::fromLatin1(code);
            auto *option = new AppModalOption({name, QString(), {}, languageCode == current, [nav, locale, languageCode] {
                locale->setLocale(QLocale(languageCode));
                if (nav)
                    nav->pop();
            }});
            option->setObjectName(QStringLiteral("home-language-") + languageCode);
            rows->addWidget(option);
        }
        AppModalOptions options;
        options.title = appText(nav, AppText::language);
        options.icon = languageIcon;
        options.body = body;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("home-language-dialog"));
        return modal;
    };
    co_await nav->push(ModalRoute::create(std::move(builder)));
}

QCoro::Task<void> HomeScreen::openInfo()
{
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
    const AsyncValue<std::optional<DeviceAccessIdentity>> identity = container->read(deviceAccessIdentityProvider);
    const AsyncValue<std::optional<Instant>> expiry = container->read(selectedPlaylistExpiryProvider);
    std::shared_ptr<NativeChannel> channel = container->read(appEnvironmentProvider)->windowChannel;
    QPointer<HomeScreen> page(this);

    AppAboutContent::Options about;
    about.metadataLoader = [channel] { return installedMetadata(channel); };
    about.logo = AppAssets::logo();
    if (identity.isData() && identity.requireValue()) {
        const DeviceAccessIdentity &id = *identity.requireValue();
        about.identity = AppAboutContent::Identity{id.deviceIdentifier, id.deviceKey, id.websiteAddress, id.supportAddress};
    }
    if (profile)
        about.playlistName = profile->name;
    if (expiry.isData())
        about.playlistExpiry = expiry.requireValue();
    about.wideTextScale = 1.4;
    about.onOpenLink = [nav, page](const QString &address) {
        const QUrl url(address);
        bool opened = false;
        try {
            opened = url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0
                         ? aboutLinkIsUsable(address) && QDesktopServices::openUrl(url)
                         : UrlLauncher().launch(url);
        } catch (...) {
            opened = false;
        }
        if (!opened && nav && nav->top() && nav->top()->content())
            showAppSnackBar(nav->top()->content(), appText(nav, AppText::supportUnavailable));
        Q_UNUSED(page);
    };
    const QString hub = appText(this, AppText::openPlaylistHub);
    const QString title = appText(this, AppText::aboutApp);
    auto builder = [nav, about, hub, title, page]() mutable -> QWidget * {
        auto *action = new AppButton(hub, AppButtonVariant::primary, [nav, page] {
            if (nav)
                nav->pop();
            if (page)
                page->selectTab(ShellTab::playlists);
        });
        action->setObjectName(QStringLiteral("about-open-playlist-hub"));
        action->setIcon(playlistIcon);
        about.action = action;
        auto *content = new AppAboutContent(about);
        AppModalOptions options;
        options.title = title;
        options.icon = infoIcon;
        options.body = content;
        options.maxWidth = 1400;
        options.maxHeight = 950;
        options.scrollable = false;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("about-dialog"));
        return modal;
    };
    co_await nav->push(ModalRoute::create(std::move(builder)));
}

void HomeScreen::searchLibrary()
{
    auto promise = std::make_shared<QPromise<QList<ReferenceSearchItem>>>();
    promise->start();
    QFuture<QList<ReferenceSearchItem>> items = promise->future();
    auto building = [](QPointer<HomeScreen> self,
                       std::shared_ptr<QPromise<QList<ReferenceSearchItem>>> promise) -> QCoro::Task<void> {
        try {
            if (!self)
                throw std::runtime_error("the home page is gone");
            QList<ReferenceSearchItem> list = co_await self->searchItems();
            promise->addResult(list);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }(this, promise);
    Q_UNUSED(building);
    auto showing = showReferenceSearch(this, items);
    Q_UNUSED(showing);
}

QCoro::Task<QList<ReferenceSearchItem>> HomeScreen::searchItems()
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return {};
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString liveKind = texts.text(AppText::liveTV);
    const QString movieKind = texts.text(AppText::searchKindMovie);
    const QString seriesKind = texts.text(AppText::searchKindSeries);
    QPointer<ProviderContainer> guard(container);
    const QList<Channel> channels = co_await container->future(availableChannelsProvider);
    if (!guard)
        co_return {};
    const QList<MediaItem> movies = co_await guard->future(movieCatalogProvider);
    if (!guard)
        co_return {};
    const QList<MediaItem> series = co_await guard->future(seriesCatalogProvider);
    QList<ReferenceSearchItem> items;
    items.reserve(channels.size() + movies.size() + series.size());
    for (const Channel &channel : channels)
        items.append({channel.name, liveKind,
                      [self, guard, channel] {
                          if (!self || !guard)
                              return;
                          guard->notifier(selectedChannelProvider)->set(channel);
                          self->selectTab(ShellTab::liveTv);
                      },
                      liveTvIcon});
    for (const QList<MediaItem> *list : {&movies, &series})
        for (const MediaItem &item : *list)
            items.append({item.title, item.type == MediaItemType::series ? seriesKind : movieKind,
                          [self, item] {
                              if (!self)
                                  return;
                              auto opening = showMediaDetails(self, item);
                              Q_UNUSED(opening);
                          },
                          KestroIcons::play});
    co_return items;
}

} // namespace kestro

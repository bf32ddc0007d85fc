/*
 * Builds the home page, a header above a dashboard of catalogue tiles, shortcuts and a footer, and
 * keeps it in step with the providers. buildPage makes the frame once; retranslate fills the
 * dashboard and does so again on a language change. The binding runs refresh, which stores the
 * provider values, and updateCatalogTile draws one tile from those stored values and the tile's
 * progress. The CatalogTile records outlive the widgets, so a rebuilt dashboard shows the last
 * known counts at once. Taps start coroutines that are handed to detach.
 */
#include "features/home/presentation/home_screen.h"

#include "features/home/presentation/home_screen_parts.h"
#include "features/account/application/device_access_identity.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "features/navigation/application/playlist_navigation.h"
#include "features/navigation/application/shell_tab.h"
#include "services/ui_log.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "controls/kestro_refresh_icon.h"
#include "widgets/app_brand_logo.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/lazy_consumer_binding.h"
#include "features/channels/presentation/catchup_screen.h"
#include "features/home/application/home_rules.h"
#include "focus/hover_lift.h"
#include "home/catalog_progress_scope.h"
#include "home/home_dashboard_layout.h"
#include "home/home_tile.h"
#include "home/reference_controls.h"
#include "identity/header_brand_identity.h"
#include "l10n/app_language.h"
#include "library/catalog_sort.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/player_status_bar.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

// With this threshold, debug and info messages of the category stay off until a logging rule turns
// them on.
Q_LOGGING_CATEGORY(homeLog, "kestro.home", QtWarningMsg)

namespace {

constexpr QRgb homeBackground = 0xFF0A0D14;

const QString kDisclaimerKey = QStringLiteral("home-disclaimer");

// Gives the untranslated end of a refresh button's object name, as in "home-refresh-movies", so
// the name stays the same in each language.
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
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints;
        // without it the violet look would not follow the mouse.
        setAttribute(Qt::WA_Hover);
        setFixedSize(36, 36);
    }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Arrows belong to the tile around the button and the page's traversal, which move to the nearest
        // view on screen; a plain button would step along the focus chain instead, where this button,
        // made after the rest of the page, sits last (next to Exit).
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
            event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        // QAbstractButton clicks on Space by itself but not on Return or Enter, so those are
        // handled here. Accepting the event keeps it from going on to the tile around the button,
        // which would otherwise get the same key press.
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
        // The inset is half of the 1.5 pen, so the whole border lies inside the widget and is not
        // cut at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        QColor icon(Qt::white);
        if (!isEnabled())
            icon.setAlphaF(0.38);
        // The symbol sits in the middle of the fixed size: 8 + 20 + 8 = 36.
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
        // setParent hides a widget, so it has to be shown again; place() comes first so that it
        // appears at its final size.
        _dashboard->show();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // There is nothing to place before the first setDashboard, nor between the deletion of an
        // old dashboard in retranslate and the arrival of the new one; the QPointer is null in
        // both cases.
        if (!_dashboard)
            return;
        const double inset = 0.04 * height();
        const double available = std::max(0.0, height() - 2 * inset);
        const double w = 0.94 * width();
        // An area 1000 by 1000 has an inset of 40 and 920 available, so the dashboard is 940 by
        // 640 at left 30 and top 180. At a height of 500 the inset is 20 and the dashboard takes
        // all 460 that remain.
        const double h = std::min(available, 640.0);
        _dashboard->setGeometry(QRectF((width() - w) / 2, inset + (available - h) / 2, w, h).toRect());
    }
    QPointer<QWidget> _dashboard;
};

// The reason a section's failed download left in the download state. The screens' own downloads leave
// only "Download failed. Try again." or "Update failed. Try again." (in the language of the moment)
// and tell the reason themselves; the first download of a new playlist leaves the reason itself.
QString failureReasonOf(const CatalogDownloadUiState &state)
{
    if (state.phase != CatalogDownloadPhase::failed || !state.message || state.message->trimmed().isEmpty())
        return {};
    // The message keeps the language it was written in, which may differ from the present one, so
    // it is compared with both general texts in each app language. A match gives an empty reason,
    // and the tile then shows no failure line.
    for (const AppLanguage language : appLanguages) {
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        if (*state.message == texts.text(AppText::downloadFailedTryAgain) || *state.message == texts.text(AppText::updateFailedTryAgain))
            return {};
    }
    return *state.message;
}

} // namespace

// The lasting record of one catalogue section, made in the constructor and deleted in the
// destructor. Its widget pointers are replaced whenever retranslate builds a new dashboard, while
// snapshot and failureReason stay and fill the new tile.
struct HomeScreen::CatalogTile {
    HomeCatalogSection section;
    HomeTile *tile = nullptr;
    CatalogTileProgress *progress = nullptr;
    CatalogCacheSnapshot snapshot;
    // Why the section's last download failed, when the download that failed gave a reason of its own
    // (the first download of a new playlist, after its save or at start); empty otherwise.
    QString failureReason;
    // These two flags tell what updateCatalogTile last put in the tile's corner, so that it swaps
    // the corner widget only when the state changes.
    bool showingProgress = false;
    bool hasTrailing = false;
};

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("home-screen"));
    for (int i = 0; i < 3; ++i)
    {
        auto *tile = new CatalogTile;
        // The array index is the section's enum value; catalogTile and catalogProgress cast the
        // other way, so the three sections must keep the values 0 to 2.
        tile->section = static_cast<HomeCatalogSection>(i);
        _catalog[static_cast<std::size_t>(i)] = tile;
    }
    // The page has to exist before the binding is made, because refresh writes to _header and
    // _scope without a null test.
    buildPage();
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &binding) { refresh(binding); });
    _binding->bind();
}

HomeScreen::~HomeScreen()
{
    // The records are plain structs without a Qt parent, so nothing else deletes them.
    for (CatalogTile *tile : _catalog)
        delete tile;
}

void HomeScreen::buildPage()
{
    // A widget accepts a new layout only when it has none, so an earlier one goes first; on the
    // first call there is none and the delete does nothing.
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
    header.accountAction = {appText(this, AppText::homeAccount), [this] { detach(openInfo(), homeLog, "the information dialog"); }, personOutlineIcon,
                            true};
    header.onBrandTap = [this] { detach(openInfo(), homeLog, "the information dialog"); };
    header.logo = new AppBrandLogo(32);
    _header = new ReferenceHomeHeader(header);
    _header->setObjectName(QStringLiteral("home-header"));
    column->addWidget(_header);
    column->addSpacing(18);

    auto *area = new DashboardArea;
    // Held as a plain widget, since DashboardArea is known only inside this source file;
    // retranslate casts it back.
    _area = area;
    area->setObjectName(QStringLiteral("home-dashboard-area"));
    column->addWidget(area, 1);
    column->addSpacing(6);

    auto *scaffold = new AppPageScaffold(body, false, QColor::fromRgba(homeBackground));
    _scope = new CatalogProgressScope(scaffold);
    outer->addWidget(_scope);
    // Has to come after _header and _area are set: it relabels the one and puts the first
    // dashboard into the other.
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
    // The dashboard is built anew instead of being relabelled, so _tiles is emptied too and the
    // loop below gives each CatalogTile its new widgets.
    delete _dashboard;
    _dashboard = nullptr;
    _tiles.clear();

    QList<QWidget *> primary;
    const KestroIcon icons[] = {liveTvIcon, movieIcon, videoCollectionIcon};
    for (int i = 0; i < 3; ++i) {
        CatalogTile &c = *_catalog[static_cast<std::size_t>(i)];
        // Relies on the three section tabs following each other from liveTv in the order of
        // HomeCatalogSection; with another order a tile would open the wrong tab.
        const int tab = ShellTab::liveTv + i;
        auto *tile = new HomeTile({texts.sectionLabel(i), icons[i], QString(), nullptr},
                                  [this, section = c.section, tab] {
                                      detach(openHomeSection(section, tab), homeLog, "opening a section");
                                  });
        c.tile = tile;
        // The new tile has an empty corner. Were this left true from the old tile,
        // updateCatalogTile would take the refresh button as present and add none.
        c.hasTrailing = false;
        c.showingProgress = false;
        // The callback drops the value it is given, because updateCatalogTile reads the current
        // one from c.progress.
        c.progress = new CatalogTileProgress(i, tile, [this, i](std::optional<double>) { updateCatalogTile(i); });
        _tiles.append(tile);
        primary.append(c.progress);
    }
    auto makeTile = [this](const QString &title, KestroIcon icon, std::function<void()> onTap) {
        auto *tile = new HomeTile({title, icon, QString(), nullptr}, std::move(onTap));
        _tiles.append(tile);
        return tile;
    };
    // Made right after the three catalogue tiles, so it is number 3 in _tiles, which is where
    // refresh looks for it to update the count. A tile made before it would receive that count
    // instead.
    HomeTile *catchup = makeTile(texts.text(AppText::catchup), KestroIcons::history, [this] {
        // The screen is passed as a parameter and not captured: parameters are kept in the
        // coroutine's frame, while captures would vanish with the temporary lambda at the first
        // suspension. The QPointer shows after the wait whether the screen still exists.
        auto opening = [](QPointer<HomeScreen> self) -> QCoro::Task<void> {
            const bool ready = co_await ensurePlaylistForNavigation(self);
            if (ready && self)
                co_await openCatchupScreen(self);
        }(this);
        detach(std::move(opening), homeLog, "opening catch-up");
    });
    // Uses the stored count, so after a language change the new tile has its subtitle before the
    // next refresh.
    catchup->surface()->setSubtitle(channelCountText(_catchupCount));
    QList<QWidget *> secondary = {
        catchup,
        makeTile(texts.text(AppText::favorites), KestroIcons::favoriteBorder,
                 [this] { detach(selectAppDestination(this, ShellTab::favorites), homeLog, "opening favourites"); }),
        makeTile(texts.text(AppText::playlists), playlistIcon, [this] { selectTab(ShellTab::playlists); }),
        makeTile(texts.text(AppText::settings), KestroIcons::settings, [this] { selectTab(ShellTab::settings); }),
    };
    // 2 is the playlists tile and 3 the settings tile in the list above; a change of that order
    // has to be followed here, or the tooltip and object names land on other tiles.
    secondary[2]->setToolTip(texts.text(AppText::managePlaylists));
    // The shortcut keys the header's former buttons had, on the tiles that took their place.
    static_cast<HomeTile *>(secondary[2])->surface()->setObjectName(QStringLiteral("home-header-playlists"));
    static_cast<HomeTile *>(secondary[3])->surface()->setObjectName(QStringLiteral("home-header-settings"));
    HomeTile *reload = makeTile(texts.text(AppText::reload), refreshIcon, [this] { detach(refreshHome(), homeLog, "reloading"); });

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
        textAction(texts.text(AppText::reload), [this] { detach(refreshHome(), homeLog, "reloading"); },
                   QStringLiteral("home-action-reload")),
        textAction(texts.text(AppText::changePlaylist), [this] { selectTab(ShellTab::playlists); },
                   QStringLiteral("home-action-playlist")),
        textAction(homeLanguageLabel(code), [this] { detach(chooseLanguage(), homeLog, "choosing the language"); },
                   QStringLiteral("home-action-language")),
        iconAction(KestroIcons::favoriteBorder, texts.text(AppText::favorites),
                   [this] { detach(selectAppDestination(this, ShellTab::favorites), homeLog, "opening favourites"); },
                   QStringLiteral("home-action-favorites")),
        iconAction(KestroIcons::settings, texts.text(AppText::settings), [this] { selectTab(ShellTab::settings); },
                   QStringLiteral("home-action-settings")),
        iconAction(powerIcon, texts.text(AppText::exitApp), [this] { detach(closeApp(), homeLog, "closing the app"); },
                   QStringLiteral("home-action-exit")),
    };
    _textActions = actions;

    // Stays null when no container is found. The footer's callback copies the shared pointer and
    // so keeps the channel alive for as long as the callback exists.
    std::shared_ptr<NativeChannel> channel;
    if (ProviderContainer *container = ProviderContainer::of(this))
        channel = container->read(appEnvironmentProvider)->windowChannel;
    auto *footer = new PlayerIdentityFooter(texts.text(AppText::mediaPlayerOnlyNotice),
                                            [channel] { return installedMetadata(channel); });
    footer->setObjectName(kDisclaimerKey);
    _dashboard = new HomeDashboardLayout(primary, secondary, reload, footer, actions);
    area->setDashboard(_dashboard);
    // Fills the new tiles from the stored snapshots; until then they have neither a subtitle nor a
    // refresh button.
    for (int i = 0; i < 3; ++i)
        updateCatalogTile(i);
}

void HomeScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language: every text of the page at once.
    if (event->type() == QEvent::LocaleChange && _dashboard) {
        retranslate();
        // Some texts are written by refresh and not by retranslate, such as the header's playlist
        // text, which falls back to a translated label when no playlist is selected. The binding
        // is therefore asked to run again, if it exists by now.
        if (_binding && _binding->binding())
            _binding->binding()->markNeedsRefresh();
    }
}

// Run by the binding. It stores what it reads in members and CatalogTile records, so that
// updateCatalogTile can also be called between two runs, by a progress callback or a language
// change. _hasPlaylist has to be set before the loop at the end, since each tile's refresh button
// and long press depend on it.
void HomeScreen::refresh(ConsumerBinding &b)
{
    const std::optional<SourceProfile> selected = b.watch(selectedSourceProfileProvider);
    _hasPlaylist = selected.has_value();
    _playlistText = selected ? selected->name : appText(this, AppText::managePlaylists);
    _header->setPlaylistText(_playlistText, appText(this, AppText::managePlaylists));
    const AsyncValue<std::optional<DeviceAccessIdentity>> identity = b.watch(deviceAccessIdentityProvider);
    std::optional<ReferenceIdentity> chips;
    // The identity is shown only when it has loaded and holds a value; in the other cases an empty
    // optional goes to the header in place of the earlier identity.
    if (identity.isData() && identity.requireValue())
        chips = ReferenceIdentity{identity.requireValue()->deviceIdentifier, identity.requireValue()->deviceKey};
    _header->setIdentity(chips);
    // Keeps the guide preparation running while Home is up.
    if (selected)
        (void)b.watch(epgPreparationProvider);

    const CatalogDownloadStates states = b.watch(catalogDownloadStateProvider);
    const QList<int> downloading = catalog_download::downloadingSections(states);
    // Set anew from the download states on each run, so a section whose download has ended is
    // unlocked again.
    _scope->setLockedSections(QSet<int>(downloading.cbegin(), downloading.cend()));

    // Until the channels are there the list is empty, and the catch-up tile counts 0.
    const QList<Channel> channels = b.watch(availableChannelsProvider).valueOr({});
    _catchupCount = static_cast<int>(std::count_if(channels.cbegin(), channels.cend(),
                                                   [](const Channel &c) { return c.catchup.has_value(); }));
    if (HomeTile *catchup = _tiles.size() > 3 ? _tiles.at(3) : nullptr)
        catchup->surface()->setSubtitle(channelCountText(_catchupCount));

    for (int i = 0; i < 3; ++i) {
        CatalogTile &c = *_catalog[static_cast<std::size_t>(i)];
        const AsyncValue<CatalogCacheSnapshot> snapshot = b.watch(catalogCacheSnapshotProvider(c.section));
        // A snapshot that is loading or has failed is replaced by the empty one, not by the one
        // shown before.
        c.snapshot = snapshot.isData() ? snapshot.requireValue() : CatalogCacheSnapshot::empty();
        c.failureReason = failureReasonOf(catalog_download::stateFor(states, c.section));
        updateCatalogTile(i);
    }
}

// Draws one catalogue tile in one of two states: progress, with a fixed text and an indicator, or
// idle, with the count, optional lines for the last update and a failure, and the refresh button.
// It is called from refresh, retranslate and the tile's progress callback, so it must be able to
// run any number of times without piling up widgets.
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
        // A new indicator is made only on entering the progress state; further progress values
        // leave the running one in place.
        if (!c.showingProgress || !c.hasTrailing)
            surface->setTrailing(new CatalogProgressIndicator);
    } else {
        // Live TV has a translated phrase for its count. The others join the number and the
        // section's label in lower case: 1204 items under the label "Movies" give "1,204 movies"
        // in English.
        QString subtitle = c.section == HomeCatalogSection::liveTv
                               ? channelCountText(c.snapshot.itemCount)
                               : formatCatalogCount(c.snapshot.itemCount, texts.locale()) + QLatin1Char(' ') +
                                     texts.locale().toLower(texts.sectionLabel(index));
        if (c.snapshot.lastSyncedAt && window()->width() >= 700) {
            // lastSyncedAt is in microseconds and Qt takes milliseconds, so 5,000,000 becomes
            // 5,000.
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
        // Compared before the new text is set, so that a refresh which changes nothing writes no
        // log entry. Only the first line, the count, is logged, although a change in a later line
        // triggers the entry too.
        if (surface->content().subtitle != subtitle)
            qCInfo(uiLog, "home tile %s: %s", qPrintable(surface->content().title), qPrintable(subtitle.section(u'\n', 0, 0)));
        surface->setSubtitle(subtitle);
        // True for a tile just built and for one that leaves the progress state; otherwise the
        // present button is kept, and with it its keyboard focus.
        if (c.showingProgress || !c.hasTrailing) {
            auto *button = new HomeRefreshButton;
            button->setObjectName(QStringLiteral("home-refresh-") + sectionKey(c.section));
            button->setToolTip(texts.text(AppText::refresh));
            // The section is captured by value. With this screen as the context object, Qt drops
            // the connection when the screen is destroyed.
            connect(button, &QAbstractButton::clicked, this, [this, section = c.section] {
                detach(refreshHomeSection(section), homeLog, "refreshing a section");
            });
            surface->setTrailing(button);
        }
        // Done on each idle call and not just when the button is made, because a playlist can be
        // selected or removed while the same button stays.
        surface->trailing()->setEnabled(_hasPlaylist);
    }
    c.showingProgress = progress;
    c.hasTrailing = true;
    // Offers the refresh button's action on the whole tile. It is set in both states, and an empty
    // function takes it away when there is no playlist.
    if (_hasPlaylist)
        c.tile->setOnLongPress([this, section = c.section] {
            detach(refreshHomeSection(section), homeLog, "refreshing a section");
        });
    else
        c.tile->setOnLongPress({});
}

// The result is valid only until the next language change, when retranslate replaces the tiles;
// ask again instead of keeping the pointer.
HomeTile *HomeScreen::catalogTile(HomeCatalogSection section) const
{
    return _catalog[static_cast<std::size_t>(section)]->tile;
}

CatalogTileProgress *HomeScreen::catalogProgress(HomeCatalogSection section) const
{
    return _catalog[static_cast<std::size_t>(section)]->progress;
}

// Compares with the title on screen, so the text has to be in the page's present language. Returns
// the first match in the order the tiles were made, or null.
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

// Returns the text as shown, with all its lines; while a download runs that is the updating text
// and not the count.
QString HomeScreen::catalogSubtitle(HomeCatalogSection section) const
{
    HomeTile *t = catalogTile(section);
    return t ? t->surface()->content().subtitle : QString();
}

void HomeScreen::selectTab(int tab)
{
    // Does nothing when the screen has no container above it.
    if (ProviderContainer *container = ProviderContainer::of(this))
        container->notifier(shellTabProvider)->select(tab);
}

} // namespace kestro

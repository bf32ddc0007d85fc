/*
 * Builds the page's fixed views once, then shows, hides, fills or moves them as provider values
 * and the page width change. Provider changes come through the binding into refresh, which picks
 * the loading, error or data view, rebuilds the cards when the list or the selection differs, and
 * ends by handing the panel its data. Width changes come through the event filter on the body into
 * applyLayout, which places the heading, the inline form and the card grid. Card buttons start
 * detached coroutines that act on providers rather than on the cards, so their results return
 * through refresh. Those coroutines can outlive the page and therefore test a QPointer before
 * touching it after a suspension.
 */
#include "features/sources/presentation/source_profiles_screen.h"

#include "features/account/application/device_access_identity.h"
#include "features/account/application/account_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "features/sources/application/source_providers.h"
#include "services/ui_log.h"
#include "errors/user_facing_error_message.h"
#include "buttons/app_icon_button.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_layout.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/app_state_card.h"
#include "widgets/equal_cell_grid.h"
#include "widgets/section_state_body.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/confirm_stop_watching.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "features/account/application/cloud_account_sync.h"
#include "features/sources/data/playlist_save_exception.h"
#include "features/sources/presentation/playlist_access_panel.h"
#include "features/sources/presentation/source_profile_form.h"
#include "features/sources/presentation/source_profile_form_rules.h"
#include "features/sources/presentation/source_profiles_layout.h"
#include "features/sources/presentation/sources_kit.h"
#include "notifications/app_snack_bar.h"
#include "grid/overlay_scroll_bar_style.h"
#include "identity/format_expiry_date.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "playlists/playlist_manager_widgets.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestro {

Q_LOGGING_CATEGORY(sourcesScreenLog, "kestro.sources.screen")

namespace {

// Alpha comes first in a QRgb, so the leading FF makes the fill opaque; it is read with fromRgba,
// which keeps the alpha byte.
constexpr QRgb kActiveFill = 0xFF123126;

// The kind the card shows, for the window's log.
const char *profileKind(const SourceProfile &profile)
{
    // A missing path and an empty one count the same. The path is tested before the address, so a
    // profile that has both is a file.
    if (!profile.localFilePath.value_or(QString()).isEmpty())
        return "file";
    return source_profile_form::looksXtream(profile) ? "xtream" : "m3u";
}

// Tests in the same order as profileKind; change both together, or the log names another kind than
// the icon shows.
KestroIcon profileIcon(const SourceProfile &profile)
{
    if (!profile.localFilePath.value_or(QString()).isEmpty())
        return SourcesIcons::folder;
    if (source_profile_form::looksXtream(profile))
        return SourcesIcons::server;
    return SourcesIcons::link;
}

// A widget rather than layout spacing, so that a gap can be hidden or resized later, as
// applyLayout does with two of them.
QWidget *fixedGap(QWidget *parent, int height)
{
    auto *gap = new QWidget(parent);
    gap->setFixedHeight(height);
    return gap;
}

} // namespace

// The order matters: the first binding refresh near the end can already rebuild cards and run
// applyLayout, which use the heading, list, grid and form panel, so all of these must exist by
// then.
SourceProfilesScreen::SourceProfilesScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("source-profiles-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page frame: the window's gutters left and right, 16 (6 compact) above and below.
    _body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _scaffold = new AppPageScaffold(_body, true, Qt::transparent, this);
    outer->addWidget(_scaffold);
    // The body is watched instead of the screen because the layout is decided on the body's width,
    // which lies inside the page frame's gutters.
    _body->installEventFilter(this);

    // Loading and error states: the section's frame around a spinner or the error card.
    _stateView = new QWidget(_body);
    auto *stateLayout = new QVBoxLayout(_stateView);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    _spinner = new SourcesSpinner(36, spinnerBox);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _loadingView = new SectionStateBody(appText(this, AppText::playlists), spinnerBox, _stateView);
    _loadingView->setObjectName(QStringLiteral("playlist-loading"));
    stateLayout->addWidget(_loadingView);
    AppButton *refreshButton = makeAppButton(appText(this, AppText::refresh), AppButtonVariant::primary, SourcesIcons::refresh,
                                             [this] {
                                                 if (ProviderContainer *container = ProviderContainer::of(this))
                                                     container->invalidate(sourceProfilesControllerProvider);
                                             });
    refreshButton->setObjectName(QStringLiteral("playlist-refresh-button"));
    _errorCard = new AppStateCard(SourcesIcons::error, appText(this, AppText::sourceLibraryUnavailable),
                                  appText(this, AppText::couldNotLoadPlaylistsPleaseTry), refreshButton);
    _errorCard->setObjectName(QStringLiteral("playlist-error-card"));
    _errorView = new SectionStateBody(appText(this, AppText::playlists), _errorCard, _stateView);
    stateLayout->addWidget(_errorView);
    bodyLayout->addWidget(_stateView);

    // The data state.
    _dataView = new QWidget(_body);
    _dataLayout = new QVBoxLayout(_dataView);
    _dataLayout->setContentsMargins(0, 0, 0, 0);
    _dataLayout->setSpacing(0);
    auto *back = new AppBackButton([this] { goBack(); });
    back->setObjectName(QStringLiteral("playlist-back-button"));
    // The trailing control is left null here; refreshAddControl fills it once the heading exists.
    _heading = new PlaylistManagerHeading(appText(this, AppText::playlists), back, nullptr, _dataView);
    _wideGap = fixedGap(_dataView, 16);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    _listScroll = makePageScrollArea(_dataView);
    _listScroll->setObjectName(QStringLiteral("playlist-list"));
    // The panel's and the cards' buttons are the list's Tab stops (each scrolled into view as it takes
    // the focus): the area itself, which could not show the focus, is none.
    _listScroll->setFocusPolicy(Qt::NoFocus);
    auto *listContent = new QWidget;
    _listLayout = new QVBoxLayout(listContent);
    _listLayout->setContentsMargins(0, 0, 0, 8);
    _listLayout->setSpacing(0);
    _listTopGap = fixedGap(listContent, 8);
    _listLayout->addWidget(_listTopGap);
    _panel = new PlaylistAccessPanel(listContent);
    _listLayout->addWidget(_panel);
    _listLayout->addWidget(fixedGap(listContent, 8));
    _emptyCard = new AppStateCard(SourcesIcons::playlistAdd, appText(this, AppText::noSourcesYet),
                                  appText(this, AppText::addOneProviderAndTheTV), nullptr, listContent);
    _emptyCard->setObjectName(QStringLiteral("playlist-empty-card"));
    _listLayout->addWidget(_emptyCard);
    _grid = new EqualCellGrid(listContent);
    _grid->setObjectName(QStringLiteral("playlist-card-grid"));
    _listLayout->addWidget(_grid);
    _listLayout->addStretch(1);
    _listScroll->setWidget(listContent);
    listContent->setAutoFillBackground(false);
    OverlayScrollBarStyle::install(_listScroll);
    // Stretch 4 against 6: at a width of 1016, the 16 spacing leaves 1000, shared as 400 for the
    // list and 600 for the form as far as their minimum sizes allow. With the form hidden, the
    // list takes the full width.
    row->addWidget(_listScroll, 4);
    _formPanel = new SourceProfileFormPanel(_dataView);
    row->addWidget(_formPanel, 6);
    _dataLayout->addWidget(_heading);
    _dataLayout->addWidget(_wideGap);
    _dataLayout->addLayout(row, 1);
    bodyLayout->addWidget(_dataView);

    // Replaces the header's default for _labelledAdd with the answer for the present width and
    // gives the heading its first button.
    refreshAddControl();
    ProviderContainer *container = ProviderContainer::of(this);
    if (container) {
        // Without a container there is no binding, so code that uses _binding later has to test it
        // for null.
        _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &binding) { refresh(binding); });
        _binding->refresh();
    }
    // Needed even after the refresh above: that one reaches applyLayout only when it rebuilds
    // cards, which it does not while the list is loading, failed or empty.
    applyLayout();
}

SourceProfilesScreen::~SourceProfilesScreen()
{
    // Ends the connection while the members still exist; QObject's own cleanup would run only
    // after they are destroyed.
    QObject::disconnect(_syncFinished);
}

double SourceProfilesScreen::pageWidth() const
{
    return _body->width();
}

SourceProfileForm *SourceProfilesScreen::inlineForm() const
{
    return _formPanel->form();
}

QWidget *SourceProfilesScreen::inlinePanel() const
{
    return _formPanel;
}

// Runs at construction and again whenever the binding is marked or a watched value changes. It
// must stay repeatable: each pass replaces the sync connection and recomputes the fields the panel
// reads.
void SourceProfilesScreen::refresh(ConsumerBinding &binding)
{
    const AsyncValue<QList<SourceProfile>> profiles = binding.watch(sourceProfilesControllerProvider);
    const std::optional<SourceProfile> selected = binding.watch(selectedSourceProfileProvider);
    const AsyncValue<std::optional<DeviceAccessIdentity>> identity = binding.watch(deviceAccessIdentityProvider);

    // A sync in flight (started by its timer, a resume or this page) shows on the reload button. The
    // sync is not started from here: the root view owns its first run.
    QObject::disconnect(_syncFinished);
    bool syncRunning = false;
    // Only looks at a sync provider that already exists, so that showing this page does not bring
    // one into being.
    if (binding.container().exists(cloudAccountSyncProvider)) {
        const std::shared_ptr<CloudAccountSyncNotifier> sync = binding.notifier(cloudAccountSyncProvider);
        if (CloudAccountSync *running = sync->sync()) {
            // The run may finish after the binding is gone, so the handler holds a guarded
            // pointer. Marking the binding leads to another pass, which reads isRunning again and
            // releases the reload button.
            QPointer<ConsumerBinding> bound(&binding);
            _syncFinished = QObject::connect(running, &CloudAccountSync::runFinished, this, [bound] {
                if (bound)
                    bound->markNeedsRefresh();
            });
        }
        syncRunning = sync->isRunning();
    }
    // The page's own request counts as well as the sync's state; otherwise a refresh arriving
    // between the press and the end of the request could release the button too early.
    _reloading = _reloadRequested || syncRunning;

    // An identity that is still loading or has failed gives none, and then all three texts are
    // cleared together, so the panel never mixes values of two identities.
    const std::optional<DeviceAccessIdentity> known = identity.valueOr(std::nullopt);
    _deviceIdentifier = known ? std::optional<QString>(known->deviceIdentifier) : std::nullopt;
    _deviceKey = known ? std::optional<QString>(known->deviceKey) : std::nullopt;
    _siteAddress = known ? std::optional<QString>(known->websiteAddress) : std::nullopt;

    // Only a missing value takes the list away: a state that still holds a list shows it. Without
    // a value, an error selects the error card and anything else the spinner. The early return
    // leaves the cards and _profiles as they were.
    if (!profiles.hasValue()) {
        showState(!profiles.hasError(), profiles.hasError());
        return;
    }
    showState(false, false);
    const QList<SourceProfile> list = *profiles.valueOrNull();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    // Cards are made again only when the list, the selected id or the number of cards differs. A
    // change of an expiry date alone just rewrites a line below, so the buttons and their keyboard
    // focus survive it.
    if (list != _profiles || selectedId != _selectedId || _cards.size() != list.size())
        rebuildCards(list, selected);
    // The texts are set on every pass so that the refresh after a language change renews them.
    _emptyCard->setTexts(appText(this, AppText::noSourcesYet), appText(this, AppText::addOneProviderAndTheTV));
    _emptyCard->setVisible(list.isEmpty());
    _grid->setVisible(!list.isEmpty());
    for (int i = 0; i < list.size() && i < _cards.size(); ++i) {
        // Each card's expiry is watched separately, so a late answer brings another pass. While it
        // loads, when it failed or when there is no date, the card shows a dash.
        const AsyncValue<std::optional<Instant>> expiry = binding.watch(playlistExpiryProvider(list[i]));
        const std::optional<Instant> date = expiry.hasError() ? std::nullopt : expiry.valueOr(std::nullopt);
        const QString when = date ? formatExpiryDate(*date) : QStringLiteral("—");
        _cards[i]->setExpiryLine(appText(this, AppText::playlistExpires) + QStringLiteral(": ") + when);
    }
    // Comes last because the panel counts _profiles, which rebuildCards may just have replaced.
    refreshPanel();
}

// Builds the panel's whole data from the fields each time. Besides refresh, reloadPlaylists calls
// it directly, so the button shows the busy state at once instead of waiting for the binding.
void SourceProfilesScreen::refreshPanel()
{
    PlaylistAccessPanel::Data data;
    data.playlistCount = int(_profiles.size());
    data.deviceIdentifier = _deviceIdentifier;
    data.deviceKey = _deviceKey;
    data.siteAddress = _siteAddress;
    data.reloading = _reloading;
    data.onReload = [this] { detach(reloadPlaylists(), sourcesScreenLog, "reloading the playlists"); };
    _panel->setData(std::move(data));
}

// Both arguments false means the data view. Callers pass at most one as true; the loading and
// error views share one parent, so they would otherwise appear together.
void SourceProfilesScreen::showState(bool loading, bool failed)
{
    const bool data = !loading && !failed;
    _stateView->setVisible(!data);
    _dataView->setVisible(data);
    _loadingView->setVisible(loading);
    _errorView->setVisible(failed);
    _errorCard->setTexts(appText(this, AppText::sourceLibraryUnavailable), appText(this, AppText::couldNotLoadPlaylistsPleaseTry));
}

void SourceProfilesScreen::rebuildCards(const QList<SourceProfile> &profiles, const std::optional<SourceProfile> &selected)
{
    // Records what the cards are built from; refresh compares its next values with these two
    // fields to decide whether to build again.
    _profiles = profiles;
    _selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    // Deleted later rather than at once, because a handler of one of these cards' buttons may
    // still be running further up the call stack.
    for (PlaylistManagerCard *card : _cards)
        card->deleteLater();
    _cards.clear();
    for (const SourceProfile &profile : profiles) {
        const bool isSelected = _selectedId == profile.id;
        // Copied for the button's handler, which runs long after this loop variable is gone.
        const QString id = profile.id;
        // The active card's button differs in text, icon and fill but keeps the same action:
        // pressing it selects the profile again and leaves for the first tab.
        AppButton *use = makeAppButton(appText(this, isSelected ? AppText::active : AppText::useThisPlaylist),
                                       AppButtonVariant::secondary, isSelected ? SourcesIcons::check : KestroIcon{},
                                       [this, id] { detach(useProfile(id), sourcesScreenLog, "selecting a playlist"); });
        use->setObjectName(QStringLiteral("playlist-use-button"));
        if (isSelected)
            use->setFill(QColor::fromRgba(kActiveFill));
        // The handlers hold a copy of the profile as it was when the card was built. It stays
        // current because any change that makes the list compare unequal builds new cards.
        auto *edit = new AppIconButton({.icon = SourcesIcons::edit,
                                        .onPressed = [this, profile] { detach(openSourceProfileForm(this, profile), sourcesScreenLog, "the playlist dialog"); },
                                        .tooltip = appText(this, AppText::editPlaylist),
                                        .variant = AppButtonVariant::tertiary});
        edit->setObjectName(QStringLiteral("playlist-edit-button"));
        auto *remove = new AppIconButton({.icon = SourcesIcons::deleteIcon,
                                          .onPressed = [this, profile] { detach(deleteProfile(profile), sourcesScreenLog, "deleting a playlist"); },
                                          .tooltip = appText(this, AppText::deletePlaylist),
                                          .variant = AppButtonVariant::destructive});
        remove->setObjectName(QStringLiteral("playlist-delete-button"));
        // The line starts with the dash; refresh writes the real date once the card is in _cards.
        auto *card = new PlaylistManagerCard(profile.name, appText(this, AppText::playlistExpires) + QStringLiteral(": —"),
                                             isSelected, profileIcon(profile), use, edit, remove, _grid);
        card->setProperty("profileId", profile.id);
        qCInfo(uiLog, "playlist card: %s as %s", qPrintable(profile.name), profileKind(profile));
        // A child created under a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        _cards.append(card);
    }
    // Hands the new cards to the grid, which was last given the ones now due for deletion.
    applyLayout();
}

bool SourceProfilesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class returns false, so the body still handles its own
    // resize.
    if (watched == _body && event->type() == QEvent::Resize)
        applyLayout();
    return QWidget::eventFilter(watched, event);
}

void SourceProfilesScreen::changeEvent(QEvent *event)
{
    // Texts set once need renewing here. Clearing _profiles makes the next refresh see a different
    // list even though the playlists are the same, which forces new cards.
    if (event->type() == QEvent::LocaleChange) {
        _heading->setTitle(appText(this, AppText::playlists));
        refreshAddControl();
        _profiles.clear(); // the cards are made again in the new language
        if (_binding)
            _binding->markNeedsRefresh();
    }
    QWidget::changeEvent(event);
}

// Applies the width thresholds to the existing widgets. It runs on each resize of the body and
// after each card rebuild, so the costlier steps, moving the heading and replacing the add button,
// are done only when a threshold is crossed.
void SourceProfilesScreen::applyLayout()
{
    const AppLayout layout = AppLayout::of(this);
    const double width = pageWidth();
    const bool wide = source_profiles_layout::isWide(width);
    // Crossing the threshold moves the single heading: above both columns when the page becomes
    // wide, so it stays put while the list scrolls, and to the top of the scrolled list when it
    // becomes narrow.
    if (wide != _wide || _heading->parentWidget() == nullptr) {
        _wide = wide;
        if (wide) {
            // Taken out of the old layout before it gets its new parent; index 0 then puts it
            // above the gap that follows in either layout.
            _listLayout->removeWidget(_heading);
            _heading->setParent(_dataView);
            _dataLayout->insertWidget(0, _heading);
        } else {
            _dataLayout->removeWidget(_heading);
            _heading->setParent(_listScroll->widget());
            _listLayout->insertWidget(0, _heading);
        }
        // Setting a new parent hides a widget in Qt, so the heading must be shown again after the
        // move.
        _heading->show();
    }
    _wideGap->setVisible(_wide);
    // When wide, the 16 gap under the heading already separates it from the list, so the list's
    // own top gap shrinks to nothing.
    _listTopGap->setFixedHeight(_wide ? 0 : 8);
    _formPanel->setVisible(_wide);
    if (source_profiles_layout::labelledAddButton(width) != _labelledAdd)
        refreshAddControl();
    // At 620 wide, for example, a compact layout fits 620 / 300, rounded down to 2 columns, and a
    // regular one 620 / 360, so 1. At 340 the quotient is 0 and is raised to 1, while a page of
    // 900 or more has 1 column beside the form.
    _columns = source_profiles_layout::cardColumns(width, layout.compact());
    const double scale = AppThemeContext::displayScale(this);
    // The cast relies on the constructor, which creates _grid as an EqualCellGrid although the
    // field is a plain QWidget. The height follows the text scale: 48 * 1 + 116 = 164 at scale 1,
    // 188 at scale 1.5.
    static_cast<EqualCellGrid *>(_grid)->set(QList<QWidget *>(_cards.cbegin(), _cards.cend()), _columns,
                                             source_profiles_layout::cardSpacing(layout.compact()),
                                             source_profiles_layout::cardHeight(scale));
}

void SourceProfilesScreen::refreshAddControl()
{
    // Remembered so that applyLayout can tell when the width has crossed the threshold and the
    // button has to change its form.
    _labelledAdd = source_profiles_layout::labelledAddButton(pageWidth());
    QWidget *control = nullptr;
    if (_labelledAdd)
        control = makeAppButton(appText(this, AppText::newPlaylist), AppButtonVariant::primary, SourcesIcons::add,
                                [this] { addPressed(); });
    else
        control = new AppIconButton({.icon = SourcesIcons::add,
                                     .onPressed = [this] { addPressed(); },
                                     .tooltip = appText(this, AppText::newPlaylist),
                                     .variant = AppButtonVariant::primary});
    // Both forms carry the same object name and the same action, so whoever looks the button up
    // need not know which one is present.
    control->setObjectName(QStringLiteral("create-source-button"));
    _heading->setTrailing(control);
}

// When wide, the form is already on the page and only gets the focus; otherwise a dialog opens,
// without a profile since the playlist is new.
void SourceProfilesScreen::addPressed()
{
    if (_wide)
        inlineForm()->focusName();
    else
        detach(openSourceProfileForm(this, std::nullopt), sourcesScreenLog, "the playlist dialog");
}

void SourceProfilesScreen::goBack()
{
    // A page pushed onto a navigator is popped; when there is nothing to pop, the back button
    // switches the shell to its first tab instead.
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->canPop()) {
        navigator->maybePop();
        return;
    }
    if (ProviderContainer *container = ProviderContainer::of(this))
        container->notifier(shellTabProvider)->select(0);
}

// The id is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the first co_await suspends.
QCoro::Task<void> SourceProfilesScreen::useProfile(QString id)
{
    QPointer<SourceProfilesScreen> self(this);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container)
        co_return;
    try {
        const std::shared_ptr<SelectedSourceProfileIdNotifier> selection = container->notifier(selectedSourceProfileIdProvider);
        QCoro::Task<void> selecting = selection->select(id);
        co_await std::move(selecting);
        // Reached only after the selection has succeeded, so a failure leaves the user on this
        // page with a message. It needs the container but not the page, which may be gone by now.
        if (container)
            container->notifier(shellTabProvider)->select(0);
    } catch (const std::exception &error) {
        qCWarning(sourcesScreenLog) << "selecting a playlist failed:" << error.what();
        if (self)
            showAppSnackBar(this, userFacingErrorMessage(this, error));
    }
}

// Asks first, then deletes through the controller. No card is removed here: the page follows the
// watched list, and a failed deletion only brings a message.
QCoro::Task<void> SourceProfilesScreen::deleteProfile(SourceProfile profile)
{
    QPointer<SourceProfilesScreen> self(this);
    // Makes both dialog buttons; the destructive flag tells them apart and decides the variant,
    // the icon and the object name.
    KestroActionBuilder buildAction = [](const QString &label, bool destructive, std::function<void()> onPressed) -> QWidget * {
        AppButton *button = makeAppButton(label, destructive ? AppButtonVariant::destructive : AppButtonVariant::secondary,
                                          destructive ? SourcesIcons::deleteIcon : KestroIcon{}, std::move(onPressed));
        button->setObjectName(destructive ? QStringLiteral("confirm-delete-button") : QStringLiteral("confirm-cancel-button"));
        return button;
    };
    const QString title = appText(this, AppText::deleteNameQuestion, {{u"name", profile.name}});
    const QString message = appText(this, AppText::thisRemovesThePlaylistFromThis);
    const QString cancel = appText(this, AppText::cancel);
    const QString remove = appText(this, AppText::deleteAction);
    try {
        QCoro::Task<bool> asking = showKestroConfirmation(this, title, message, buildAction, cancel, remove);
        const bool confirmed = co_await std::move(asking);
        // The page can be destroyed while the question is open, so it is tested before this is
        // used again for the container lookup.
        if (!confirmed || !self)
            co_return;
        QPointer<ProviderContainer> container = ProviderContainer::of(this);
        if (!container)
            co_return;
        const std::shared_ptr<SourceProfilesController> controller = container->notifier(sourceProfilesControllerProvider);
        QCoro::Task<void> deleting = controller->deleteProfile(profile.id);
        co_await std::move(deleting);
    } catch (const PlaylistSaveException &error) {
        // This exception carries its own sentence for the user, which is shown instead of the
        // general message for other errors.
        if (self)
            showAppSnackBar(this, userMessageText(AppLocalizations::of(this), UserMessage{error.sentence()}));
    } catch (const std::exception &error) {
        qCWarning(sourcesScreenLog) << "deleting a playlist failed:" << error.what();
        if (self)
            showAppSnackBar(this, userFacingErrorMessage(this, error));
    }
}

QCoro::Task<void> SourceProfilesScreen::reloadPlaylists()
{
    QPointer<SourceProfilesScreen> self(this);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    // _reloading is also true during a sync that something else started, so a press in that time
    // does nothing rather than starting a second run.
    if (!container || _reloading)
        co_return;
    // Both flags are set before the first suspension: a second press is then turned away, and a
    // refresh during the run keeps the button busy through _reloadRequested.
    _reloadRequested = true;
    _reloading = true;
    refreshPanel();
    try {
        const std::shared_ptr<CloudAccountSyncNotifier> sync = container->notifier(cloudAccountSyncProvider);
        QCoro::Task<CloudAccountSyncOutcome> running = sync->reload();
        // A failed run reports its failure inside the outcome rather than by throwing; the handler
        // below covers exceptions from starting or awaiting it.
        const std::exception_ptr failure = (co_await std::move(running)).failure;
        // The user asked for this run: a failure gets its sentence (the quiet runs keep it to the log).
        if (failure && self)
            showAppSnackBar(this, userFacingErrorMessage(this, failure));
    } catch (const std::exception &error) {
        qCWarning(sourcesScreenLog) << "reloading the playlists failed:" << error.what();
        if (self)
            showAppSnackBar(this, userFacingErrorMessage(this, error));
    }
    // Reached after success and failure alike, so the flags cannot stay set on a living page; on a
    // destroyed one no member may be touched.
    if (!self)
        co_return;
    _reloadRequested = false;
    _reloading = false;
    refreshPanel();
    // The flags were cleared without asking the sync, so another pass reads its real state and
    // shows the button busy again if a run is still going.
    if (_binding)
        _binding->markNeedsRefresh();
}

} // namespace kestro

#include "app/kestro_player_app.h"

#include "app/app_entry_screen.h"
#include "app/providers.h"
#include "services/ui_log.h"
#include "app/ui_notice_log.h"
#include "widgets/app_navigation_shell.h"
#include "core/theme/app_theme_context.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/floating_player_host.h"
#include "features/player/presentation/player_screen.h"
#include "home/catalog_progress_scope.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "state/consumer_binding.h"
#include "update/kestro_update_notice.h"
#include "core/async/detach.h"

#include <QApplication>
#include <QFuture>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <utility>

namespace kestro {

// When the first frame is drawn and when the window first shows one (QT_LOGGING_RULES="kestro.startup.info=true").
Q_LOGGING_CATEGORY(startupLog, "kestro.startup", QtWarningMsg)

namespace {

// The media engine's first start waits for the window's first frame on screen (and the environment's
// delay after it), or this long after the first build for a window that is not shown.
constexpr std::chrono::milliseconds kLatestMediaEngineStart(2000);

} // namespace

KestroPlayerApp::KestroPlayerApp(std::shared_ptr<const AppEnvironment> environment, std::vector<Override> overrides,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kestro-player-app"));
    setWindowTitle(QStringLiteral("KestroPlayer"));
    overrides.insert(overrides.begin(), appEnvironmentProvider.overrideWithValue(std::move(environment)));
    _container = std::make_unique<ProviderContainer>(std::move(overrides));
    _container->attachTo(this);
    AppThemeContext::install(this, AppTheme::dark());
    AppLocalizationScope::install(this, resolveAppLanguage(std::nullopt));
    setAutoFillBackground(true);

    // The application layer: the routed pages, wrapped by the update notice.
    _layer = new QWidget(this);
    _layer->setObjectName(QStringLiteral("application-layer"));
    // The marker of the main application's root around every routed page.
    _scope = new AppShortcutsScope(nullptr, _layer);
    // The window's one catalogue progress host: while a section downloads, everything routed is inert.
    _progress = new CatalogProgressScope(_scope, _layer);
    _progress->setTimerScheduler(_container->read(appEnvironmentProvider)->timers);
    _progress->setClock(_container->read(appEnvironmentProvider)->clock);
    _navigator = new Navigator;
    _navigator->setObjectName(QStringLiteral("app-router"));
    // The router's one observer tells the update notice, which wraps the routed pages, about its top.
    _updateObserver = std::make_unique<KestroUpdateObserver>();
    _navigator->addObserver(_updateObserver.get());
    _updateNotice = new KestroUpdateNotice(_updateObserver.get(), _navigator);
    _scope->setChild(_updateNotice);
    QHash<QString, Navigator::RouteFactory> routes;
    QPointer<QWidget> self(this);
    routes.insert(QStringLiteral("/"), [self] {
        return PageRoute::create([self]() -> QWidget * { return new AppEntryScreen(self); }, QStringLiteral("/"));
    });
    routes.insert(QStringLiteral("/player"), [] {
        return PageRoute::create(
            []() -> QWidget * { return new PlayerScreen; },
            QStringLiteral("/player"));
    });
    _navigator->setRouteTable(std::move(routes));
    installUiLog(this, _navigator);
    installNoticeLog();
    detach(_navigator->pushNamed(QStringLiteral("/")), startupLog, "the first page");

    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
}

void KestroPlayerApp::installFloatingPlayerHost(std::shared_ptr<MultiWindow> windows)
{
    if (_floatingHost || !windows)
        return;
    FloatingPlayerHost::Options options;
    options.timers = _container->read(appEnvironmentProvider)->timers;
    QPointer<KestroPlayerApp> self(this);
    options.localeCode = [self] {
        const AppLocalizationScope *scope = self ? AppLocalizationScope::find(self) : nullptr;
        return appLanguageCode(scope ? scope->language() : AppLanguage::en);
    };
    options.revealPlayer = [self](const PlaybackSourcePtr &) {
        if (!self)
            return;
        const Route *top = self->_navigator->top();
        if (top && top->name() == u"/player")
            return;
        detach(self->_navigator->pushNamed(QStringLiteral("/player")), startupLog, "the player page");
    };
    _installFloatingHost = [this, windows = std::move(windows), options = std::move(options)]() mutable {
        _floatingHost = new FloatingPlayerHost(_container->read(playbackControllerProvider).get(), std::move(windows),
                                               std::move(options), this);
    };
    if (_playbackPrepared)
        std::exchange(_installFloatingHost, {})();
}

void KestroPlayerApp::whenStartSettingsApplied(std::function<void()> callback)
{
    _startSettingsApplied = std::move(callback);
    // The build that applies them runs the callback once both are read.
    const QPointer<KestroPlayerApp> self(this);
    for (CompletionLatch *read : {&_container->notifier(preferredLocaleProvider)->storedRead(),
                                  &_container->notifier(displayScaleProvider)->storedRead()})
        read->whenDone([self] {
            if (self)
                self->_binding->markNeedsRefresh();
        });
}

void KestroPlayerApp::preparePlayback()
{
    if (_playbackScheduled)
        return;
    _playbackScheduled = true;
    // The playback controller starts the media engine (a core, its threads and the video output): work
    // of its own, done once the window's first frames are out and the engine's first start is done on
    // a worker. Whatever needs it sooner makes it then.
    QTimer::singleShot(kLatestMediaEngineStart, this, &KestroPlayerApp::startMediaEngineWarmUp);
}

void KestroPlayerApp::startMediaEngineWarmUp()
{
    if (std::exchange(_warmUpStarted, true))
        return;
    const std::function<QFuture<void>()> &warmUp = _container->read(appEnvironmentProvider)->warmUpMediaEngine;
    if (!warmUp) {
        finishPlaybackPreparation();
        return;
    }
    (void)warmUp().then(this, [this] { finishPlaybackPreparation(); });
}

void KestroPlayerApp::finishPlaybackPreparation()
{
    if (std::exchange(_playbackPrepared, true))
        return;
    (void)_container->read(playbackControllerProvider);
    if (_installFloatingHost)
        std::exchange(_installFloatingHost, {})();
}

KestroPlayerApp::~KestroPlayerApp()
{
    delete _floatingHost;
    _floatingHost = nullptr;
    // The views go before the container that they read.
    delete _binding;
    _binding = nullptr;
    _navigator->removeObserver(_updateObserver.get());
    delete _layer;
    // The main window goes only at the end of the program.
    disposeWindowContainer(*_container, true);
}

void KestroPlayerApp::build(ConsumerBinding &b)
{
    // The playback controller, which the floating player host needs, comes right after the first
    // frame; the update record of the cloud account sync is watched.
    preparePlayback();
    const AsyncValue<std::optional<AppUpdate>> sync = b.watch(cloudAccountSyncProvider);
    const std::optional<AppUpdate> update = sync.valueOr(std::nullopt);
    if (update != _updateNotice->update())
        _updateNotice->setUpdate(update);

    const std::optional<SourceProfile> selected = b.watch(selectedSourceProfileProvider);
    // The guide is prepared in the background; the shell does not wait for it.
    if (selected)
        (void)b.watch(epgPreparationProvider);

    const std::optional<QLocale> requested = b.watch(preferredLocaleProvider);
    const AppLanguage language =
        resolveAppLanguage(requested ? std::optional<QString>(requested->name()) : std::nullopt);
    AppLocalizationScope *scope = AppLocalizationScope::find(this);
    if (!scope || scope->language() != language) {
        AppLocalizationScope::install(this, language);
        qCInfo(uiLog, "language: %s", qPrintable(appLanguageCode(language)));
    }

    const QList<int> downloading = catalog_download::downloadingSections(b.watch(catalogDownloadStateProvider));
    _progress->setLockedSections(QSet<int>(downloading.cbegin(), downloading.cend()));

    const double scale = b.watch(displayScaleProvider);
    if (AppThemeContext::displayScale(this) != scale) {
        AppThemeContext::setDisplayScale(this, scale);
        qCInfo(uiLog, "display scale: %g", scale);
    }
    if (_startSettingsApplied && _container->notifier(preferredLocaleProvider)->storedRead().done() &&
        _container->notifier(displayScaleProvider)->storedRead().done())
        QTimer::singleShot(0, this, std::exchange(_startSettingsApplied, {}));
}

bool KestroPlayerApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _exposureWatched && event->type() == QEvent::Expose && _exposureWatched->isExposed()) {
        _exposureWatched->removeEventFilter(this);
        _exposureWatched.clear();
        if (!std::exchange(_paintedOnScreen, true)) {
            // Handled after this event, whose handling draws the frame.
            QTimer::singleShot(0, this, [this] {
                qCInfo(startupLog, "first frame on screen");
                QTimer::singleShot(_container->read(appEnvironmentProvider)->mediaEngineStartDelay, this,
                                   &KestroPlayerApp::startMediaEngineWarmUp);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KestroPlayerApp::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!_painted) {
        _painted = true;
        qCInfo(startupLog, "first frame");
    }
}

void KestroPlayerApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first frame is drawn while the window is still hidden; the one that shows it, drawn when
    // the window is first exposed, is the window's largest paint, and the start's own work follows it.
    // The media engine's threads, started with them, would take the cores from them: they start a
    // while after that frame.
    if (_paintedOnScreen || _exposureWatched)
        return;
    if (QWindow *handle = window()->windowHandle()) {
        handle->installEventFilter(this);
        _exposureWatched = handle;
    }
}

void KestroPlayerApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layer->setGeometry(rect());
    _progress->setGeometry(_layer->rect());
}

} // namespace kestro

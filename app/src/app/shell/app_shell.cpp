#include "app/shell/app_shell.h"

#include "animation/ticker_mode.h"
#include "app/providers.h"
#include "app/shell/font_preparation.h"
#include "services/font_readiness.h"
#include "services/ui_log.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_navigation_shell.h"
#include "widgets/lazy_consumer_binding.h"
#include "engine/event_turn.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "home/catalog_progress_scope.h"
#include "navigation/navigator.h"
#include "state/consumer_binding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace kestro {

namespace {

// The shell's idle-time preparation: it starts a moment after the first frame, once the first page's
// own follow-up turns are out, and takes one small piece of work per turn, one turn after another
// (whatever else is waiting runs between two), so that it is done before a page is likely opened.
constexpr std::chrono::milliseconds kPreparationDelay(120);
constexpr std::chrono::milliseconds kPreparationInterval(0);

QWidget *emptySlot(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedSize(0, 0);
    return box;
}

// The first widget inside root that Tab would give focus to, or nullptr.
QWidget *firstTabStop(QWidget *root)
{
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (!root->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

} // namespace

AppShell::AppShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-shell"));
    connect(&FontReadiness::instance(), &FontReadiness::preparationRequested, this,
            [this] { prepareFonts(std::chrono::milliseconds(0)); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QWidget;
    _layout = new QStackedLayout(_stack);
    _layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < ShellTab::count; ++i) {
        _slots[static_cast<std::size_t>(i)] = emptySlot(_stack);
        _layout->addWidget(_slots[static_cast<std::size_t>(i)]);
    }
    _frame = new AppNavigationShell(_stack, this);
    outer->addWidget(_frame);
    _closeApplication = [this] {
        if (QWidget *w = window())
            w->close();
    };
    _progressLocked = [](const QWidget *widget) { return CatalogProgressScope::lockedOf(widget); };
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &binding) { rebuild(binding); });
    _binding->bind();
}

AppShell::~AppShell() = default;

void AppShell::rebuild(ConsumerBinding &binding)
{
    const int tab = std::clamp(binding.watch(shellTabProvider), 0, ShellTab::count - 1);
    // Watched so that the shell follows them; isBusy reads them when asked.
    binding.watch(homeRefreshControllerProvider);
    binding.watch(catalogDownloadStateProvider);
    show(tab, binding.container());
}

bool AppShell::isBusy() const
{
    if (_progressLocked && _progressLocked(this))
        return true;
    ProviderContainer *container = _binding->container();
    if (!container)
        return false;
    ProviderContainer &binding = *container;
    if (binding.read(homeRefreshControllerProvider).isLoading())
        return true;
    return !catalog_download::downloadingSections(binding.read(catalogDownloadStateProvider)).isEmpty();
}

bool AppShell::hasPage(int index) const
{
    return page(index) != nullptr;
}

QWidget *AppShell::page(int index) const
{
    if (index < 0 || index >= ShellTab::count)
        return nullptr;
    return _pages[static_cast<std::size_t>(index)];
}

void AppShell::show(int index, ProviderContainer &container)
{
    _wanted = index;
    const auto slotIndex = static_cast<std::size_t>(index);
    if (!_pages[slotIndex]) {
        // First time shown: the tab's slot and its page, kept from now on.
        auto *slot = new QWidget(_stack);
        slot->setObjectName(QStringLiteral("shell-page-%1").arg(index));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *placeholder = _slots[slotIndex];
        _layout->removeWidget(placeholder);
        delete placeholder;
        _layout->insertWidget(index, slot);
        _slots[slotIndex] = slot;
        const std::shared_ptr<const ShellPages> pages = container.read(shellPagesProvider);
        QWidget *page = pages->build(index, slot);
        layout->addWidget(page);
        _pages[slotIndex] = page;
        // On screen, the new page is laid out and drawn in a turn of its own: building it and
        // drawing it are two pieces of work, not one long stall.
        if (isVisible()) {
            runInOwnTurn(this, [this, index] {
                if (_wanted == index)
                    switchTo(index);
            });
            return;
        }
    }
    switchTo(index);
}

void AppShell::switchTo(int index)
{
    const auto slotIndex = static_cast<std::size_t>(index);
    if (index == _current && _layout->currentIndex() == index)
        return;

    QWidget *previous = _current >= 0 ? _slots[static_cast<std::size_t>(_current)] : nullptr;
    QWidget *focused = QApplication::focusWidget();
    const bool focusInPrevious = previous && focused && previous->isAncestorOf(focused);
    _current = index;
    static constexpr const char *names[ShellTab::count] = {"home", "playlists", "live-tv", "movies", "series",
                                                           "favorites", "settings"};
    qCInfo(uiLog, "tab: %s", names[index]);
    for (int i = 0; i < ShellTab::count; ++i)
        TickerMode::setEnabled(_slots[static_cast<std::size_t>(i)], i == index);
    _layout->setCurrentIndex(index);
    QWidget *stop = firstTabStop(_slots[slotIndex]);
    if (!stop)
        return;
    if (focusInPrevious || (focused == nullptr && isActiveWindow())) {
        stop->setFocus(Qt::OtherFocusReason);
    } else if (focused && !isAncestorOf(focused) && focused != this) {
        // A page above the shell has the keyboard (the player opened from a tab): when it closes, the
        // keyboard comes to the tab shown now, not to the one left.
        if (Navigator *navigator = Navigator::of(this))
            navigator->setFocusOnReturn(stop);
    }
}

bool AppShell::handleSystemBack()
{
    if (isBusy())
        return false;
    if (_closeApplication)
        _closeApplication();
    return true;
}

void AppShell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Back) {
        event->accept();
        handleSystemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppShell::prepareAhead()
{
    // Live TV's fonts are its first opening's largest cost: their engines, fallbacks and glyphs are
    // made here in small turns unless the page is already up (it asks for them itself when it first
    // makes its channels).
    if (hasPage(ShellTab::liveTv))
        return;
    prepareFonts(kPreparationDelay);
}

void AppShell::prepareFonts(std::chrono::milliseconds delay)
{
    if (_fontPreparation)
        return;
    std::vector<QFont> fonts = ChannelListScreen::firstFrameFonts();
    // The font the pages inherit, which its text fields start with before their own is set.
    fonts.push_back(font());
    _fontPreparation = new FontPreparation(std::move(fonts), this);
    _fontPreparation->start(delay, kPreparationInterval);
}

void AppShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppThemeContext::of(this).pageBackground);
    if (!_painted) {
        _painted = true;
        prepareAhead();
    }
}

} // namespace kestro

#pragma once

#include "app/shell/shell_pages.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

#include <array>
#include <functional>

class QStackedLayout;

namespace kestro {

class AppNavigationShell;
class FontPreparation;
class ConsumerBinding;
class LazyConsumerBinding;
class ProviderContainer;

// The main window's page once the entry chain is through: the seven tabs (ShellTab), one shown at a
// time, chosen by shellTabProvider. It draws no tab bar; pages switch tabs through the quick
// navigation of their top bars, selectAppDestination and ShellTabNotifier::select.
//
// A tab's page is built (from shellPagesProvider) the first time the tab is shown and then kept with
// its state; kept pages are hidden, so they take no keyboard focus, and their tickers are off
// (TickerMode). The shell finds its window's container when it is created below it, or else when it
// is put there.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(QWidget *parent = nullptr);
    ~AppShell() override;

    // The tab shown (the tab provider's value kept within 0..6). A page built while the shell is on
    // screen is shown in the turn after the one that built it.
    int currentTab() const { return _current; }
    // Whether the tab's page has been built, and the page (nullptr before).
    bool hasPage(int index) const;
    QWidget *page(int index) const;
    // A section downloads, the catalogue progress still shows, or the home refresh runs.
    bool isBusy() const;

    // The system back action: ignored while busy, otherwise the application is closed (the shell's
    // page is never popped). True when it closed.
    bool handleSystemBack();

    // How the application is closed; the window's close by default.
    void setCloseApplication(std::function<void()> close) { _closeApplication = std::move(close); }
    // Whether the nearest catalogue progress host has a section animating (CatalogProgressScope::lockedOf
    // by default).
    void setProgressLocked(std::function<bool(const QWidget *)> locked) { _progressLocked = std::move(locked); }
    // Prepares, after the shell's first frame and one font per turn, the fonts of the Live TV page while
    // that page is not yet built (nullptr before the first frame or when not needed).
    FontPreparation *fontPreparation() const { return _fontPreparation; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild(ConsumerBinding &binding);
    void show(int index, ProviderContainer &container);
    void switchTo(int index);
    void prepareAhead();
    void prepareFonts(std::chrono::milliseconds delay);

    LazyConsumerBinding *_binding = nullptr;
    AppNavigationShell *_frame = nullptr;
    QWidget *_stack = nullptr;
    QStackedLayout *_layout = nullptr;
    // One slot per tab: an empty box of zero size until the tab is first shown, then the page's slot.
    std::array<QWidget *, ShellTab::count> _slots{};
    std::array<QPointer<QWidget>, ShellTab::count> _pages{};
    int _current = -1;
    int _wanted = -1; // the tab last asked for, which a page built for an earlier one does not replace
    std::function<void()> _closeApplication;
    std::function<bool(const QWidget *)> _progressLocked;
    FontPreparation *_fontPreparation = nullptr;
    bool _painted = false;
};

} // namespace kestro

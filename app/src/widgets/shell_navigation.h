#pragma once

// app/src/widgets: the screen widgets that several features share (page frames, top bars, cards,
// pickers). They build on ui/, toolkit/, l10n/ and assets/ and include nothing of app/src/app or of the
// features: a widget takes what it needs as arguments, and what it asks of the tab shell through the
// interface below.
//
// What the shared page widgets ask of the application's tab shell without knowing it: to show a tab,
// to open Settings from a page, and whether a sub-page pushed over the shell lies in its navigation
// frame. The shell provides it (app/shell/shell_navigation.cpp); a widget reads it from its window's
// provider container.

#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace kestro {

class ConsumerBinding;
class ProviderContainer;

class ShellNavigation {
public:
    virtual ~ShellNavigation() = default;

    // Shows the shell's tab at once (0 Home, 2 Live TV, 3 Movies, 4 Series: the quick navigation
    // strip's tabs).
    virtual void selectTab(ProviderContainer &container, int tab) const = 0;
    // Shows Home.
    virtual void selectHome(ProviderContainer &container) const = 0;
    // The settings action of a page: opens the Settings tab, then, while context still lives, closes
    // the routes of its navigator down to the first.
    virtual QCoro::Task<void> openSettings(QWidget *context) const = 0;
    // Whether a sub-page pushed over the shell belongs in the navigation frame now; what it depends on
    // is watched through binding, so that the binding's owner follows it.
    virtual bool framesSubpages(ConsumerBinding &binding) const = 0;
};

// The window's shell as the widgets see it; tests may override it.
extern const Provider<std::shared_ptr<const ShellNavigation>> shellNavigationProvider;

} // namespace kestro

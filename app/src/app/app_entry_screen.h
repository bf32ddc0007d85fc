#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace kestro {

class ConsumerBinding;

// The page of the route "/": decides what the main window shows after start. The cloud account sync
// runs first behind the loading screen, then the playlist sources load, onboarding must be done, the
// entrance start-up prepares the selected playlist, and the parental PIN is asked for when one is
// set; then the tab shell shows. Each step has its own loading and error page with a retry.
class AppEntryScreen : public QWidget {
    Q_OBJECT
public:
    enum class Page { Loading, SourcesError, OnboardingError, Onboarding, StartupError, PinError, PinUnlock, Shell };

    explicit AppEntryScreen(QWidget *parent = nullptr);

    // The page shown and its widget. While the entry screen is on screen a new page shows in the turn
    // after the one that made it (pageChanged then), the page before staying until then.
    Page page() const { return _shownPage; }
    QWidget *currentPage() const { return _onScreen; }
    static QString pageName(Page page);

signals:
    void pageChanged(kestro::AppEntryScreen::Page page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build(ConsumerBinding &binding);
    void show(Page page, std::exception_ptr error = {});
    QWidget *makePage(Page page, std::exception_ptr error);
    void reveal();

    ConsumerBinding *_binding = nullptr;
    Page _page = Page::Loading;
    std::exception_ptr _error;
    QPointer<QWidget> _current;
    // The page shown, until the one asked for (_page, _current) takes its place.
    Page _shownPage = Page::Loading;
    QPointer<QWidget> _onScreen;
    bool _shown = false;
};

} // namespace kestro

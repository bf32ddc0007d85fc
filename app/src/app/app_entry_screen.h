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

    Page page() const { return _page; }
    QWidget *currentPage() const { return _current; }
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

    ConsumerBinding *_binding = nullptr;
    Page _page = Page::Loading;
    std::exception_ptr _error;
    QPointer<QWidget> _current;
    bool _shown = false;
};

} // namespace kestro

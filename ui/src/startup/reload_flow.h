#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;

namespace kestro {

class KestroStartupScreen;
class AppButton;

// The full reload of the libraries. The reload operation runs on a full-screen page that shows the
// loading screen and, when the operation fails, a page with "Retry" and "Back".
using ReloadOperation = std::function<QCoro::Task<void>()>;
// The dialog's actions; each closes the dialog through the navigator of the dialog it is given
// (Navigator::of(dialog)->pop(true) to go ahead).
using ReloadActionsBuilder = std::function<QList<QWidget *>(QWidget *dialog)>;

// Asks "Reload the app?"; when the answer is exactly true and context is still there, pushes the
// reload page on the window's root navigator. Completes when the flow ends (the dialog was declined,
// or the reload page was closed).
QCoro::Task<void> confirmLibraryReload(QWidget *context, ReloadActionsBuilder actions, QImage logo,
                                       ReloadOperation reload);

// The reload page: runs the operation once it is first shown and again on each "Retry".
class ReloadScreen : public QWidget {
    Q_OBJECT
public:
    ReloadScreen(QImage logo, ReloadOperation reload, QWidget *parent = nullptr);

    bool failed() const { return _failed; }
    // Runs the operation now (also what "Retry" does).
    void run();

signals:
    void failedChanged(bool failed);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The page's texts in the window's language (the page is made before it joins the window).
    void retranslate();
    static QCoro::Task<void> runOnce(QPointer<ReloadScreen> self, ReloadOperation reload);
    void setFailed(bool failed);

    ReloadOperation _reload;
    bool _failed = false;
    bool _started = false;
    QStackedLayout *_pages;
    KestroStartupScreen *_loading;
    QWidget *_failure;
    QLabel *_failureTitle;
    QLabel *_failureMessage;
    AppButton *_retry;
    AppButton *_back;
};

} // namespace kestro

#pragma once

#include "controls/kestro_control_style.h"
#include "controls/kestro_pressable.h"
#include "features/account/domain/app_update.h"
#include "navigation/navigator.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;

namespace kestro {

class KestroLabel;

// Opens an address in the default browser: true when it was opened. A throw (a platform error) counts as
// not opened.
using KestroUrlOpener = std::function<bool(const QUrl &)>;

// The one navigator observer of the application router: tells the update notice when the router's top
// route changes.
class KestroUpdateObserver : public NavigatorObserver {
public:
    // The router's current top route (none before the observer is attached).
    Route *topRoute() const;
    std::function<void()> onTopChanged;

    void didChangeTop(Route &top, Route *previousTop) override;

private:
    Route *_top = nullptr;
};

// The look of the update dialog's two buttons.
struct KestroUpdateActionStyle {
    bool primary = true;
    double radius = 14;
    double minimumHeight = 56;
    double padding = 16;
    double textSize = 15;
    int textWeight = 600;
    QColor foreground;
    // The background for a state (none: unfilled), and the border while the button has the focus.
    std::optional<QColor> background(const KestroControlState &state) const;
    std::optional<KestroBorderSide> border(bool focused) const;
};

class KestroUpdateDialogStyle {
public:
    static KestroUpdateActionStyle action(bool primary);
};

// A button of the update dialog in one of the two styles, as wide as the dialog's content.
class KestroUpdateActionButton : public KestroPressable {
    Q_OBJECT
public:
    KestroUpdateActionButton(const QString &label, bool primary, bool withIcon, std::function<void()> onPressed,
                             QWidget *parent = nullptr);
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString _label;
    KestroUpdateActionStyle _style;
    bool _withIcon;
};

// The dialog that offers a newer version: emblem, title, description, the version chip, "Update"
// (when there is a download address) and "Later". The texts follow the window's language.
class KestroUpdateDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxSurfaceWidth = 496;
    static constexpr double edge = 16;

    // locale: the language of the place it opens over (its texts are chosen before it is placed there).
    explicit KestroUpdateDialog(AppUpdate update, KestroUrlOpener opener = {}, const QLocale &locale = QLocale(),
                                QWidget *parent = nullptr);

    const AppUpdate &update() const { return _update; }
    bool isOpening() const { return _opening; }
    bool openFailed() const { return _openFailed; }
    KestroUpdateActionButton *updateButton() const { return _updateButton; }
    KestroUpdateActionButton *laterButton() const { return _laterButton; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    // "Update": opens the address and shows the failure text and the address when that did not work.
    void open(const QUrl &address);
    void applyState();
    bool key(QKeyEvent *event);
    QSize surfaceSize() const;

    AppUpdate _update;
    KestroUrlOpener _opener;
    bool _opening = false;
    bool _openFailed = false;
    QWidget *_surface;
    QScrollArea *_scroll;
    QWidget *_content;
    KestroLabel *_failure = nullptr;
    QWidget *_failureGap = nullptr;
    KestroUpdateActionButton *_updateButton = nullptr;
    KestroUpdateActionButton *_laterButton;
    QWidget *_panel = nullptr;
    QWidget *_panelGap = nullptr;
};

// Offers each announced version once per run: opens the update dialog over the router when a record
// arrives, as soon as a page (not a dialog) is on top and the content is not hidden under the loading
// cover; replaces the dialog when the record changes, removes it when the record is withdrawn.
class KestroUpdateNotice : public QWidget {
    Q_OBJECT
public:
    KestroUpdateNotice(KestroUpdateObserver *observer, QWidget *child, QWidget *parent = nullptr);
    ~KestroUpdateNotice() override;

    void setUpdate(std::optional<AppUpdate> update);
    void setObserver(KestroUpdateObserver *observer);
    void setUrlOpener(KestroUrlOpener opener) { _opener = std::move(opener); }

    std::optional<AppUpdate> update() const { return _update; }
    QSet<QString> shownVersions() const { return _shownVersions; }
    Route *dialogRoute() const { return _dialogRoute.get(); }
    QWidget *child() const { return _child; }

    // Whether a dialog for update may open now (the rules of the check after a frame).
    static bool mayOpen(const std::optional<AppUpdate> &update, const QSet<QString> &shownVersions,
                        bool hasNavigator, bool topIsPage, bool animationsEnabled);
    // Whether the open dialog (showing shown) still fits update.
    static bool stillShows(const std::optional<AppUpdate> &shown, const std::optional<AppUpdate> &update);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void schedule();
    void sync();
    static QCoro::Task<void> watchDialog(QPointer<KestroUpdateNotice> self, std::shared_ptr<Route> route,
                                         QString version, QCoro::Task<std::optional<std::any>> closing);

    KestroUpdateObserver *_observer;
    QWidget *_child;
    std::optional<AppUpdate> _update;
    QSet<QString> _shownVersions;
    std::shared_ptr<Route> _dialogRoute;
    std::optional<AppUpdate> _shownUpdate;
    bool _checkQueued = false;
    KestroUrlOpener _opener;
    QMetaObject::Connection _tickerConnection;
};

} // namespace kestro

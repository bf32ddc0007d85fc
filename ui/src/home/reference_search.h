#pragma once

#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QProgressBar;
class QStackedLayout;

namespace kestro {

class KestroSearchField;
class ReferenceSearchModel;
class ScheduledTimer;
class TimerScheduler;

// One entry of the library search: a channel, a movie or a series. Only the label is searched.
struct ReferenceSearchItem {
    QString label;
    QString subtitle;
    std::function<void()> onTap;
    KestroIcon icon;
};

// The body of the library search overlay: a search field over the matches of the typed text among
// the items' labels. The text is applied 150 ms after the last change, lower-cased and trimmed; the
// matches are the labels (lower-cased once, when the items arrive) that contain it, in item order, at
// most the first 100. Choosing a match emits `chosen` first and then runs the item's action.
class ReferenceSearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{150};
    static constexpr int maxResults = 100;

    // `timers` (not owned) runs the debounce; the event loop's timers when null.
    explicit ReferenceSearchView(QFuture<QList<ReferenceSearchItem>> items, TimerScheduler *timers = nullptr,
                                 QWidget *parent = nullptr);
    ~ReferenceSearchView() override;

    // The indexes of the labels (already lower-cased) that contain `query`, in order, at most `limit`;
    // none for an empty query.
    static QList<int> matchesOf(const QStringList &lowerLabels, const QString &query, int limit = maxResults);

    enum class Phase { loading, failed, ready };
    Phase phase() const { return _phase; }
    QString query() const { return _query; }
    // The items of the rows shown, in order.
    QList<ReferenceSearchItem> shownItems() const;
    // The centred text shown in place of the list (empty while the list or the progress shows).
    QString messageText() const;
    KestroSearchField *searchField() const { return _field; }
    QListView *resultsList() const { return _list; }
    bool debouncePending() const;

    // Runs the row's choice: `chosen`, then the item's action.
    void choose(int row);

signals:
    void chosen();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void textChanged();
    void applyQuery();
    void itemsArrived();
    void rebuildResults();
    void showMessage(const QString &text);

    TimerScheduler *_timers;
    QFutureWatcher<QList<ReferenceSearchItem>> _watcher;
    QList<ReferenceSearchItem> _items;
    QStringList _lowerLabels;
    Phase _phase = Phase::loading;
    QString _query;
    std::unique_ptr<ScheduledTimer> _debounce;

    KestroSearchField *_field = nullptr;
    QStackedLayout *_stack = nullptr;
    QWidget *_progress = nullptr;
    QLabel *_message = nullptr;
    QListView *_list = nullptr;
    ReferenceSearchModel *_model = nullptr;
};

// Shows the library search overlay over the window of `context` as a dismissible dialog ("Search your
// library"); completes when it closes. The caller starts the items' work before and does not wait
// for it. Closed by a tap outside, Escape or the back action, or by choosing a row (the overlay
// closes before the row's action runs).
QCoro::Task<void> showReferenceSearch(QWidget *context, QFuture<QList<ReferenceSearchItem>> items,
                                      TimerScheduler *timers = nullptr);

} // namespace kestro

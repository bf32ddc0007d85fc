#pragma once

#include "features/library/domain/tmdb_content.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QStackedLayout;

namespace kestro {

class KestroCatalogGrid;
class KestroGridCellPainter;
class KestroIconView;

// The hint under the cast heading: how to see an actor's titles, in the window's language.
QString actorWorksHint(const QWidget *context);

// "MediaItemType.movie:603": how an actor's work is named in the availability set.
QString actorWorkKey(const TmdbContent &work);

// One work as its card shows it: whether the library has it (none when availability is not known)
// and whether a tap opens it now.
struct ActorWorkCard {
    TmdbContent content{};
    std::optional<bool> available{};
    bool selectable = false;
};

// The works of one person as a grid of title cards; those the library has can be opened. The caller
// supplies how to load the works and their availability, how the cards are painted, the dialog frame,
// the grid's width and what opening a title does. While one title opens, every card is inert.
class ActorWorksDialog : public QWidget {
    Q_OBJECT
public:
    struct Suppliers {
        std::function<QCoro::Task<QList<TmdbContent>>()> loadWorks;
        // The keys of the works the library has; none: every work counts as available.
        std::function<QCoro::Task<std::optional<QSet<QString>>>(QList<TmdbContent>)> loadAvailability;
        // The painter of the cards for `grid`; `update` gives it the cards as they are now.
        std::function<std::shared_ptr<KestroGridCellPainter>(KestroCatalogGrid *grid)> cardPainter;
        std::function<void(KestroGridCellPainter &painter, const QList<ActorWorkCard> &cards)> updateCards;
        // Frames the body (the column of progress line and grid) as the dialog.
        std::function<QWidget *(QWidget *context, QWidget *body)> modalBuilder;
        std::function<double(const QWidget *context)> gridWidth;
        // Completes once the title has been opened; fails when it cannot be.
        std::function<QCoro::Task<void>(TmdbContent)> onSelect;
    };

    explicit ActorWorksDialog(Suppliers suppliers, QWidget *parent = nullptr);
    ~ActorWorksDialog() override;

    // The dialog the modal builder made around this body.
    static QWidget *create(QWidget *context, Suppliers suppliers);

    bool isOpening() const { return _opening; }
    bool isLoaded() const { return _phase == Phase::Loaded; }
    bool hasFailed() const { return _phase == Phase::Failed; }
    const QList<TmdbContent> &works() const { return _works; }
    const std::optional<QSet<QString>> &availableKeys() const { return _availableKeys; }
    bool canSelect(const TmdbContent &work) const;
    // Opens the work (nothing when it cannot be selected now).
    void select(const TmdbContent &work);
    void retry();

    KestroCatalogGrid *grid() const { return _grid; }
    QWidget *retryButton() const { return _retry; }
    KestroIconView *emptyIcon() const { return _empty; }
    QProgressBar *openingBar() const { return _bar; }
    KestroGridCellPainter *painter() const { return _painter.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Phase { Loading, Failed, Loaded };
    static QCoro::Task<void> runLoad(QPointer<ActorWorksDialog> self, int serial);
    static QCoro::Task<void> runSelect(QPointer<ActorWorksDialog> self, TmdbContent work);
    void load();
    void refreshView();

    Suppliers _suppliers;
    Phase _phase = Phase::Loading;
    int _serial = 0;
    QList<TmdbContent> _works;
    std::optional<QSet<QString>> _availableKeys;
    bool _opening = false;

    QProgressBar *_bar;
    QStackedLayout *_stack;
    QWidget *_spinner;
    QWidget *_retry;
    KestroIconView *_empty;
    KestroCatalogGrid *_grid;
    std::shared_ptr<KestroGridCellPainter> _painter;
};

} // namespace kestro

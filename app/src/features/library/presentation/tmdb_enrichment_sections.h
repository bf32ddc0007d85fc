#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_person.h"
#include "features/library/domain/tmdb_title_matching.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace kestro {

class ArtworkChain;
class KestroGridCellPainter;
class KestroLabel;
class LazyConsumerBinding;
class ProviderContainer;
class ScheduledTimer;
class TmdbMediaCardPainter;

// One card of a rail, painted by the rail's cell painter, with hover, focus and activation.
class RailCardView : public QWidget {
    Q_OBJECT
public:
    RailCardView(std::shared_ptr<KestroGridCellPainter> painter, int index, QWidget *parent = nullptr);

    int index() const { return _index; }
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(_onTap); }
    void activate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::shared_ptr<KestroGridCellPainter> _painter;
    int _index;
    std::function<void()> _onTap;
    bool _hovered = false;
};

// A row of cards that scrolls sideways under an always-visible scroll bar.
class HorizontalRail : public QWidget {
    Q_OBJECT
public:
    HorizontalRail(double height, double spacing, QWidget *parent = nullptr);
    void setItems(const QList<QWidget *> &items);
    void setRailHeight(double height);
    const QList<QWidget *> &items() const { return _items; }
    QScrollArea *scrollArea() const { return _scroll; }

private:
    QScrollArea *_scroll;
    QWidget *_row;
    QHBoxLayout *_layout;
    QList<QWidget *> _items;
    double _height;
};

// The frame of a TMDB section: its title (and a hint in brackets) above the content.
class EnrichmentShell : public QWidget {
    Q_OBJECT
public:
    EnrichmentShell(const QString &title, const QString &hint, QWidget *child, QWidget *parent = nullptr);
    QString title() const;
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroLabel *_title;
    QWidget *_child;
};

// "Top Cast": a card per person; a tap shows that person's works, which can be opened when the
// library has them.
class CastSection : public QWidget {
    Q_OBJECT
public:
    CastSection(QList<TmdbPerson> cast, bool compact, QWidget *parent = nullptr);

    const QList<TmdbPerson> &cast() const { return _cast; }
    HorizontalRail *rail() const { return _rail; }
    // Opens the works of person i (ignored while a works dialog of this section is open).
    void openPerson(int index);
    bool isWorksOpen() const { return _worksOpen; }
    static double photoHeight(bool compact) { return compact ? 94 : 142; }
    static double cardWidth(bool compact) { return compact ? 76 : 112; }

private:
    static QCoro::Task<void> runWorks(QPointer<CastSection> self, TmdbPerson person);

    QList<TmdbPerson> _cast;
    bool _compact;
    HorizontalRail *_rail;
    bool _worksOpen = false;
};

// "You May Also Like": each title with whether the library has it, found in a background job a
// short while after the section appears; a title the library has opens its details.
class SuggestionSection : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resolveDelay{700};

    SuggestionSection(const QString &title, QList<TmdbContent> items, QWidget *parent = nullptr);

    // New suggestions: a different list resolves again; an equal one changes nothing.
    void setItems(const QList<TmdbContent> &items);
    const QList<TmdbContent> &items() const { return _items; }
    bool isChecking() const { return _checking; }
    const TmdbMatches &matches() const { return _matches; }
    HorizontalRail *rail() const { return _rail; }
    TmdbMediaCardPainter *painter() const { return _painter.get(); }
    void openSuggestion(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scheduleResolve();
    static QCoro::Task<void> runResolve(QPointer<SuggestionSection> self, int serial);
    void rebuildCards();
    void relayout();

    QList<TmdbContent> _items;
    QString _itemsKey;
    TmdbMatches _matches;
    bool _checking = true;
    int _serial = 0;
    std::unique_ptr<ScheduledTimer> _timer;
    HorizontalRail *_rail;
    std::shared_ptr<TmdbMediaCardPainter> _painter;
};

// The TMDB sections under a title's details: a short while after the page's first frame, the cast
// and the suggestions, or a line that says why there are none.
class TmdbEnrichmentSections : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds startDelay{150};
    static constexpr double sideBySideMinimumWidth = 960;

    explicit TmdbEnrichmentSections(MediaItem item, QWidget *parent = nullptr);
    ~TmdbEnrichmentSections() override;

    bool isReady() const { return _ready; }
    CastSection *castSection() const { return _cast; }
    SuggestionSection *suggestionSection() const { return _suggestions; }
    // The shell shown while loading, on an error or without a match (null otherwise).
    EnrichmentShell *stateShell() const { return _stateShell; }
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(class ConsumerBinding &b);
    void showState(const QString &text, bool progress);
    void arrange();

    MediaItem _item;
    bool _ready = false;
    std::unique_ptr<ScheduledTimer> _timer;
    QBoxLayout *_layout;
    QPointer<EnrichmentShell> _stateShell;
    QPointer<CastSection> _cast;
    QPointer<SuggestionSection> _suggestions;
    LazyConsumerBinding *_binding;
};

} // namespace kestro

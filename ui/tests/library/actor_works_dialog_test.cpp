/*
 * Checks the actor works dialog inside a shown navigator, from loading and choosing to opening,
 * failure, retry and closing, along with the language of its hint text. Script supplies the
 * dialog's coroutines and records what the dialog sends back, while DialogWindow pushes the dialog
 * over a base page and finds it in the widget tree. Loading is asynchronous, so a dialog test
 * waits for the loaded or failed state before it looks at the recorded cards. Script's fields are
 * read when a supplier runs, so a test sets them before the open or retry that should see them.
 */
#include "library/actor_works_dialog.h"

#include "core/theme/app_theme_context.h"
#include "grid/catalog_grid.h"
#include "grid/grid_cell_painter.h"
#include "kit/kestro_icon_view.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "testing/await.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kestro;
using kestro::testing::letTurnsPass;
using kestro::testing::waitUntil;

namespace {

TmdbContent work(qint64 id, MediaItemType type = MediaItemType::movie)
{
    TmdbContent content;
    content.id = id;
    content.type = type;
    content.title = QStringLiteral("Work %1").arg(id);
    return content;
}

// Cards that paint a plain box: what they show is the caller's, not the dialog's.
class BlankPainter : public KestroGridCellPainter {
public:
    void paintCell(QPainter &painter, const KestroGridCell &cell) override { painter.fillRect(cell.rect, Qt::darkGray); }
};

// The suppliers with scripted works and availability; opening waits on a promise the test settles.
struct Script {
    QList<TmdbContent> works = {work(1), work(2), work(3, MediaItemType::series)};
    // An empty optional means availability is unknown and leaves the works selectable; a set
    // restricts the choice to the titles it names.
    std::optional<QSet<QString>> available;
    bool failWorks = false;
    // Counts attempts, not successes, because the increment comes before the throw: one failed
    // load and one retry make 2.
    int worksLoads = 0;
    QList<qint64> opened;
    std::shared_ptr<QPromise<void>> opening;
    QList<ActorWorkCard> cards;

    // The lambdas capture this, so the Script must keep its address and stay alive while the
    // dialog can still call them.
    ActorWorksDialog::Suppliers suppliers()
    {
        ActorWorksDialog::Suppliers s;
        s.loadWorks = [this]() -> QCoro::Task<QList<TmdbContent>> {
            ++worksLoads;
            // The co_return below makes the lambda a coroutine, so the exception is stored in the
            // task and surfaces where the task is awaited, not at the call.
            if (failWorks)
                throw std::runtime_error("down");
            QList<TmdbContent> copy = works; // co_return moves from what it is given
            co_return copy;
        };
        s.loadAvailability = [this](QList<TmdbContent>) -> QCoro::Task<std::optional<QSet<QString>>> {
            std::optional<QSet<QString>> copy = available;
            co_return copy;
        };
        s.cardPainter = [](KestroCatalogGrid *) -> std::shared_ptr<KestroGridCellPainter> {
            return std::make_shared<BlankPainter>();
        };
        // Each update replaces the previous list, so cards holds the latest state and no history.
        s.updateCards = [this](KestroGridCellPainter &, const QList<ActorWorkCard> &shown) { cards = shown; };
        s.gridWidth = [](const QWidget *) { return 800.0; };
        s.onSelect = [this](TmdbContent content) -> QCoro::Task<void> {
            // The id is recorded before the first suspension, so a test can check opened as soon
            // as select() returns.
            opened.push_back(content.id);
            opening = std::make_shared<QPromise<void>>();
            opening->start();
            // This copy lives in the coroutine frame and shares its state with the promise. After
            // the wait the body reads done and no captured field, so it does not need the Script
            // again.
            QFuture<void> done = opening->future();
            co_await done;
            // Finishing alone counts as success; a cancel before the finish makes this true and
            // turns the result into an exception.
            if (done.isCanceled())
                throw std::runtime_error("could not open");
        };
        return s;
    }
};

struct DialogWindow {
    Navigator navigator;
    DialogWindow()
    {
        AppThemeContext::install(&navigator);
        navigator.resize(1280, 800);
        navigator.push(PageRoute::create([] { return new QWidget; }));
        navigator.show();
    }
    ActorWorksDialog *open(Script &script)
    {
        navigator.push(ModalRoute::create([&script, this] {
            return ActorWorksDialog::create(&navigator, script.suppliers());
        }));
        ActorWorksDialog *dialog = nullptr;
        // The dialog need not exist yet when push() returns. The condition stores the pointer it
        // finds, which stays null if the wait ends without one.
        waitUntil([&] { return (dialog = navigator.findChild<ActorWorksDialog *>()) != nullptr; });
        return dialog;
    }
    // Closes the dialog and waits until it is gone.
    void close()
    {
        navigator.pop();
        // Waiting matters before another open(), whose findChild could otherwise return the old
        // dialog.
        waitUntil([&] { return navigator.findChild<ActorWorksDialog *>() == nullptr; });
    }
};

} // namespace

TEST(ActorWorksHint, FollowsTheLanguageCodeAndFallsBackToEnglish)
{
    struct Case {
        QLocale::Language language;
        QString hint;
    };
    for (const Case &c : QList<Case>{{QLocale::French, QStringLiteral("Touchez un acteur : ses titres")},
                                     {QLocale::Spanish, QStringLiteral("Toca un actor para ver sus títulos")},
                                     {QLocale::Arabic, QStringLiteral("اضغط على ممثل لعرض أعماله")},
                                     {QLocale::German, QStringLiteral("Select actor for titles")}}) {
        QWidget widget;
        // The locale is set on the widget, so the cases leave the application's default alone.
        // German has no text of its own here and gets the English one.
        widget.setLocale(QLocale(c.language));
        EXPECT_EQ(actorWorksHint(&widget), c.hint);
    }
}

TEST(ActorWorksDialog, AvailabilityDecidesWhatCanBeOpened)
{
    DialogWindow window;
    Script script;
    ActorWorksDialog *dialog = window.open(script);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    // Without a set every work can be opened.
    ASSERT_EQ(script.cards.size(), 3);
    for (const ActorWorkCard &card : script.cards) {
        EXPECT_TRUE(card.selectable);
        EXPECT_FALSE(card.available.has_value());
    }
    window.close();

    // The key joins type and id, so it matches work 3, the series, while works 1 and 2 are movies
    // and stay unavailable.
    script.available = QSet<QString>{QStringLiteral("MediaItemType.series:3")};
    dialog = window.open(script);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    EXPECT_FALSE(script.cards[0].selectable);
    // An empty optional does not equal false, so this also tells "known to be unavailable" from
    // "unknown".
    EXPECT_EQ(script.cards[0].available, false);
    EXPECT_TRUE(script.cards[2].selectable);
    EXPECT_EQ(script.cards[2].available, true);
    // Calling select() directly goes past the grid, so the dialog itself has to refuse the work.
    dialog->select(script.works[0]);
    EXPECT_TRUE(script.opened.isEmpty());
    window.navigator.pop();
}

TEST(ActorWorksDialog, ASecondTapWhileOpeningIsIgnoredAndAFailureShowsTheSnackBar)
{
    DialogWindow window;
    Script script;
    ActorWorksDialog *dialog = window.open(script);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    dialog->select(script.works[0]);
    EXPECT_TRUE(dialog->isOpening());
    // isVisibleTo() asks whether the bar would show along with the dialog, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(dialog->openingBar()->isVisibleTo(dialog));
    EXPECT_FALSE(script.cards[1].selectable) << "the whole grid is inert while a title opens";
    dialog->select(script.works[1]);
    EXPECT_EQ(script.opened, QList<qint64>{1});

    // The opening fails: the snack bar, and the cards come back.
    script.opening->future().cancel();
    // The supplier's wait ends when the future finishes; the cancel just before makes it throw on
    // resuming.
    script.opening->finish();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isOpening(); }));
    EXPECT_NE(window.navigator.findChild<AppNotificationCard *>(), nullptr);
    EXPECT_TRUE(script.cards[1].selectable);
    window.navigator.pop();
}

TEST(ActorWorksDialog, ClosingWhileOpeningLeavesNothingBehind)
{
    DialogWindow window;
    Script script;
    ActorWorksDialog *dialog = window.open(script);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    dialog->select(script.works[0]);
    // The dialog goes away while the supplier is still suspended. Script shares ownership of the
    // promise, so the test can settle it afterwards.
    window.navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return window.navigator.findChild<ActorWorksDialog *>() == nullptr; }));
    script.opening->future().cancel();
    script.opening->finish();
    letTurnsPass(); // the opening's end has reached whatever still listens
    EXPECT_EQ(window.navigator.findChild<AppNotificationCard *>(), nullptr);
}

TEST(ActorWorksDialog, FailuresOfferARetryAndNoWorksShowTheFilmIcon)
{
    DialogWindow window;
    Script script;
    // Must be set before open(), which leads to the first load.
    script.failWorks = true;
    ActorWorksDialog *dialog = window.open(script);
    ASSERT_TRUE(waitUntil([&] { return dialog->hasFailed(); }));
    EXPECT_TRUE(dialog->retryButton()->isVisible());
    script.failWorks = false;
    // An empty list is a successful load, so the retry ends in the loaded state with the icon in
    // place of the grid.
    script.works.clear();
    dialog->retry();
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    EXPECT_EQ(script.worksLoads, 2);
    EXPECT_TRUE(dialog->emptyIcon()->isVisible());
    EXPECT_FALSE(dialog->grid()->isVisible());
    window.navigator.pop();
}

// The drop shadow under dialogs and notification cards: the same pixels as Qt's drop-shadow effect, drawn
// from a picture made once per size, so that a repaint inside the dialog never blurs again.
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "focus/input_modality.h"
#include "kit/kestro_drop_shadow.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::waitUntil;

namespace {

// A window with a page, in English or Arabic (right to left).
struct Window {
    Navigator navigator;
    // Set by the route's builder, not by the constructor itself; the navigator's route has to be
    // built before it is used.
    QWidget *page = nullptr;
    // Takes the place of real timers in the notification host, so the time spent on taking
    // pictures does not decide what happens to a card.
    kestro::testing::FakeTimerScheduler timers;
    // Both buttons belong to the dialog opened last. openDialog() overwrites the pointers, and
    // they must not be used once that dialog is gone.
    AppModalButton *cancel = nullptr;
    AppModalButton *save = nullptr;

    Window(QSize size, bool arabic)
    {
        // Theme, locale and direction are set before the page is pushed, so the page is built with
        // them already in place.
        AppThemeContext::install(&navigator);
        if (arabic) {
            navigator.setLocale(QLocale(QLocale::Arabic));
            navigator.setLayoutDirection(Qt::RightToLeft);
        }
        navigator.resize(size);
        navigator.push(PageRoute::create([this] {
            page = new QWidget;
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(0xFF3A4F6E)); // light enough to show the shadow
            page->setPalette(palette);
            return page;
        }));
        navigator.show();
        QApplication::processEvents();
        // Comes last because the host is looked up through the page, which exists only after the
        // push.
        AppNotificationHost::of(page)->setTimerScheduler(&timers);
    }

    // A dialog like the parental PIN's: a title, a sentence and two actions.
    // settle: the events that follow, its first frame on screen among them, handled.
    KestroModal *openDialog(bool arabic, bool settle = true)
    {
        // The builder writes to this local by reference, so it has to run within push(). Callers
        // use the returned pointer even when nothing has been settled.
        KestroModal *modal = nullptr;
        navigator.push(ModalRoute::create([&] {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            auto *text = new QLabel(arabic ? QStringLiteral("أدخل رمز PIN من 4 إلى 6 أرقام لقفل التطبيق.")
                                           : QStringLiteral("Enter a PIN of 4 to 6 digits to lock the application."));
            text->setWordWrap(true);
            column->addWidget(text);
            cancel = new AppModalButton(arabic ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"), [] {}, {}, false, true);
            save = new AppModalButton(arabic ? QStringLiteral("حفظ") : QStringLiteral("Save"), [] {});
            AppModalOptions options;
            options.title = arabic ? QStringLiteral("الرقابة الأبوية") : QStringLiteral("Parental control");
            options.body = body;
            options.actions = {cancel, save};
            // 420 of content and 16 on each side make 452. A window 440 wide is too narrow for it,
            // which a later test uses to force another size.
            options.maxWidth = 420 + 2 * 16;
            modal = AppModal::create(page, options);
            return modal;
        }));
        if (settle)
            QApplication::processEvents();
        return modal;
    }

    // Pending events run first, so that layouts and a shadow still to come are in the picture.
    // RGB32 leaves no transparency, so comparing red, green and blue is enough.
    QImage picture()
    {
        QApplication::processEvents();
        return navigator.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The widget drawn the old way: Qt's effect in place of the cached shadow.
void castWithQtEffect(QWidget *widget, const KestroShadowStyle &style)
{
    // The cached shadow has to go first, or both would be drawn. Only a direct child is looked
    // for, so shadows of nested widgets stay. Where there is none, deleting null does nothing.
    delete widget->findChild<KestroDropShadow *>(QString(), Qt::FindDirectChildrenOnly);
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setColor(style.color);
    effect->setOffset(style.offset);
    effect->setBlurRadius(style.blurRadius);
    // The widget takes ownership of the effect.
    widget->setGraphicsEffect(effect);
}

struct Difference {
    int shadow = 0;    // largest channel difference around the card
    int edge = 0;      // on the card's anti-aliased rim
    int interior = 0;  // pixels that differ inside it
};

// Sorts each pixel into one of three zones around the card. Both images must have the same size,
// and the card is given in their pixels. With radius 16 the inside is shrunk by 2 to corners of 14
// and the outside grown by 1 to corners of 17, which leaves a rim about 3 pixels wide for
// anti-aliasing.
Difference compare(const QImage &a, const QImage &b, QRect card, double radius)
{
    Difference d;
    QPainterPath inside;
    inside.addRoundedRect(QRectF(card).adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    QPainterPath outside;
    outside.addRoundedRect(QRectF(card).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int diff = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            // Tests the middle of the pixel, not its top left corner, so that opposite sides of
            // the card are treated alike.
            const QPointF at(x + 0.5, y + 0.5);
            // Inside, every differing pixel is counted, since the content has to match exactly; in
            // the other zones only the largest difference is kept.
            if (inside.contains(at))
                d.interior += diff != 0;
            else if (outside.contains(at))
                d.edge = std::max(d.edge, diff);
            else
                d.shadow = std::max(d.shadow, diff);
        }
    }
    return d;
}

QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

TEST(DropShadow, DialogsAndNotificationCardsLookAsUnderQtsEffect)
{
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(sizeName(size).toStdString() + (arabic ? " ar" : " en"));
            const QString name = QStringLiteral("%1-%2").arg(arabic ? "ar" : "en", sizeName(size));

            // Two windows with the same content, one for each way of drawing, so the shadow is the
            // only thing meant to differ.
            Window cached(size, arabic);
            Window effect(size, arabic);
            KestroModal *ours = cached.openDialog(arabic);
            castWithQtEffect(effect.openDialog(arabic), KestroModal::shadowStyle());
            const QImage after = cached.picture();
            const QImage before = effect.picture();
            // The pictures are taken of the navigator, so the dialog's position has to be in the
            // navigator's coordinates.
            const QRect frame(ours->mapTo(&cached.navigator, QPoint()), ours->size());
            ASSERT_GT(frame.height(), 150);
            const Difference dialog = compare(before, after, frame, 16);
            EXPECT_LE(dialog.shadow, 2);
            EXPECT_LE(dialog.edge, 2);
            EXPECT_EQ(dialog.interior, 0);
            // The shadow is there: below the dialog, the page is darker than far from it.
            const QPoint below(frame.center().x(), frame.bottom() + 20);
            // Guards against two pictures that agree because neither has a shadow. The page has
            // one colour, so a darker pixel at 20 below than at 90 below can only come from the
            // shadow.
            EXPECT_LT(qRed(after.pixel(below)), qRed(after.pixel(below.x(), frame.bottom() + 90)));
            kestro::testing::saveScreenshot(before, QStringLiteral("dialog-shadow-effect-") + name);
            kestro::testing::saveScreenshot(after, QStringLiteral("dialog-shadow-cached-") + name);

            // A short message and one long enough to need more room, so that cards of different
            // sizes are compared.
            for (const QString &message :
                 {arabic ? QStringLiteral("تم تحديث الفئات المخفية.") : QStringLiteral("Hidden categories updated."),
                  QStringLiteral("The provider did not answer in time. The movies you already have stay as "
                                 "they are; try again later.")}) {
                Window cachedPage(size, arabic);
                Window effectPage(size, arabic);
                AppNotificationCard *card = showAppSnackBar(cachedPage.page, message);
                castWithQtEffect(showAppSnackBar(effectPage.page, message), AppNotificationCard::shadowStyle());
                const QImage withCache = cachedPage.picture();
                const QImage withEffect = effectPage.picture();
                const QRect box(card->mapTo(&cachedPage.navigator, QPoint()), card->size());
                const Difference snack = compare(withEffect, withCache, box, AppNotificationCard::radius);
                EXPECT_LE(snack.shadow, 2) << message.toStdString();
                EXPECT_LE(snack.edge, 2) << message.toStdString();
                EXPECT_EQ(snack.interior, 0) << message.toStdString();
                // Only the short message is saved. Both messages share one file name, and the long
                // one would replace its picture.
                if (message.size() < 40) {
                    kestro::testing::saveScreenshot(withEffect, QStringLiteral("snack-shadow-effect-") + name);
                    kestro::testing::saveScreenshot(withCache, QStringLiteral("snack-shadow-cached-") + name);
                }
            }
        }
    }
}

TEST(DropShadow, PicturesOfLongEdgesAreStretchedWithoutAPixelOfDifference)
{
    // The picture of a large size is stretched from a blurred corner piece: it must match one blurred
    // at the full size, at odd and even sizes and on a doubled pixel ratio.
    const auto box = [](QPainter &painter, const QRectF &rect) {
        // The lambda captures nothing, so it also converts to the plain function pointer that View
        // keeps. Both pictures are therefore drawn from the same shape.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect, 16, 16);
    };
    const KestroSilhouette silhouette{box, 16};
    // The picture is larger than the widget by this much on each side, to hold the blur that
    // spreads beyond it.
    const int m = KestroDropShadow::margin(KestroModal::shadowStyle());
    struct Case {
        QSize size;
        qreal dpr;
    };
    // 301 and 801 are the odd lengths, 47 is a low box with little straight edge between its
    // corners, and the last case doubles the pixel ratio.
    for (const Case &c : {Case{{452, 301}, 1}, Case{{801, 640}, 1}, Case{{420, 47}, 1}, Case{{452, 300}, 2}}) {
        SCOPED_TRACE(sizeName(c.size).toStdString() + " @" + std::to_string(c.dpr));
        const QImage picture = kestroShadowPicture(c.size, c.dpr, KestroModal::shadowStyle(), silhouette);
        ASSERT_EQ(picture.size(), (c.size + QSize(2 * m, 2 * m)) * c.dpr);
        // One blurred whole: the same style and silhouette drawn by the effect around a widget that size.
        QWidget holder;
        // The 40 extra at the bottom make room for the shadow's downward shift. Without them the
        // reads further down, moved by that offset, would leave the image.
        holder.resize(c.size + QSize(2 * m, 2 * m + 40));
        class View final : public QWidget {
        public:
            using QWidget::QWidget;
            void (*paint)(QPainter &, const QRectF &) = nullptr;

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                paint(painter, QRectF(rect()));
            }
        };
        auto *view = new View(&holder);
        // Has to be set before rendering, because paintEvent() calls it without a check.
        view->paint = box;
        view->setGeometry(QRect(QPoint(m, m), c.size));
        castWithQtEffect(view, KestroModal::shadowStyle());
        QImage whole(holder.size() * c.dpr, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(c.dpr);
        whole.fill(Qt::transparent);
        // DrawChildren alone leaves out the holder's own background, so the alpha comes from the
        // view and its shadow and nothing else.
        holder.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
        // The cached picture is made without the shift, while the effect draws the shadow already
        // shifted. Each pixel is therefore compared with the one an offset further on, scaled by
        // the pixel ratio.
        const QPoint offset = KestroModal::shadowStyle().offset;
        int largest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Only where the view itself does not cover the shadow.
                const QPoint at = QPoint(x, y) + offset * c.dpr;
                const QPointF logical = QPointF(at) / c.dpr;
                // Skips the view's area and 1 more on each side for its smooth rim: there the
                // alpha is the view's own and says nothing about the shadow.
                if (QRectF(QPointF(m - 1, m - 1), QSizeF(c.size) + QSizeF(2, 2)).contains(logical))
                    continue;
                largest = std::max(largest, std::abs(qAlpha(whole.pixel(at)) - qAlpha(picture.pixel(x, y))));
            }
        }
        // One step of 255 is allowed for rounding.
        EXPECT_LE(largest, 1);
    }
}

TEST(DropShadow, FocusMovingInsideTheDialogDrawsTheSamePictureAgain)
{
    Window w({1280, 800}, false);
    KestroModal *modal = w.openDialog(false);
    w.navigator.activateWindow();
    // The modality is shared by the whole process. It is set to Keyboard for the focus ring and
    // put back to Pointer at the end, so that later tests do not inherit it.
    InputModalityTracker::instance().setModality(InputModality::Keyboard);
    w.cancel->setFocus(Qt::TabFocusReason);
    w.picture();
    // The counters run on across tests, so only the change from this point means anything. The
    // picture just taken has already paid for the first shadow.
    const KestroDropShadow::Counts shown = KestroDropShadow::counts();

    // The focus ring moves from one action to the other and back: only the buttons repaint.
    w.save->setFocus(Qt::TabFocusReason);
    // Paints at once, so a frame with the focus on Save is really drawn. Otherwise both moves
    // could end up in one repaint and leave nothing to see.
    w.navigator.repaint();
    w.cancel->setFocus(Qt::TabFocusReason);
    w.picture();
    EXPECT_EQ(KestroDropShadow::counts().blurs, shown.blurs);
    EXPECT_EQ(KestroDropShadow::counts().pictures, shown.pictures);

    // A new size gets a new picture; another dialog of the first one's size later needs no new blur.
    const QSize first = modal->size();
    // Narrower than the dialog's 452, so the dialog has to shrink.
    w.navigator.resize(440, 700);
    QApplication::processEvents();
    ASSERT_NE(modal->size(), first);
    w.picture();
    EXPECT_GT(KestroDropShadow::counts().pictures, shown.pictures);
    // Read after the narrow picture, so that a blur made for that size is not charged to the
    // second dialog.
    const int blurs = KestroDropShadow::counts().blurs;
    w.navigator.pop();
    w.navigator.resize(1280, 800);
    KestroModal *second = w.openDialog(false);
    w.picture();
    // Without the same size the unchanged blur count would not show that the earlier result was
    // used again.
    ASSERT_EQ(second->size(), first);
    EXPECT_EQ(KestroDropShadow::counts().blurs, blurs);
    InputModalityTracker::instance().setModality(InputModality::Pointer);
}

TEST(DropShadow, ANewBlurWaitsForTheTurnAfterTheDialogsFirstFrameOnScreen)
{
    Window w({1280, 800}, false);
    const int blurs = KestroDropShadow::counts().blurs;
    // Skips the usual event handling, so the test can look at the state before any timer has had
    // its turn.
    KestroModal *modal = w.openDialog(false, false);
    QApplication::sendPostedEvents(); // laid out, but no timer has run
    w.navigator.repaint();
    EXPECT_EQ(KestroDropShadow::counts().blurs, blurs) << "the dialog's first frame came without its shadow";
    const QRect frame(modal->mapTo(&w.navigator, QPoint()), modal->size());
    const QPoint below(frame.center().x(), frame.bottom() + 20);
    const QPoint far(below.x(), frame.bottom() + 90);
    // Reads what is on the screen. Grabbing the widget would paint it afresh and could show a
    // later state than the frame under test.
    const auto onScreen = [&] { return w.navigator.screen()->grabWindow(w.navigator.winId()).toImage(); };
    // On a page of one colour, equal pixels near the dialog and far from it mean that no shadow is
    // there yet.
    EXPECT_EQ(qRed(onScreen().pixel(below)), qRed(onScreen().pixel(far)));

    // Waits for the count instead of a fixed time, and exactly one more blur is accepted.
    ASSERT_TRUE(waitUntil([&] { return KestroDropShadow::counts().blurs == blurs + 1; }));
    QApplication::processEvents();
    const QImage shown = onScreen();
    EXPECT_LT(qRed(shown.pixel(below)), qRed(shown.pixel(far))) << "and the next frame with it";
    // Made once: the frames after use it.
    w.navigator.repaint();
    EXPECT_EQ(KestroDropShadow::counts().blurs, blurs + 1);
}

TEST(DropShadow, TheShadowFollowsItsWidgetAndTakesNoPointer)
{
    Window w({1280, 800}, false);
    KestroModal *modal = w.openDialog(false);
    // The shadow object is a child of the dialog, but the surface it paints on is a sibling, so
    // that it can lie beneath the dialog and reach beyond its edges.
    auto *cast = modal->findChild<KestroDropShadow *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(cast);
    // A QPointer turns null when its widget is deleted, which is how the end of the surface is
    // seen below.
    QPointer<QWidget> surface = cast->surface();
    ASSERT_TRUE(surface);
    const int m = KestroDropShadow::margin(KestroModal::shadowStyle());
    EXPECT_EQ(surface->parentWidget(), modal->parentWidget());
    // The dialog's rectangle grown by the margin on all sides, then moved down by 18.
    EXPECT_EQ(surface->geometry(), modal->geometry().adjusted(-m, -m, m, m).translated(0, 18));
    EXPECT_TRUE(surface->isVisible());
    // Right under the dialog in its parent's stacking order.
    const QObjectList siblings = modal->parentWidget()->children();
    // Children are stacked in list order, so the surface has to come directly before the dialog.
    EXPECT_EQ(siblings.indexOf(surface.data()) + 1, siblings.indexOf(modal));

    // A press on the shadow below the dialog is a press outside it: the dialog closes.
    const QPoint onShadow = modal->mapTo(&w.navigator, QPoint(modal->width() / 2, modal->height() + 10));
    // Makes sure that the point, 10 below the dialog's edge, lies on the surface. Otherwise the
    // click would prove nothing about the shadow.
    ASSERT_TRUE(surface->geometry().contains(surface->parentWidget()->mapFrom(&w.navigator, onShadow)));
    ASSERT_EQ(w.navigator.depth(), 2);
    // The click goes to the window, and Qt picks the widget under it as for a real press. Sent to
    // a chosen widget, it would pass by the very question tested. The depth then falls from 2,
    // page and dialog, to 1.
    QTest::mouseClick(w.navigator.windowHandle(), Qt::LeftButton, {}, onShadow);
    QApplication::processEvents();
    EXPECT_EQ(w.navigator.depth(), 1);
    // Deletions put off with deleteLater() may not run in processEvents() outside a running event
    // loop, so they are delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(surface) << "gone with its dialog";

    // A card's shadow hides with it, follows a new placement and goes when the card goes.
    AppNotificationCard *card = showAppSnackBar(w.page, QStringLiteral("History cleared."));
    QPointer<QWidget> under = card->findChild<KestroDropShadow *>(QString(), Qt::FindDirectChildrenOnly)->surface();
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->isVisible());
    w.navigator.resize(900, 600);
    // The card gets its new place while events are handled, so the geometries are compared only
    // afterwards.
    QApplication::processEvents();
    const int n = KestroDropShadow::margin(AppNotificationCard::shadowStyle());
    // The same rule as for the dialog, with the card's own margin and a shift of 3.
    EXPECT_EQ(under->geometry(), card->geometry().adjusted(-n, -n, n, n).translated(0, 3));
    card->hide();
    EXPECT_FALSE(under->isVisible());
    card->show();
    EXPECT_TRUE(under->isVisible());
    // Unlike hide() above, this removes the card for good, and once the put off deletions are
    // delivered its shadow is gone too.
    AppNotificationHost::of(w.page)->hideCurrent();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(under);
}

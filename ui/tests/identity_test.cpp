/*
 * Checks the widgets that show a device's identity, the brand and the time, from their text and
 * sizes down to the pixels they draw. The copy button and the header clock get a fake scheduler,
 * and the clock a fake time source too, so nothing moves until a test moves it. Date checks set
 * the process time zone to a known offset and put the saved value back at the end. The last test
 * renders the widgets together in English and Arabic and measures the share of given colours in
 * chosen areas, which shows where things were painted and not merely where the layout put them.
 */
#include "animation/ticker_mode.h"
#include "core/theme/app_theme_context.h"
#include "identity/format_expiry_date.h"
#include "identity/header_brand_identity.h"
#include "identity/kestro_identity_field.h"
#include "identity/kestro_wordmark.h"
#include "identity/page_header_clock.h"
#include "identity/kestro_copy_button.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace kestro;
using namespace kestro::testing;

TEST(FormatExpiryDate, LocalDayMonthYear)
{
    // The time zone belongs to the whole process, so a changed value would carry over into tests
    // that run later.
    const QByteArray saved = qgetenv("TZ");
    // The sign in the Etc zone names is reversed: minus means east of Greenwich.
    qputenv("TZ", "Etc/GMT-2"); // two hours ahead of UTC
    // Makes the C library read TZ again; without it the old zone could stay in use for local
    // times.
    tzset();
    const QDateTime utc(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC);
    // 23:30 UTC on 1 March is 01:30 local on 2 March, so the date has to move on a day. The factor
    // 1000 turns Qt's milliseconds into the microseconds that the formatter takes.
    EXPECT_EQ(formatExpiryDate(utc.toMSecsSinceEpoch() * 1000), QStringLiteral("02/03/2026"));
    const QDateTime early(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
    // 08:00 UTC is 10:00 local on the same day, so here the date must stay. As 5 March it also
    // tells day-first from month-first order.
    EXPECT_EQ(formatExpiryDate(early.toMSecsSinceEpoch() * 1000), QStringLiteral("05/03/2026"));
    qputenv("TZ", saved);
    tzset();
}

TEST(KestroCopyButton, CopiesAndConfirmsForTwoSeconds)
{
    // Declared before the button, so it is destroyed after it and the button's pointer stays valid
    // throughout.
    kestro::testing::FakeTimerScheduler timers;
    KestroCopyButton button(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Copy Device ID"));
    button.setTimerScheduler(&timers);
    ASSERT_TRUE(button.hasPressAction());
    button.press();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_TRUE(button.isCopied());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copied"));
    // A second press restarts the 2 s.
    button.press();
    // One wait after two presses means that the second press replaced the first wait. If both were
    // pending, the first would remove the check mark less than 2 s after the second press.
    EXPECT_EQ(timers.pendingCount(), 1);
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(timers.fireNext());
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy Device ID"));

    // A changed value drops the check mark at once.
    button.press();
    // The clipboard still holds the old value, so "Copied" would be untrue for the new one. The
    // pending wait goes along with the check mark.
    button.setText(QStringLiteral("11:22:33:44:55:66"));
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(timers.pendingCount(), 0);

    // A value of nothing but spaces counts as empty: the button exists but has no press action.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        KestroCopyButton disabled(blank, QStringLiteral("Copy"));
        EXPECT_FALSE(disabled.hasPressAction());
    }
}

TEST(KestroIdentityField, CopyButtonChoicesAndFittedValue)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    // The five fields differ in three flags, whose effects are checked below. The first false
    // leaves the copy button without a press action, as in locked; the second false leaves the
    // button out, as in bare; the third true gives the small 32 pixel button in place of the 44
    // pixel one.
    auto *field = new KestroIdentityField({QStringLiteral("Device ID"), QStringLiteral("AA:BB:CC:DD:EE:FF"),
                                           KestroIcons::router, true, true, false, nullptr});
    layout->addWidget(field);
    auto *own = new QPushButton(QStringLiteral("Own"));
    auto *replaced = new KestroIdentityField(
        {QStringLiteral("Device key"), QStringLiteral("123456"), KestroIcons::key, true, true, true, own});
    layout->addWidget(replaced);
    auto *locked = new KestroIdentityField(
        {QStringLiteral("Device key"), QStringLiteral("123456"), KestroIcons::key, false, true, true, nullptr});
    layout->addWidget(locked);
    auto *blank = new KestroIdentityField({QStringLiteral("Device key"), QStringLiteral("  "), KestroIcons::key, true,
                                           true, false, nullptr});
    layout->addWidget(blank);
    auto *bare = new KestroIdentityField(
        {QStringLiteral("Server"), QStringLiteral("example"), KestroIcons::tv, true, false, false, nullptr});
    layout->addWidget(bare);
    window.resize(420, 300);
    window.show();
    // The sizes and the value scale below are meaningful only after the layout has run, so the
    // test waits for the window to appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(field->copyButton());
    EXPECT_EQ(field->copyButton()->toolTip(), QStringLiteral("Copy Device ID"));
    EXPECT_EQ(field->copyButton()->size(), QSize(44, 44));
    EXPECT_EQ(field->copyButton()->text(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_DOUBLE_EQ(field->valueScale(), 1);
    // Both a button of one's own and showCopy: only one's own.
    EXPECT_FALSE(replaced->copyButton());
    EXPECT_EQ(replaced->findChildren<KestroCopyButton *>().size(), 0);
    // The field takes the button it was given as its child, so Qt deletes the button together with
    // the field.
    EXPECT_EQ(own->parentWidget(), replaced);
    EXPECT_FALSE(locked->copyButton()->hasPressAction());
    EXPECT_EQ(locked->copyButton()->size(), QSize(32, 32));
    EXPECT_FALSE(blank->copyButton()->hasPressAction());
    EXPECT_FALSE(bare->copyButton());

    // A new value reaches the copy button; a narrow field shrinks the value instead of cutting it.
    field->setValue(QStringLiteral("11:22:33:44:55:66"));
    EXPECT_EQ(field->copyButton()->text(), QStringLiteral("11:22:33:44:55:66"));
    field->setFixedWidth(150);
    // The new width reaches the value through layout events, which have to run before the scale is
    // read.
    QApplication::processEvents();
    EXPECT_LT(field->valueScale(), 1);
    // The lower bound rules out a value that shrank to almost nothing, which would also pass the
    // check above.
    EXPECT_GT(field->valueScale(), 0.2);

    // A locale set on the window is passed down to its children. The word for copying is
    // translated, while the label inside the tooltip stays as it was given.
    window.setLocale(QLocale(QLocale::Arabic));
    EXPECT_EQ(field->copyButton()->toolTip(), QStringLiteral("نسخ Device ID"));
}

TEST(KestroWordmark, ShrinksUniformlyNeverGrows)
{
    KestroWordmark wordmark(40);
    const QSize natural = wordmark.sizeHint();
    EXPECT_GT(natural.width(), natural.height() * 3);
    EXPECT_EQ(wordmark.accessibleName(), QStringLiteral("KestroPlayer"));
    // Half the width but three times the height: the tighter side decides, so the scale is 0.5.
    // The tolerance covers the pixel lost when an odd width is halved.
    wordmark.resize(natural.width() / 2, natural.height() * 3);
    EXPECT_NEAR(wordmark.scale(), 0.5, 0.02);
    // Both sides offer twice the room, yet the scale stays at 1.
    wordmark.resize(natural.width() * 2, natural.height() * 2);
    EXPECT_DOUBLE_EQ(wordmark.scale(), 1);

    // Drawn whole in a narrow box: ink reaches close to both ends but nothing is cut.
    wordmark.resize(natural.width() / 2, natural.height());
    QImage image(wordmark.size(), QImage::Format_ARGB32_Premultiplied);
    // A black ground makes the light lettering stand out, so that a grey level above 60 counts as
    // ink in the scan below.
    image.fill(Qt::black);
    wordmark.render(&image);
    // The starting values lie outside the picture on the wrong sides, so a picture without ink
    // fails the checks and does not pass by accident.
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    EXPECT_LT(first, 4);
    EXPECT_GT(last, image.width() - 8);
    EXPECT_LT(last, image.width());
}

TEST(PageHeaderClock, TwentyFourHourTimeAndShortDateRefreshedEveryThirtySeconds)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Etc/GMT-2");
    tzset();
    const QDateTime utc(QDate(2026, 3, 5), QTime(11, 5), Qt::UTC); // 13:05 local
    const qint64 micros = utc.toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(PageHeaderClock::timeText(micros), QStringLiteral("13:05"));
    EXPECT_EQ(PageHeaderClock::dateText(micros, QLocale(QLocale::English)), QStringLiteral("Mar 5, 2026"));
    // Day and month change places with the locale, while the comma and the year stay at the end.
    EXPECT_EQ(PageHeaderClock::dateText(micros, QLocale(QLocale::French)), QStringLiteral("5 mars, 2026"));

    // The clock and the scheduler are declared before the window, so they outlive the clock widget
    // that points to them.
    kestro::testing::FakeClock clock(micros);
    kestro::testing::FakeTimerScheduler timers;
    QWidget window;
    AppThemeContext::install(&window);
    auto *brand = new HeaderBrandIdentity(new QLabel(QStringLiteral("logo")), Qt::AlignLeft | Qt::AlignVCenter, &window);
    brand->clock()->setClock(&clock);
    brand->clock()->setTimerScheduler(&timers);
    // Measured after the fake clock is in place, because the row's width depends on the time and
    // date it shows. The brand then gets twice that width, so it has no need to shrink.
    const QSize natural = brand->naturalSize();
    brand->setGeometry(0, 0, natural.width() * 2, natural.height());
    window.resize(natural.width() * 2, natural.height() + 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_DOUBLE_EQ(brand->scale(), 1);
    EXPECT_TRUE(brand->clock()->isTicking());
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(30000));
    // Time and timers are separate fakes: the time is moved first and the refresh fired after it.
    // 13:05 plus 60 s reads 13:06, and the clock still ticks because the refresh set up the next
    // wait.
    clock.advanceSeconds(60);
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(brand->clock()->currentTimeText(), QStringLiteral("13:06"));
    EXPECT_TRUE(brand->clock()->isTicking());

    // Another language at run time: the row is measured again at once, so a longer date is not cut.
    window.setLocale(QLocale(QLocale::Arabic));
    window.setLayoutDirection(Qt::RightToLeft);
    // Expects the day first and written with the digit 5, in Arabic too.
    EXPECT_TRUE(brand->clock()->currentDateText().startsWith(QStringLiteral("5 "))) << brand->clock()->currentDateText().toStdString();
    // Drawing the widget makes pending layout work happen now, so the sizes below are current
    // without waiting for the event loop.
    brand->grab();
    EXPECT_GE(brand->clock()->width(), brand->clock()->sizeHint().width());
    EXPECT_EQ(brand->naturalSize(), brand->findChild<QWidget *>(QStringLiteral("header-brand-row"))->size());
    window.setLocale(QLocale(QLocale::English));
    window.setLayoutDirection(Qt::LeftToRight);
    brand->grab();
    const QSize englishNatural = brand->naturalSize();
    // Stops the test if English does not give back the first size, since the half-width figures
    // below are worked out from it.
    ASSERT_EQ(englishNatural, natural);

    // Too narrow: the whole row shrinks uniformly, kept at the start.
    brand->setGeometry(0, 0, natural.width() / 2, natural.height());
    EXPECT_NEAR(brand->scale(), 0.5, 0.02);
    EXPECT_EQ(brand->rowRect().left(), 0);
    EXPECT_NEAR(brand->rowRect().width(), natural.width() / 2.0, 1);

    // A kept view out of sight: no refreshes until it is switched on again.
    TickerMode::setEnabled(&window, false);
    EXPECT_FALSE(brand->clock()->isTicking());
    TickerMode::setEnabled(&window, true);
    EXPECT_TRUE(brand->clock()->isTicking());

    // Hiding the brand has to stop the clock inside it, although the clock was never hidden
    // itself.
    brand->hide();
    EXPECT_FALSE(brand->clock()->isTicking());
    qputenv("TZ", saved);
    tzset();
}

TEST(KestroIdentityField, Screenshots)
{
    for (const bool arabic : {false, true}) {
        QWidget window;
        AppThemeContext::install(&window);
        if (arabic) {
            window.setLocale(QLocale(QLocale::Arabic));
            window.setLayoutDirection(Qt::RightToLeft);
        }
        QPalette palette = window.palette();
        // A plain opaque background of a known colour, against which the checks below decide what
        // counts as drawn.
        palette.setColor(QPalette::Window, QColor::fromRgba(0xFF0A0D14));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setSpacing(12);
        // A square of one flat colour stands for the logo, so its place can be found by looking
        // for that colour.
        auto *logo = new QLabel;
        logo->setFixedSize(36, 36);
        logo->setAutoFillBackground(true);
        QPalette logoPalette = logo->palette();
        logoPalette.setColor(QPalette::Window, QColor::fromRgba(0xFF6D4AFF));
        logo->setPalette(logoPalette);
        auto *brand = new HeaderBrandIdentity(logo);
        brand->setFixedHeight(44);
        layout->addWidget(brand);
        auto *narrowBrand = new HeaderBrandIdentity(nullptr);
        narrowBrand->setFixedSize(150, 44);
        layout->addWidget(narrowBrand);
        layout->addWidget(new KestroWordmark(34));
        auto *deviceId = new KestroIdentityField({arabic ? QStringLiteral("معرف الجهاز") : QStringLiteral("Device ID"),
                                                  QStringLiteral("AA:BB:CC:DD:EE:FF"), KestroIcons::router, true, true,
                                                  false, nullptr});
        layout->addWidget(deviceId);
        auto *deviceKey = new KestroIdentityField({arabic ? QStringLiteral("مفتاح الجهاز") : QStringLiteral("Device key"),
                                                   QStringLiteral("482913"), KestroIcons::key, true, true, true,
                                                   nullptr});
        layout->addWidget(deviceKey);
        window.resize(460, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets layout and paint events that are still queued take effect before the picture is
        // taken.
        QCoreApplication::processEvents();
        const QImage picture = pictureOf(&window);
        saveScreenshot(picture, arabic ? QStringLiteral("identity-ar") : QStringLiteral("identity-en"));

        SCOPED_TRACE(arabic ? "ar" : "en");
        // Each view is whole, drawn, and clear of the next one.
        EXPECT_EQ(widgetsCutOff(&window).join(u", ").toStdString(), "");
        const QColor background = QColor::fromRgba(0xFF0A0D14);
        // Starts as a null rectangle, which intersects nothing, so the first view passes.
        QRect previous;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *view = layout->itemAt(i)->widget();
            ASSERT_TRUE(view && view->isVisible());
            EXPECT_GT(drawnShare(picture, view->geometry(), background), 0.02) << widgetName(view).toStdString();
            EXPECT_FALSE(view->geometry().intersects(previous)) << widgetName(view).toStdString();
            previous = view->geometry();
        }
        // The header's logo at the start of the reading direction.
        const QRect brandArea = areaIn(&window, brand);
        // The brand area is cut into two halves by moving one edge: for a width of 300, the left
        // half loses 150 on the right. The logo's colour must cover over 5 % of the half where
        // reading starts and be absent from the other.
        const QRect brandLeft = brandArea.adjusted(0, 0, -brandArea.width() / 2, 0);
        const QRect brandRight = brandArea.adjusted(brandArea.width() / 2, 0, 0, 0);
        const QColor logoColour = QColor::fromRgba(0xFF6D4AFF);
        EXPECT_GT(colourShare(picture, arabic ? brandRight : brandLeft, logoColour, 8), 0.05) << "the logo at the start";
        EXPECT_EQ(colourShare(picture, arabic ? brandLeft : brandRight, logoColour, 8), 0.0);

        // A field: its icon at the start of the reading direction, the label and the value beside it, the
        // value whole and left to right, the copy button at the end.
        for (KestroIdentityField *field : {deviceId, deviceKey}) {
            SCOPED_TRACE(field->value().toStdString());
            const QRect area = areaIn(&window, field);
            const int half = area.width() / 2;
            // Start and end follow the reading direction: in Arabic the right half is the start.
            const QRect start = arabic ? area.adjusted(half, 0, 0, 0) : area.adjusted(0, 0, -half, 0);
            const QRect end = arabic ? area.adjusted(0, 0, -half, 0) : area.adjusted(half, 0, 0, 0);
            // deviceKey was built with the third flag set, which also brings its icon closer to
            // the edge, 6 pixels instead of 10.
            const int pad = field == deviceKey ? 6 : 10;
            // QRect::right() is the last pixel inside the area, hence the + 1. For an area from 0
            // to 441 with a pad of 10, the icon starts at 442 - 10 - 18 = 414 and ends at 431,
            // which leaves 10 pixels free.
            const QRect icon(arabic ? area.right() + 1 - pad - 18 : area.left() + pad, area.top() + (area.height() - 18) / 2,
                             18, 18);
            EXPECT_GT(colourShare(picture, icon, QColor::fromRgba(KestroIdentityField::iconColor), 40), 0.05)
                << "the icon at the start";
            // valueRect() is fractional and counts from the field, so it is widened to whole
            // pixels and then moved to the window's coordinates, which the picture uses.
            const QRect value = field->valueRect().toAlignedRect().translated(area.topLeft());
            // The value runs left to right in both languages, so in Arabic it is its right end
            // that lies beside the icon. Either upper corner in the start half is enough.
            EXPECT_TRUE(start.contains(value.topLeft()) || start.contains(value.topRight())) << "the text beside the icon";
            EXPECT_GT(colourShare(picture, value, Qt::white, 60), 0.03) << "the value drawn in white";
            EXPECT_EQ(field->valueScale(), 1.0) << "the value fits unshrunk";
            // The label is looked for in a strip of the value's height directly above it, cut to
            // the field so that the widget above cannot add to the count.
            EXPECT_GT(colourShare(picture, value.translated(0, -value.height()).intersected(area),
                                  QColor::fromRgba(KestroIdentityField::labelColor), 60),
                      0.01)
                << "the label above it";
            ASSERT_TRUE(field->copyButton());
            EXPECT_TRUE(end.contains(areaIn(&window, field->copyButton()).center())) << "the copy button at the end";
            EXPECT_GT(drawnShare(picture, areaIn(&window, field->copyButton()), background), 0.3);
        }
    }
}

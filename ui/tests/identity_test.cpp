#include "identity/format_expiry_date.h"
#include "identity/kestro_copy_button.h"
#include "testing/fake_timer_scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace kestro;

TEST(FormatExpiryDate, LocalDayMonthYear)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Etc/GMT-2"); // two hours ahead of UTC
    tzset();
    const QDateTime utc(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(formatExpiryDate(utc.toMSecsSinceEpoch() * 1000), QStringLiteral("02/03/2026"));
    const QDateTime early(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
    EXPECT_EQ(formatExpiryDate(early.toMSecsSinceEpoch() * 1000), QStringLiteral("05/03/2026"));
    qputenv("TZ", saved);
    tzset();
}

TEST(KestroCopyButton, CopiesAndConfirmsForTwoSeconds)
{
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
    EXPECT_EQ(timers.pendingCount(), 1);
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(timers.fireNext());
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy Device ID"));

    // A changed value drops the check mark at once.
    button.press();
    button.setText(QStringLiteral("11:22:33:44:55:66"));
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(timers.pendingCount(), 0);

    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        KestroCopyButton disabled(blank, QStringLiteral("Copy"));
        EXPECT_FALSE(disabled.hasPressAction());
    }
}

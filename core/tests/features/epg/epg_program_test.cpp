/*
 * Checks that creating a programme normalises its channel id into the shared key form and carries
 * the remaining values through unchanged, keeping absent and empty optional texts apart.
 */
#include "features/epg/domain/epg_program.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(EpgProgram, CreateNormalisesTheChannelIdAndKeepsOptionalTexts)
{
    const QStringList names{QStringLiteral("BBC One"), QStringLiteral("BBC 1")};
    // The null QString still fills the optional catch-up id; only std::nullopt or an omitted
    // argument leaves it absent.
    const EpgProgram a = EpgProgram::create(QStringLiteral(" BBC.One "), QStringLiteral("News"), 10, 20,
                                            QString(), names, QStringLiteral("2024-03-05 20:00:00"));
    EXPECT_EQ(a.channelId(), QStringLiteral("bbc-one"));
    EXPECT_EQ(a.title(), QStringLiteral("News"));
    EXPECT_EQ(a.start(), 10);
    EXPECT_EQ(a.end(), 20);
    // A present but empty id stays present.
    ASSERT_TRUE(a.catchupId().has_value());
    EXPECT_EQ(*a.catchupId(), QString());
    EXPECT_EQ(a.startText(), QStringLiteral("2024-03-05 20:00:00"));
    EXPECT_EQ(a.channelNames(), names);

    // This differing id between two uses of " BBC.One " would expose a remembered key that is
    // reused without comparing its input.
    const EpgProgram b = EpgProgram::create(QStringLiteral("Other"), QString(), 0, 1);
    EXPECT_EQ(b.channelId(), QStringLiteral("other"));
    EXPECT_FALSE(b.catchupId().has_value());
    EXPECT_FALSE(b.startText().has_value());
    EXPECT_TRUE(b.channelNames().isEmpty());

    // Alternating ids must not leak one programme's key into the next.
    EXPECT_EQ(EpgProgram::create(QStringLiteral(" BBC.One "), QString(), 0, 1).channelId(), QStringLiteral("bbc-one"));
}

/*
 * Checks what is derived from a channel's texts and settings: the key used to match it, the short
 * monogram shown for its title, and whether its archive can be played. Inputs run through tables
 * of edge cases, including blank names and characters beyond ASCII. The archive answer needs
 * settings that are both present and supported.
 */
#include "features/channels/domain/channel.h"
#include "features/channels/domain/channel_id_normalizer.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The match key is derived from the name just as real lookups need it, and leaving out the second
// argument gives a channel without archive settings.
Channel named(const QString &name, std::optional<CatchupConfig> catchup = std::nullopt)
{
    return Channel(QStringLiteral("1"), name, normalizeChannelId(name), name, QStringLiteral("http://h/1"),
                   QStringLiteral("News"), std::nullopt, std::nullopt, std::move(catchup));
}

} // namespace

TEST(NormalizeChannelId, JoinsRunsOfNonKeyCharactersWithOneDash)
{
    // Letters outside ASCII count as separators after lower-casing, and dashes at the ends are
    // dropped: "Ünïcode 1" loses its first letter, gets a dash for the "ï" and ends as "n-code-1".
    // Text without a usable character gives an empty key.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" BBC One HD "), QStringLiteral("bbc-one-hd")},
        {QStringLiteral("CNN.us"), QStringLiteral("cnn-us")},
        {QStringLiteral("ARD_Das Erste"), QStringLiteral("ard-das-erste")},
        {QStringLiteral("---"), QString()},
        {QString(), QString()},
        {QStringLiteral("\t\n "), QString()},
        {QStringLiteral("..a..b.."), QStringLiteral("a-b")},
        {QStringLiteral("Ünïcode 1"), QStringLiteral("n-code-1")},
        // Full Unicode lower-casing: the Kelvin sign lowers to an ASCII k.
        {QStringLiteral("\u212A2"), QStringLiteral("k2")},
        {QStringLiteral("TF1\u00a0HD"), QStringLiteral("tf1-hd")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(normalizeChannelId(input), expected) << input.toStdString();
}

TEST(Channel, TitleMonogram)
{
    // One word gives its first two characters and several words give two initials, where "24" in
    // the middle contributes nothing. Blank names fall back to "TV".
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("TV")},
        {QStringLiteral("   "), QStringLiteral("TV")},
        {QStringLiteral("a"), QStringLiteral("A")},
        {QStringLiteral("bbc"), QStringLiteral("BB")},
        {QStringLiteral("bbc one"), QStringLiteral("BO")},
        {QStringLiteral("  france   24 info "), QStringLiteral("FI")},
        // A character outside the basic plane is never cut in half.
        {QStringLiteral("\U0001F4FAx"), QStringLiteral("\U0001F4FAX")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(named(input).titleMonogram(), expected) << input.toStdString();
}

TEST(Channel, SupportsCatchupOnlyWithASupportedConfiguration)
{
    EXPECT_FALSE(named(QStringLiteral("x")).supportsCatchup());
    // Present settings are not enough: zero days and an unknown mode are refused separately, each
    // with the other value valid.
    EXPECT_FALSE(named(QStringLiteral("x"), CatchupConfig(QStringLiteral("shift"), 0, std::nullopt, 0)).supportsCatchup());
    EXPECT_FALSE(named(QStringLiteral("x"), CatchupConfig(QStringLiteral("flussonic"), 3, QStringLiteral("s"), 0)).supportsCatchup());
    EXPECT_TRUE(named(QStringLiteral("x"), CatchupConfig(QStringLiteral("xc"), 3, std::nullopt, 0)).supportsCatchup());
}

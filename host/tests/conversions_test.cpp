/*
 * Checks the host's conversions of text, lengths and colours by comparing results with expected
 * values. Most tests walk a table whose failure message carries the row's input or its size. The
 * tests share no state and need no window or event loop, so they may run in any order.
 */
#include "host_program.h"
#include "platform/conversions.h"

#include <gtest/gtest.h>

using namespace kestro::host;

TEST(HostConversions, EntryArgumentsAreUtf8CutAt32767UnitsAndEmptyWhenInvalid)
{
    // 40000 units exceed the limit of 32767, so the expected text is exactly 32767 letters long.
    const std::u16string longText(40000, u'a');
    // 32766 letters plus a pair make 32768 units. The cut at 32767 leaves the first half of the
    // pair alone, which is invalid, so the whole result is empty and not the 32766 letters.
    std::u16string cutInsidePair(32766, u'b');
    cutInsidePair += u"\U0001F600"; // units 32767 and 32768: the cut splits the pair
    const struct {
        std::u16string input;
        std::string expected;
    } cases[] = {
        {u"", ""},
        {u"--flag", "--flag"},
        {u"two words", "two words"},
        {u"caf\u00e9 \u0645\u0631\u062d\u0628\u0627", "caf\xc3\xa9 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), ""},          // unpaired high surrogate
        {std::u16string(u"x") + char16_t(0xDC00), ""},      // unpaired low surrogate
        {longText, std::string(32767, 'a')},
        {std::u16string(32767, u'c'), std::string(32767, 'c')},
        {cutInsidePair, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entryArgumentToUtf8(c.input), c.expected) << c.input.size();
}

TEST(HostConversions, LenientConversionReplacesWhatStrictRefuses)
{
    const std::u16string broken = std::u16string(u"PC") + char16_t(0xD800);
    EXPECT_EQ(utf16ToUtf8Lenient(broken), "PC\xef\xbf\xbd");
    EXPECT_FALSE(utf16ToUtf8Strict(broken).has_value());
    EXPECT_EQ(utf16ToUtf8Strict(u"4c4c4544-0042"), std::optional<std::string>("4c4c4544-0042"));
}

TEST(HostConversions, TheProgramIsDroppedAndEveryOtherElementKept)
{
    EXPECT_TRUE(entryArguments({}).isEmpty());
    EXPECT_TRUE(entryArguments({u"C:\\Kestro\\KestroPlayer.exe"}).isEmpty());
    // The empty and the invalid element both become empty strings but keep their places, so the
    // arguments after them do not shift.
    const QStringList arguments =
        entryArguments({u"KestroPlayer", u"a b", u"", std::u16string(1, char16_t(0xDFFF)), u"\u00e9"});
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("a b"), QString(), QString(), QStringLiteral("\u00e9")}));
}

TEST(HostConversions, LogicalPixelsScaleByDpiAndTruncateTowardZero)
{
    // 7 at 120 dpi is 8.75 and gives 8; -3 at 144 dpi is -4.5 and gives -4, where rounding down
    // would give -5.
    const struct {
        int logical;
        unsigned dpi;
        int physical;
    } cases[] = {
        {10, 96, 10}, {1440, 96, 1440}, {10, 144, 15}, {1440, 144, 2160}, {900, 144, 1350},
        {1440, 120, 1800}, {7, 120, 8}, {1, 144, 1}, {3, 168, 5}, {-3, 144, -4}, {0, 192, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaleForDpi(c.logical, c.dpi), c.physical) << c.logical << " @ " << c.dpi;
}

TEST(HostConversions, ColoursPackBetweenArgbAndTheDialogsOrder)
{
    // The dialog's order has red in the lowest byte: 0x12345678 loses its alpha 12, and 34, 56, 78
    // come out as 0x00785634.
    const struct {
        std::int64_t argb;
        std::uint32_t colorRef;
    } toDialog[] = {
        {0x80FF0000, 0x000000FF},            // half-transparent red: alpha ignored
        {0xFF00FF00, 0x0000FF00},
        {0x000000FF, 0x00FF0000},
        {0x12345678, 0x00785634},
        {-65536, 0x000000FF},                // a 32-bit 0xFFFF0000 widened with its sign
        {std::int64_t(0x7FFFFFFFFFFFFFFF), 0x00FFFFFF},
    };
    for (const auto &c : toDialog)
        EXPECT_EQ(argbToColorRef(c.argb), c.colorRef) << std::hex << c.argb;

    const struct {
        std::uint32_t colorRef;
        std::int64_t argb;
    } fromDialog[] = {
        {0x000000FF, 0xFFFF0000},
        {0x00000000, 0xFF000000},
        {0x00FFFFFF, 0xFFFFFFFF},
        {0x00785634, 0xFF345678},
        {0xAB785634, 0xFF345678}, // bits above blue are not part of the colour
    };
    for (const auto &c : fromDialog) {
        EXPECT_EQ(colorRefToArgb(c.colorRef), c.argb) << std::hex << c.colorRef;
        // Read as a signed 32-bit number, opaque red would be -65536; the result has to be the
        // positive 4294901760.
        EXPECT_GE(colorRefToArgb(c.colorRef), 0);
    }
}

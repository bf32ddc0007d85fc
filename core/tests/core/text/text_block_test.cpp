#include "core/text/text_block.h"

#include <QList>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace kestro;

namespace {

bool sameBlock(const QString &a, const QString &b)
{
    return const_cast<QString &>(a).data_ptr().d_ptr() == const_cast<QString &>(b).data_ptr().d_ptr();
}

} // namespace

TEST(TextBlock, TextsShareOneBlockAndBehaveAsTheirOwnStrings)
{
    QString first, second, third;
    {
        TextBlock block(TextBlock::unitsFor(u"alpha") + TextBlock::unitsFor(u"beta") + TextBlock::unitsFor(u"ünï"));
        first = block.add(u"alpha");
        second = block.add(u"beta");
        third = block.add(u"ünï");
        EXPECT_EQ(block.remaining(), 0);
    }
    EXPECT_EQ(first, QStringLiteral("alpha"));
    EXPECT_EQ(second, QStringLiteral("beta"));
    EXPECT_EQ(third, QStringLiteral("ünï"));
    EXPECT_TRUE(sameBlock(first, second) && sameBlock(second, third));
    // Each text ends where QString expects, with a null after its last unit.
    for (const QString *text : {&first, &second, &third})
        EXPECT_EQ(text->utf16()[text->size()], 0);

    // A change to one text never reaches the others, before or after they are gone.
    first += QStringLiteral("-and-more-text-than-the-block-had");
    second.prepend(u'>');
    EXPECT_EQ(first, QStringLiteral("alpha-and-more-text-than-the-block-had"));
    EXPECT_EQ(second, QStringLiteral(">beta"));
    EXPECT_EQ(third, QStringLiteral("ünï"));
    // The last holder of the block may grow in place over room the others no longer use.
    third.append(QStringLiteral("xyz"));
    third.insert(0, QStringLiteral("0"));
    third.chop(1);
    EXPECT_EQ(third, QStringLiteral("0ünïxy"));
    EXPECT_EQ(third.utf16()[third.size()], 0);
    third.squeeze();
    EXPECT_EQ(third, QStringLiteral("0ünïxy"));
}

TEST(TextBlock, WhatDoesNotFitAndWhatIsNotAsciiGetsItsOwnText)
{
    TextBlock block(TextBlock::unitsFor(u"abc") + 2);
    const QString fits = block.add(u"abc");
    const QString tooLong = block.add(u"defgh");
    EXPECT_EQ(fits, QStringLiteral("abc"));
    EXPECT_EQ(tooLong, QStringLiteral("defgh"));
    EXPECT_FALSE(sameBlock(fits, tooLong));

    // Bytes outside ASCII are refused and their room given back.
    EXPECT_FALSE(block.addAscii("\xc3\xa9", 2).has_value());
    EXPECT_EQ(block.remaining(), 2);
    const std::optional<QString> one = block.addAscii("z", 1);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, QStringLiteral("z"));
    EXPECT_TRUE(sameBlock(fits, *one));
    EXPECT_FALSE(block.addAscii("zz", 2).has_value()); // no room left

    // Empty texts are empty, not null, as QStringView::toString gives them.
    EXPECT_FALSE(block.add(u"").isNull());
    EXPECT_TRUE(block.add(u"").isEmpty());
    ASSERT_TRUE(block.addAscii("", 0).has_value());
    EXPECT_FALSE(block.addAscii("", 0)->isNull());

    TextBlock none(0);
    EXPECT_EQ(none.add(u"still here"), QStringLiteral("still here"));
}

// A text put together from parts, UTF-16 and ASCII bytes (short ones and ones longer than sixteen
// bytes), reads as the parts one after the other; parts that do not fit make a text of their own.
TEST(TextBlock, TextsOfPartsReadAsThePartsInTurn)
{
    const QString prefix = QStringLiteral("http://h\u00e9.example/movie/");
    const std::string_view id = "20000123456789012345";
    const QString extension = QStringLiteral("mkv");
    const TextPart parts[] = {QStringView(prefix), id, QStringView(u"."), QStringView(extension)};
    const QString expected = prefix + QString::fromLatin1(id.data(), qsizetype(id.size())) + u'.' + extension;

    TextBlock block(TextBlock::unitsFor(parts) + TextBlock::unitsFor(u"z"));
    const QString whole = block.add(parts);
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(whole.utf16()[whole.size()], 0);
    const TextPart shortAscii[] = {std::string_view("abc")};
    EXPECT_EQ(block.add(shortAscii), QStringLiteral("abc")); // no room left: a text of its own
    EXPECT_TRUE(sameBlock(whole, block.add(u"z")));
    EXPECT_EQ(block.remaining(), 0);
    EXPECT_TRUE(block.add(std::span<const TextPart>()).isEmpty());

    const TextPart tooMany[] = {QStringView(prefix), id};
    EXPECT_FALSE(sameBlock(whole, block.add(tooMany)));
    EXPECT_EQ(block.add(tooMany), prefix + QString::fromLatin1(id.data(), qsizetype(id.size())));
}

TEST(TextBlock, TheBlockGoesWithItsLastText)
{
    const auto build = [] {
        TextBlock block(64);
        QString kept = block.add(u"kept");
        QString dropped = block.add(u"dropped");
        return kept;
    };
    QList<QString> warm;
    for (int i = 0; i < 100; ++i)
        warm.append(build());
    warm.clear();
    const size_t before = mallinfo2().uordblks;
    for (int round = 0; round < 10'000; ++round) {
        QString copy = build();
        copy.detach();
    }
    // A block kept per round would be 128 bytes x 10,000: more than a megabyte.
    EXPECT_LT(qint64(mallinfo2().uordblks) - qint64(before), 64 * 1024);
}

namespace {

const void *blockOf(const QString &text)
{
    return const_cast<QString &>(text).data_ptr().d_ptr();
}

// One record's two texts, made the way the catalogue readers make them.
QList<QString> fillRecord(TextArena &arena, const QString &a, const QString &b)
{
    TextBlock &block = arena.blockFor(TextBlock::unitsFor(a) + TextBlock::unitsFor(b));
    return {block.add(a), block.add(b)};
}

// Records of a hundred units until the arena has made its first full-size block: the records added
// after it go into full-size blocks. Returns what it added.
QList<QString> warmUp(TextArena &arena)
{
    QList<QString> texts;
    const QString text(100, u'w');
    for (;;) {
        TextBlock &block = arena.blockFor(TextBlock::unitsFor(text));
        const bool fresh = block.remaining() >= TextArena::blockUnits;
        texts.append(block.add(text));
        if (fresh)
            return texts;
    }
}

} // namespace

TEST(TextArena, AShortListTakesSmallBlocks)
{
    TextArena arena;
    const qsizetype kept = TextArena::keptCount();
    const QList<QString> record = fillRecord(arena, QStringLiteral("Channel 1"), QStringLiteral("http://a.example/1"));
    EXPECT_EQ(blockOf(record[0]), blockOf(record[1]));
    EXPECT_LE(const_cast<QString &>(record[0]).data_ptr().d_ptr()->allocatedCapacity(), TextArena::firstBlockUnits);
    EXPECT_EQ(TextArena::keptCount(), kept);
}

TEST(TextArena, RecordsShareBlocksAndFreedBlocksAreFilledAgainWithoutTouchingLiveTexts)
{
    const QString longText(TextArena::blockUnits / 3, u'x');
    QList<QString> first, second;
    {
        TextArena arena;
        warmUp(arena);
        // Two records per block: the third starts a second block.
        for (int i = 0; i < 4; ++i)
            first += fillRecord(arena, longText, QString::number(i));
    }
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(blockOf(first[0]), blockOf(first[3]));
    EXPECT_NE(blockOf(first[0]), blockOf(first[4]));
    const void *busy = blockOf(first[0]);

    // The list goes but for one text of its first block.
    const QString kept = first[1];
    first.clear();
    ASSERT_LT(TextArena::keptCount(), TextArena::keptBlocks);
    const qsizetype keptBefore = TextArena::keptCount();
    {
        TextArena arena;
        warmUp(arena);
        for (int i = 0; i < 2; ++i)
            second += fillRecord(arena, QString(TextArena::blockUnits / 4, u'y'), QStringLiteral("new%1").arg(i));
    }
    // The block a text still uses is not handed out again; a freed one is, and nothing written
    // into it reaches the text that lives on.
    EXPECT_NE(blockOf(second[0]), busy);
    EXPECT_EQ(kept, QStringLiteral("0"));
    EXPECT_EQ(second[1], QStringLiteral("new0"));
    EXPECT_EQ(second[3], QStringLiteral("new1"));
    EXPECT_EQ(second[2], QString(TextArena::blockUnits / 4, u'y'));
    // Filled into a kept block (the freed one, or one freed before), not a new one.
    EXPECT_EQ(TextArena::keptCount(), keptBefore);
    second.clear();
    EXPECT_EQ(blockOf(kept), busy);
}

TEST(TextArena, AKeptTextIsCopiedWhenChangedAndAHugeRecordHasABlockOfItsOwn)
{
    QString alone;
    {
        TextArena arena;
        warmUp(arena);
        alone = fillRecord(arena, QStringLiteral("alpha"), QStringLiteral("beta")).first();
    }
    // The last text of a kept block never grows into the block's room: the next list's texts go there.
    const void *before = blockOf(alone);
    alone.append(QStringLiteral("-longer"));
    EXPECT_NE(blockOf(alone), before);
    EXPECT_EQ(alone, QStringLiteral("alpha-longer"));

    TextArena arena;
    const qsizetype keptBefore = TextArena::keptCount();
    const QString huge(TextArena::blockUnits + 10, u'h');
    const QList<QString> record = fillRecord(arena, huge, QStringLiteral("tail"));
    EXPECT_EQ(record[0], huge);
    EXPECT_EQ(record[1], QStringLiteral("tail"));
    EXPECT_EQ(blockOf(record[0]), blockOf(record[1]));
    EXPECT_EQ(TextArena::keptCount(), keptBefore);
}

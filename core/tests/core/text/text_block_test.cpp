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

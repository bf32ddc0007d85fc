#include "core/network/budgeted_body.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestro;

namespace {

struct OverBudget : std::runtime_error {
    OverBudget() : std::runtime_error("over budget") {}
};

} // namespace

// A big body whose length is announced goes into one buffer made once at that length, instead of
// outgrowing one buffer after another (each move of tens of mebibytes is a stall on the thread that
// reads the body). A length past the budget ends the body before it comes; a length that is no
// number, or none, leaves the buffer to grow as the body comes.
TEST(BudgetedBody, AnAnnouncedLengthSizesTheBufferOnceAndABadOneIsIgnored)
{
    constexpr qsizetype piece = 1 << 20;
    constexpr qsizetype pieces = 48;
    const QByteArray bytes(piece, 'x');
    for (const QByteArray &announced : {QByteArray::number(piece * pieces), QByteArray(" 50331648\r")}) {
        BudgetedBody body(256 << 20, [] { throw OverBudget(); });
        body.announced(announced);
        for (qsizetype i = 0; i < pieces; ++i)
            body.add(bytes);
        const QByteArray whole = body.take();
        ASSERT_EQ(whole.size(), piece * pieces);
        EXPECT_EQ(whole.count('x'), piece * pieces);
        EXPECT_LE(whole.capacity(), piece * pieces + 4096) << "the buffer outgrew the announced length";
        EXPECT_EQ(body.size(), 0);
    }

    BudgetedBody tooLong(1000, [] { throw OverBudget(); });
    EXPECT_THROW(tooLong.announced("1001"), OverBudget);
    for (const QByteArray &unreadable : {QByteArray(), QByteArray("many"), QByteArray("-5"), QByteArray("0")}) {
        BudgetedBody body(1000, [] { throw OverBudget(); });
        EXPECT_NO_THROW(body.announced(unreadable));
        body.add("abc", 3);
        EXPECT_EQ(body.take(), QByteArray("abc"));
    }
    BudgetedBody body(1000, [] { throw OverBudget(); });
    body.announced("10");
    body.add(QByteArray(1000, 'y'));
    EXPECT_THROW(body.add("z", 1), OverBudget);
}

/*
 * Checks an optional whose copies refer to one stored value, while assigning, emplacing or
 * resetting changes only the holder concerned. Access to an empty one and conversion to and from
 * std::optional are covered too.
 */
#include "core/shared_optional.h"

#include <QString>

#include <gtest/gtest.h>

using namespace kestro;

TEST(SharedOptional, CopiesShareOneValueAndConvertToAndFromStdOptional)
{
    SharedOptional<QString> none;
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_EQ(none.value_or(QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_THROW(none.value(), std::bad_optional_access);

    SharedOptional<QString> one = QStringLiteral("value");
    const SharedOptional<QString> copy = one;
    // Stops the test here if the copy is empty, since the next lines dereference it.
    ASSERT_TRUE(copy);
    EXPECT_EQ(&*copy, &*one); // one value behind both
    EXPECT_EQ(copy->size(), 5);

    // A new value replaces it for this holder only.
    one = QStringLiteral("other");
    EXPECT_EQ(*one, QStringLiteral("other"));
    EXPECT_EQ(*copy, QStringLiteral("value"));
    one = std::nullopt;
    EXPECT_FALSE(one.has_value());
    // Builds the text in place from a count and a character, in a holder that was just emptied.
    one.emplace(3, u'x');
    EXPECT_EQ(*one, QStringLiteral("xxx"));

    const std::optional<QString> plain = copy;
    EXPECT_EQ(plain, QStringLiteral("value"));
    const SharedOptional<QString> back = plain;
    EXPECT_EQ(*back, QStringLiteral("value"));
    // An empty std::optional must become an empty holder, not one holding an empty text.
    const SharedOptional<QString> empty = std::optional<QString>();
    EXPECT_FALSE(empty.has_value());
    one.reset();
    EXPECT_FALSE(static_cast<std::optional<QString>>(one).has_value());
}

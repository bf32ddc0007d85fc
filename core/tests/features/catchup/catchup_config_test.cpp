/*
 * Checks the rules that decide whether a channel's archive settings can be used, and how those
 * settings travel to JSON and back. Support depends on mode, days and source together, so it is
 * tested as a table of combinations. Reading JSON is lenient about missing and null values but
 * throws on a value of the wrong type.
 */
#include "features/catchup/domain/catchup_config.h"

#include "ports/errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(CatchupConfig, IsSupported)
{
    // "shift" and "xc" need no source, while "default" and "append" need a non-empty one. Mode
    // names are case-sensitive, an unknown mode stays unsupported even with a source, and the
    // archive must span at least one day.
    struct Case {
        const char *mode;
        int days;
        std::optional<QString> source;
        bool supported;
    } cases[] = {
        {"shift", 7, std::nullopt, true},
        {"xc", 1, std::nullopt, true},
        {"default", 7, std::nullopt, false},
        {"default", 7, QString(), false},
        {"default", 7, QStringLiteral("http://a/{utc}"), true},
        {"append", 7, QStringLiteral("?t={utc}"), true},
        {"append", 7, std::nullopt, false},
        {"shift", 0, std::nullopt, false},
        {"shift", -1, std::nullopt, false},
        {"flussonic", 7, QStringLiteral("x"), false},
        {"", 7, QStringLiteral("x"), false},
        {"Shift", 7, std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatchupConfig(QString::fromLatin1(c.mode), c.days, c.source, 0).isSupported(), c.supported)
            << c.mode << " " << c.days;
}

TEST(CatchupConfig, JsonRoundTripKeepsEveryField)
{
    const CatchupConfig config(QStringLiteral("default"), 5, QStringLiteral("http://a/{utc}"), -1.5);
    const CatchupConfig back = CatchupConfig::fromJson(config.toJson());
    EXPECT_EQ(back.mode, config.mode);
    EXPECT_EQ(back.days, 5);
    EXPECT_EQ(back.source, config.source);
    // Exact comparison works because -1.5 has an exact binary form.
    EXPECT_EQ(back.correction, -1.5);

    // An absent source is written as null, and null must be read back as absent, not as empty
    // text.
    const QJsonObject noSource = CatchupConfig(QStringLiteral("xc"), 2, std::nullopt, 0).toJson();
    EXPECT_TRUE(noSource.value(QLatin1String("source")).isNull());
    EXPECT_FALSE(CatchupConfig::fromJson(noSource).source.has_value());
}

TEST(CatchupConfig, ReadsLenientlyButRejectsWrongTypes)
{
    const CatchupConfig empty = CatchupConfig::fromJson(object("{}"));
    EXPECT_EQ(empty.mode, QString());
    EXPECT_EQ(empty.days, 0);
    EXPECT_FALSE(empty.source.has_value());
    EXPECT_EQ(empty.correction, 0.0);

    const CatchupConfig nulls = CatchupConfig::fromJson(
        object(R"({"mode":null,"days":null,"source":null,"correction":null})"));
    EXPECT_EQ(nulls.mode, QString());
    EXPECT_EQ(nulls.days, 0);
    EXPECT_FALSE(nulls.source.has_value());

    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3.
    EXPECT_EQ(CatchupConfig::fromJson(object(R"({"days":2.9})")).days, 2);
    EXPECT_EQ(CatchupConfig::fromJson(object(R"({"days":-2.9})")).days, -2);
    EXPECT_EQ(CatchupConfig::fromJson(object(R"({"days":-4})")).days, -4); // not clamped

    // No conversion between types is attempted: "3" is not taken as 3 days, nor true as 1.
    for (const char *bad : {R"({"mode":1})", R"({"days":"3"})", R"({"source":5})", R"({"correction":"1"})",
                            R"({"days":true})"})
        EXPECT_THROW(CatchupConfig::fromJson(object(bad)), FormatError) << bad;
}

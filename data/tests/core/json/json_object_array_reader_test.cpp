#include "core/json/json_object_array_reader.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct Read {
    JsonArrayOutcome outcome;
    QList<QStringList> rows; // text form of "a", "b" per visited object ("<absent>" when absent)
};

Read read(const QByteArray &body)
{
    Read result;
    result.outcome = readJsonObjectArray(body, {"a", "b"}, [&](const JsonMember *m) {
        QStringList row;
        for (int i = 0; i < 2; ++i)
            row.append(m[i].text().value_or(QStringLiteral("<absent>")));
        result.rows.append(row);
    });
    return result;
}

} // namespace

TEST(JsonObjectArrayReader, ReadsMembersAsTheirTextForms)
{
    const Read result = read(R"( [ {"a":"x","b":12}, 5, {"b":2.50,"a":null}, {"a":true,"b":[1,{"k":"v"}]},
                                {"a":"\u00e9\"\\\/","b":{"z":1,"y":[]}}, {"\u0061":"escaped key","a":"last wins"}, {} ] )");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    const QList<QStringList> expected{
        {"x", "12"},
        {"<absent>", "2.5"},
        {"true", R"([1,{"k":"v"}])"},
        {QStringLiteral("é\"\\/"), R"({"y":[],"z":1})"},
        {"last wins", "<absent>"},
        {"<absent>", "<absent>"},
    };
    EXPECT_EQ(result.rows, expected);
}

TEST(JsonObjectArrayReader, TellsListsFromOtherJsonAndFromBrokenText)
{
    const QList<QPair<QByteArray, JsonArrayOutcome>> cases{
        {"[]", JsonArrayOutcome::Array},
        {"  [ ]  ", JsonArrayOutcome::Array},
        {R"({"a":1})", JsonArrayOutcome::NotArray},
        {R"("text")", JsonArrayOutcome::NotArray},
        {"", JsonArrayOutcome::NotJson},
        {"<html>", JsonArrayOutcome::NotJson},
        {R"([{"a":1},)", JsonArrayOutcome::NotJson},
        {R"([{"a":"open)", JsonArrayOutcome::NotJson},
        {R"([{"a":1}] x)", JsonArrayOutcome::NotJson},
        {R"([{"a":tru}])", JsonArrayOutcome::NotJson},
        {R"({"a":)", JsonArrayOutcome::NotJson},
    };
    for (const auto &[body, outcome] : cases)
        EXPECT_EQ(read(body).outcome, outcome) << body.constData();
}

TEST(JsonObjectArrayReader, MalformedUtf8IsReplacedNotFatal)
{
    const Read result = read("[{\"a\":\"caf\xC3\xA9 \xFF!\"}]");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    EXPECT_EQ(result.rows.first().first(), QString::fromUtf8("café \xEF\xBF\xBD!"));
}

TEST(JsonObjectArrayReader, MemberNamesKeepTheTextsOrder)
{
    EXPECT_EQ(jsonMemberNamesInOrder(R"({"info":{},"episodes":{"2":[],"10":[],"1":[],"2":[]}})", "episodes"),
              (QStringList{"2", "10", "1"}));
    EXPECT_EQ(jsonMemberNamesInOrder(R"({"episodes":[]})", "episodes"), std::nullopt);
    EXPECT_EQ(jsonMemberNamesInOrder(R"([1])", "episodes"), std::nullopt);
}

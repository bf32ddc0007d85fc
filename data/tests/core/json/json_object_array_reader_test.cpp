#include "core/json/json_object_array_reader.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

using namespace kestro;

namespace {

struct Read {
    JsonArrayOutcome outcome;
    QList<QStringList> rows; // text form of "a", "b" per visited object ("<absent>" when absent)
};

Read read(QByteArray body)
{
    Read result;
    result.outcome = readJsonObjectArray(std::move(body), {"a", "b"}, [&](const JsonMember *m) {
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
                                {"a":"\u00e9\"\\\/","b":{"z":1,"y":[]}}, {"\u0061":"escaped key","a":"last wins"}, {} ,
                                {"a":[1],"a":"plain","b":"e\u0073c"}, {"b":"x\\n","b":null}, {"a":{"k":1},"a":5}, {} ] )");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    const QList<QStringList> expected{
        {"x", "12"},
        {"<absent>", "2.5"},
        {"true", R"([1,{"k":"v"}])"},
        {QStringLiteral("é\"\\/"), R"({"y":[],"z":1})"},
        {"last wins", "<absent>"},
        {"<absent>", "<absent>"},
        // A member read in place of an earlier one of the same name, and none left from the last object.
        {"plain", "esc"},
        {"<absent>", "<absent>"},
        {"5", "<absent>"},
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
        {"\f{\"a\":1}", JsonArrayOutcome::NotJson},
        // Other JSON is checked as thoroughly as lists.
        {"12345678901234567890123", JsonArrayOutcome::NotArray},
        {R"({"a":123456789012345678901234,"b":[null]})", JsonArrayOutcome::NotArray},
        {R"({"a":123456789012345678901234,"b":nil})", JsonArrayOutcome::NotJson},
        {"1,2", JsonArrayOutcome::NotJson},
        // Structures the JSON library lets pass.
        {R"(  "name":])", JsonArrayOutcome::NotJson},
        {R"(["a":])", JsonArrayOutcome::NotJson},
        {R"([{"a":1}:])", JsonArrayOutcome::NotJson},
        {R"([{"a" 1}])", JsonArrayOutcome::NotJson},
        {R"([{"a":1 "b":2}])", JsonArrayOutcome::NotJson},
        {R"([{"a":1,}])", JsonArrayOutcome::NotJson},
        {R"([{1:2}])", JsonArrayOutcome::NotJson},
        {R"([1 2])", JsonArrayOutcome::NotJson},
        {R"([1"x"])", JsonArrayOutcome::NotJson},
        {R"({"a":[1,]})", JsonArrayOutcome::NotJson},
        {"{}]", JsonArrayOutcome::NotJson},
        {"{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}", JsonArrayOutcome::NotJson},
        // Broken literals, read or skipped, never escape as the JSON library's exceptions.
        {R"([{"a":nul}])", JsonArrayOutcome::NotJson},
        {R"([{"a":n}])", JsonArrayOutcome::NotJson},
        {R"([{"name":nul}])", JsonArrayOutcome::NotJson},
        // Values nobody reads are checked all the same.
        {R"([{"x":nil}])", JsonArrayOutcome::NotJson},
        {R"([{"x":[1,{"y":truth}]}])", JsonArrayOutcome::NotJson},
        {R"([{"x":"\q"}])", JsonArrayOutcome::NotJson},
        {R"([[}])", JsonArrayOutcome::NotJson},
        {R"([f])", JsonArrayOutcome::NotJson},
        {R"([1ame,6])", JsonArrayOutcome::NotJson},
        {R"([{"x":[1,{"y":null,"z":"é"}],"w":-0.5e3}, [true, false, null], "s", 7])", JsonArrayOutcome::Array},
        // Characters below U+0020 are never raw inside a string; escapes of UTF-16 halves come in pairs.
        {"[{\"a\":\"tab\there\"}]", JsonArrayOutcome::NotJson},
        {"[{\"x\":\"\x01\"}]", JsonArrayOutcome::NotJson},
        {R"([{"x":"\udc00"}])", JsonArrayOutcome::NotJson},
        {R"([{"a":"\ud800x"}])", JsonArrayOutcome::NotJson},
        {R"([{"a":"\ud800\u0041"}])", JsonArrayOutcome::NotJson},
        {R"([{"a":"\ud83d\ude00\u00e9\u0000"}])", JsonArrayOutcome::Array},
        {QByteArray(1025, '[') + QByteArray(1025, ']'), JsonArrayOutcome::NotJson},
        {QByteArray(1024, '[') + QByteArray(1024, ']'), JsonArrayOutcome::Array},
    };
    for (const auto &[body, outcome] : cases)
        EXPECT_EQ(read(body).outcome, outcome) << body.constData();
}

TEST(JsonObjectArrayReader, LongNumbersReadAsTheSameNumberWrittenShort)
{
    const Read result = read(R"([{"a":0.95000000000000000000,"b":[0.10000000000000000000001]},
                                 {"a":-1.000000000000000000000000001e2,"b":100000000000000000000}])");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    const QList<QStringList> expected{{"0.95", "[0.1]"}, {"-100", "1e+20"}};
    EXPECT_EQ(result.rows, expected);
    // Exponents written with many zeros, read or skipped; the grammar still holds for long numbers.
    const Read zeros = read(R"([{"a":1.9e00000000000000000000000000000,"x":5e-0000000000000000000000000003}])");
    ASSERT_EQ(zeros.outcome, JsonArrayOutcome::Array);
    EXPECT_EQ(zeros.rows, (QList<QStringList>{{"1.9", "<absent>"}}));
    EXPECT_EQ(read("5e-000000000000000000000000000000000000003").outcome, JsonArrayOutcome::NotArray);
    for (const QByteArray &broken : {QByteArray("[000000000000000000001]"), QByteArray("[1.e00000000000000000000]"),
                                     QByteArray("[+100000000000000000000]"), QByteArray("[1e400000000000000000000]")})
        EXPECT_EQ(read(broken).outcome, JsonArrayOutcome::NotJson) << broken.constData();
}

// Short numbers are read from their digits: each is the double Qt's parser reads, to the last bit, and
// what is no JSON number stays refused.
TEST(JsonObjectArrayReader, ShortNumbersReadAsQtReadsThem)
{
    const QList<QByteArray> numbers{"3.65",  "-0.5",         "0.1",     "7",
                                    "0.3",   "2.675",        "1.005",   "9007199254.740993", "123456789012345",
                                    "0.000000000000001", "99999999999999.9", "1234567890123456", "0.30000000000000004",
                                    "1.5e3", "4.35",         "100.0"};
    for (const QByteArray &number : numbers) {
        const QByteArray body = "[{\"a\":" + number + "}]";
        double read = 0;
        ASSERT_EQ(readJsonObjectArray(body, {"a"}, [&](const JsonMember *m) { read = m[0].number; }),
                  JsonArrayOutcome::Array)
            << number.constData();
        const double qt = QJsonDocument::fromJson(body).array().first().toObject().value(QLatin1String("a")).toDouble();
        EXPECT_EQ(std::memcmp(&read, &qt, sizeof read), 0) << number.constData() << " " << read << " " << qt;
    }
    for (const QByteArray &broken : {QByteArray("[5.]"), QByteArray("[.5]"), QByteArray("[01.5]"), QByteArray("[1.2.3]"),
                                     QByteArray("[-]"), QByteArray("[-.5]"), QByteArray("[1.5x]")})
        EXPECT_EQ(read(broken).outcome, JsonArrayOutcome::NotJson) << broken.constData();
}

// Ids beyond 2^53 inside a list or an object keep every digit, as Qt's parser keeps them: the text
// form is the one the shared JSON helpers give for the same text read by Qt. A number with a fraction
// or an exponent whose value is whole and within 64 bits reads as that integer, as Qt reads it.
TEST(JsonObjectArrayReader, WholeNumbersInsideListsKeepEveryDigitAsQtReadsThem)
{
    const QByteArray composite = R"([21234567890890123,-9223372036854775808,9223372036854775807,9223372036854775808,)"
                                 R"(9007199254740993,-0,1.0,1e2,12345678901234567890123,{"id":21234567890890123},)"
                                 R"(21234560000000000.01619520944,2.123456e16,1e18,-9223372036854775809,-0.0,)"
                                 R"(9223372036854775807.0,1e19,1.5,{"x":-1e18}])";
    const Read result = read("[{\"a\":" + composite + "}]");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    EXPECT_EQ(result.rows.first().first(),
              QString::fromUtf8(QJsonDocument::fromJson(composite).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(result.rows.first().first(),
              QStringLiteral(R"([21234567890890123,-9223372036854775808,9223372036854775807,9223372036854776000,)"
                             R"(9007199254740993,0,1,100,1.2345678901234568e+22,{"id":21234567890890123},)"
                             R"(21234560000000000,21234560000000000,1000000000000000000,-9223372036854775808,0,)"
                             R"(9223372036854776000,1e+19,1.5,{"x":-1000000000000000000}])"));
    // A number as a member of its own is a double, as the helpers read it from Qt's document.
    const QByteArray member = R"([{"a":21234567890890123}])";
    EXPECT_EQ(read(member).rows.first().first(),
              json::textForm(QJsonDocument::fromJson(member).array().first().toObject().value(QLatin1String("a"))));
}

// Texts and names are looked at in blocks of sixteen bytes: an escape, a quote, a non-ASCII letter or
// the end of the text at every place around a block's edge reads as Qt reads it, the name found or not.
TEST(JsonObjectArrayReader, TextsReadAlikeWhereverTheirEscapesAndLettersFall)
{
    const QList<QByteArray> marks{"\\\"", "\\\\", "\\/", "\\u00e9", "\xC3\xA9", "\xE2\x82\xAC", "x", "\xEF\xBB\xBF", "\\ufeff"};
    for (const QByteArray &mark : marks) {
        for (int before = 0; before <= 34; ++before) {
            for (const int after : {0, 1, 15, 16, 17}) {
                const QByteArray text = QByteArray(before, 'p') + mark + QByteArray(after, 'q');
                const QByteArray name = QByteArray(before % 20, 'k') + "a";
                const QByteArray body = "[{\"" + name + "\":\"" + text + "\",\"a\":\"" + text + "\",\"b\":\"" + text + "\"}]";
                const QJsonObject object = QJsonDocument::fromJson(body).array().first().toObject();
                const Read result = read(body);
                ASSERT_EQ(result.outcome, JsonArrayOutcome::Array) << body.constData();
                const QStringList expected{object.value(QLatin1String("a")).toString(),
                                           object.value(QLatin1String("b")).toString()};
                ASSERT_EQ(result.rows, QList<QStringList>{expected}) << body.constData();
            }
        }
    }
}

// A byte-order mark at a text's start is read as Qt's parser reads it: dropped from a text written
// without escapes, kept in one written with any, and kept as bytes in the compact form of a list or
// an object (whose names it also sorts by).
TEST(JsonObjectArrayReader, ByteOrderMarksInTextsReadAsQtReadsThem)
{
    const QByteArray mark = "\xEF\xBB\xBF";
    const QList<QByteArray> values{"\"" + mark + "x\"", R"("\ufeffx")", "\"" + mark + R"(\u00e9")", "\"" + mark + "\"",
                                   "[\"" + mark + R"(x","\ufeff"])",
                                   R"({"name":1,")" + mark + R"(:k":{")" + mark + R"(":")" + mark + R"(v"}})"};
    for (const QByteArray &value : values) {
        const QByteArray body = "[{\"a\":" + value + "}]";
        const std::optional<QString> expected =
            json::textForm(QJsonDocument::fromJson(body).array().first().toObject().value(QLatin1String("a")));
        ASSERT_TRUE(expected) << value.constData();
        const Read result = read(body);
        ASSERT_EQ(result.outcome, JsonArrayOutcome::Array) << value.constData();
        EXPECT_EQ(result.rows.first().first(), *expected) << value.constData();
    }
}

// Texts are trimmed before they are made where they end in ASCII; the result is always that of the
// made text trimmed, Unicode's spaces and byte-order marks included.
TEST(JsonObjectArrayReader, TrimmedTextsAreTheTextsTrimmed)
{
    const QList<QByteArray> texts{"  x  ", "x", "\\t\\n", "", " \xEF\xBB\xBFx", "\xEF\xBB\xBF x ", "\\n\xEF\xBB\xBF",
                                  "\xC2\xA0x\xC2\xA0", " \xC3\xA9 ", "\\u00a0 x", "\\u000b\\u000cx\\r", " \\ufeffx"};
    for (const QByteArray &text : texts) {
        std::optional<QString> trimmed, expected;
        const JsonArrayOutcome outcome = readJsonObjectArray("[{\"a\":\"" + text + "\"}]", {"a"}, [&](const JsonMember *m) {
            trimmed = m[0].trimmedText();
            const QString whole = m[0].text()->trimmed();
            if (!whole.isEmpty())
                expected = whole;
        });
        ASSERT_EQ(outcome, JsonArrayOutcome::Array) << text.constData();
        EXPECT_EQ(trimmed, expected) << text.constData();
    }
}

TEST(JsonObjectArrayReader, MalformedUtf8IsReplacedNotFatal)
{
    const Read result = read("[{\"a\":\"caf\xC3\xA9 \xFF!\"}]");
    ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
    EXPECT_EQ(result.rows.first().first(), QString::fromUtf8("café \xEF\xBF\xBD!"));
}

// A list is checked to be UTF-8 piece by piece as its objects are counted: characters of two, three
// and four bytes that cross a piece's edge read whole, and a malformed sequence anywhere (a stray
// continuation byte far in, a character cut short, a run of continuation bytes across an edge)
// makes the text read as its repaired form reads.
TEST(JsonObjectArrayReader, ListsAreCheckedForUtf8AsTheirObjectsAreCounted)
{
    const auto readCounted = [](QByteArray body) {
        Read result;
        qsizetype expected = -1;
        result.outcome = readJsonObjectArray(std::move(body), {"a", "b"}, [&](const JsonMember *m) {
            result.rows.append({m[0].text().value_or("<absent>"), m[1].text().value_or("<absent>")});
        }, [&](qsizetype elements) { expected = elements; });
        EXPECT_GE(expected, result.rows.size());
        return result;
    };
    // The first text is long enough to hold the first two edges; characters of 4, 2, 3 and 1 bytes.
    const QByteArray group = "\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD" "a";
    constexpr int count = 4000;
    QByteArray body = "[";
    for (int i = 0; i < count; ++i) {
        body += i ? ",{\"a\":\"" : "{\"a\":\"";
        body += group.repeated(i == 0 ? 14000 : 6 + i % 5);
        body += "\",\"b\":" + QByteArray::number(i) + "}";
    }
    body += "]";
    ASSERT_GT(body.size(), 4 << 16);

    const Read whole = readCounted(body);
    ASSERT_EQ(whole.outcome, JsonArrayOutcome::Array);
    ASSERT_EQ(whole.rows.size(), count);
    EXPECT_EQ(whole.rows.at(0).at(0), QString::fromUtf8(group.repeated(14000)));
    EXPECT_EQ(whole.rows.at(count - 1).at(0), QString::fromUtf8(group.repeated(6 + (count - 1) % 5)));

    // Each broken text inside a string, so that the repaired one is still a list.
    QByteArray strayContinuation = body;
    strayContinuation[body.indexOf("\xAD" "a", 3 * (1 << 16)) + 1] = '\x80';
    QByteArray cutShort = body;
    cutShort.remove(body.indexOf("\xF0", 2 * (1 << 16) - 2) + 2, 2);
    QByteArray continuationRun = body;
    continuationRun.replace((1 << 16) - 2, 5, "\x80\x80\x80\x80\x80");
    for (const QByteArray &broken : {strayContinuation, cutShort, continuationRun}) {
        const Read result = readCounted(broken);
        const Read repaired = readCounted(QString::fromUtf8(broken).toUtf8());
        ASSERT_EQ(result.outcome, JsonArrayOutcome::Array);
        EXPECT_EQ(result.rows, repaired.rows);
        EXPECT_NE(result.rows, whole.rows);
    }
}

TEST(JsonObjectArrayReader, MemberNamesKeepTheTextsOrder)
{
    EXPECT_EQ(jsonMemberNamesInOrder(R"({"info":{},"episodes":{"2":[],"10":[],"1":[],"2":[]}})", "episodes"),
              (QStringList{"2", "10", "1"}));
    EXPECT_EQ(jsonMemberNamesInOrder(R"({"episodes":[]})", "episodes"), std::nullopt);
    EXPECT_EQ(jsonMemberNamesInOrder(R"([1])", "episodes"), std::nullopt);
}

// A catalogue-sized list is read in parts: texts holding brackets, commas, escaped quotes and a
// backslash before their closing quote must not be taken for the list's own, a fault anywhere still
// makes the text not JSON, and a text the caller still holds comes back untouched.
TEST(JsonObjectArrayReader, LongListsReadWholeAcrossParts)
{
    constexpr int count = 12000;
    QByteArray body = "[\n";
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ",\n";
        body += R"({"a":"row )" + QByteArray::number(i) + R"( ], { \" [ \\","pad":"................................................","b":)"
                + QByteArray::number(i) + "}";
    }
    body += "\n]\n";
    ASSERT_GT(body.size(), 1 << 20);

    const QByteArray copy = body;
    qsizetype expected = -1;
    QList<QStringList> rows;
    const JsonArrayOutcome outcome = readJsonObjectArray(body, {"a", "b"}, [&](const JsonMember *m) {
        rows.append({*m[0].text(), *m[1].text()});
    }, [&](qsizetype elements) { expected = elements; });
    ASSERT_EQ(outcome, JsonArrayOutcome::Array);
    EXPECT_EQ(expected, count);
    ASSERT_EQ(rows.size(), count);
    for (const int i : {0, 1, count / 2, count - 1})
        EXPECT_EQ(rows.at(i), (QStringList{QStringLiteral("row %1 ], { \" [ \\").arg(i), QString::number(i)}));
    EXPECT_EQ(body, copy);

    // Handed over, as the catalogue parsers do: a text of the reader's own alone, read where it stands.
    const auto own = [](const QByteArray &text) { return QByteArray(text.constData(), text.size()); };
    const Read handedOver = read(own(body));
    ASSERT_EQ(handedOver.rows.size(), count);
    EXPECT_EQ(handedOver.rows.at(count / 2), rows.at(count / 2));
    EXPECT_EQ(handedOver.rows.last(), rows.last());

    QByteArray brokenLast = body;
    brokenLast.replace(brokenLast.lastIndexOf(R"("b":)"), 4, R"("b" )");
    QByteArray missingElement = body;
    missingElement.replace(missingElement.indexOf(",\n", body.size() / 2), 2, ",\n,");
    QByteArray trailingComma = body;
    trailingComma.insert(trailingComma.lastIndexOf('}') + 1, ',');
    QByteArray wrongClose = body;
    wrongClose[wrongClose.lastIndexOf(']')] = '}';
    for (const QByteArray &broken : {brokenLast, missingElement, trailingComma, wrongClose, body.chopped(3)}) {
        EXPECT_EQ(read(broken).outcome, JsonArrayOutcome::NotJson);
        EXPECT_EQ(read(own(broken)).outcome, JsonArrayOutcome::NotJson);
    }
    // A fault the structure lets pass, in a later part read where it stands.
    QByteArray brokenValue = own(body);
    brokenValue.replace(brokenValue.indexOf(R"("b":)", brokenValue.size() / 2) + 4, 1, "x");
    EXPECT_EQ(read(std::move(brokenValue)).outcome, JsonArrayOutcome::NotJson);
}

// The structure is looked at 64 characters at a time: strings, backslash runs and numbers that cross
// a block's edge, and a backslash outside any string, are told as Qt's parser tells them wherever
// they fall.
TEST(JsonObjectArrayReader, StructureReadsAlikeWhereverBlockEdgesFall)
{
    const QList<QByteArray> elements{
        R"({"a":"x\\","b":"]"})", R"({"a":"\\\"},[","b":1})", R"({"a":"\\\\\\\\","b":"\""})", R"({"a":12345,"b":true})",
        // Broken: a backslash outside a string, an escaped closing quote, a number split by a space.
        R"({"a":\"x","b":1})", R"({"a":"x\"})", R"({"a":1 2})", R"(\{"a":1})",
    };
    for (const QByteArray &element : elements) {
        for (int shift = 0; shift < 70; ++shift) {
            const QByteArray body = QByteArray(shift, ' ') + "[" + QByteArray(shift % 7, ' ') + element + ",\n" + element + "]";
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(body, &error);
            const Read result = read(body);
            if (error.error != QJsonParseError::NoError) {
                EXPECT_EQ(result.outcome, JsonArrayOutcome::NotJson) << body.constData();
                continue;
            }
            ASSERT_EQ(result.outcome, JsonArrayOutcome::Array) << body.constData();
            const QJsonObject object = document.array().first().toObject();
            const QStringList row{json::textOrEmpty(object.value(QLatin1String("a"))),
                                  json::textOrEmpty(object.value(QLatin1String("b")))};
            EXPECT_EQ(result.rows, (QList<QStringList>{row, row})) << body.constData();
        }
    }
}

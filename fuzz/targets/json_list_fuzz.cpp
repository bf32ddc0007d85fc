// The JSON list reader of the catalogue parsers, with the list cut into tiny pieces (the first byte
// picks the piece size), checked against Qt's JSON parser and a strict, fully validating parser.
//
// Invariants beyond "no crash":
// - no exception leaves the reader;
// - text that is not JSON never reads as a list (a strict parser refuses it: the reader says "not
//   JSON");
// - JSON that both parsers accept reads as a list exactly when it is one, and then every object
//   element is visited with the members Qt's parser finds (same kind, same text form);
// - the piece size never changes the outcome or the members.

#include "fuzz_support.h"

#include "core/json/json_fields.h"
#include "core/json/json_object_array_reader.h"
#include "core/network/json_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

const QList<std::string_view> kKeys{"a", "name", "n", "b"};

struct Reading {
    JsonArrayOutcome outcome;
    QList<QStringList> rows;
};

// The reader keeps lists and objects down to 33 levels and only checks what lies deeper.
int depthOf(const QJsonValue &v)
{
    int deepest = 0;
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            deepest = std::max(deepest, depthOf(e));
        return deepest + 1;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            deepest = std::max(deepest, depthOf(it.value()));
        return deepest + 1;
    }
    return 0;
}

QString composite(const QJsonValue &v)
{
    return depthOf(v) >= 33 ? QStringLiteral("c<deep>") : u'c' + json::textForm(v).value_or(QString());
}

QString describe(const JsonMember &m)
{
    switch (m.kind) {
    case JsonMember::Kind::Absent:
        return QStringLiteral("-");
    case JsonMember::Kind::String:
        return u's' + *m.text();
    case JsonMember::Kind::Number:
        return u'n' + *m.text();
    case JsonMember::Kind::Bool:
        return u'b' + *m.text();
    case JsonMember::Kind::Composite:
        return composite(m.composite);
    }
    return {};
}

QString describe(const QJsonValue &v)
{
    if (json::isAbsent(v))
        return QStringLiteral("-");
    if (v.isString())
        return u's' + v.toString();
    if (v.isDouble())
        return u'n' + *json::textForm(v);
    if (v.isBool())
        return u'b' + *json::textForm(v);
    return composite(v);
}

Reading readInPieces(const QByteArray &body, size_t piece)
{
    Reading r;
    try {
        r.outcome = readJsonObjectArrayInPieces(body, kKeys, [&](const JsonMember *m) {
            QStringList row;
            for (qsizetype i = 0; i < kKeys.size(); ++i)
                row.append(describe(m[i]));
            r.rows.append(row);
        }, piece);
    } catch (const std::exception &e) {
        kestro::fuzz::fail("an exception left the list reader", e.what());
    }
    return r;
}

// Members of a JSON object as the reader should hand them over: the last of a repeated name wins.
// Qt keeps the last one too.
QStringList expectedRow(const QJsonObject &object)
{
    QStringList row;
    for (const std::string_view key : kKeys)
        row.append(describe(object.value(QLatin1String(key.data(), qsizetype(key.size())))));
    return row;
}

bool strictlyJson(const QByteArray &text)
{
    return kestro::fuzz::StrictJson::valid(std::string_view(text.constData(), size_t(text.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const size_t piece = size_t(data[0] % 16) + 1;
    // The reader repairs malformed UTF-8 before anything else; the parsers are given the same text.
    const QByteArray body = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1).toUtf8();

    const Reading tiny = readInPieces(body, piece);
    const Reading whole = readInPieces(body, size_t(1) << 20);
    check(tiny.outcome == whole.outcome, "the piece size changed the outcome", show(body));
    check(tiny.rows == whole.rows || tiny.outcome == JsonArrayOutcome::NotJson, "the piece size changed the members",
          show(body));

    const std::optional<QJsonValue> qt = parseJsonValue(body);
    // A byte-order mark before the text is passed over, by the reader as by parseJsonValue.
    const bool strict = strictlyJson(withoutByteOrderMark(body));
    if (!strict) {
        check(whole.outcome == JsonArrayOutcome::NotJson, "text that is not JSON was accepted", show(body));
        return 0;
    }
    // Qt refuses some JSON (numbers beyond its range such as 1e-400): nothing to compare with.
    if (!qt)
        return 0;
    if (!qt->isArray()) {
        check(whole.outcome == JsonArrayOutcome::NotArray, "JSON that is no list was taken for a list", show(body));
        return 0;
    }
    check(whole.outcome == JsonArrayOutcome::Array, "a JSON list was refused", show(body));
    QList<QStringList> expected;
    for (const QJsonValue &element : qt->toArray()) {
        if (element.isObject())
            expected.append(expectedRow(element.toObject()));
    }
    check(whole.rows == expected, "the members differ from Qt's reading", show(body));
    return 0;
}

#include "core/json/json_object_array_reader.h"

#include "core/json/json_fields.h"
#include "core/network/json_value.h"

#include <QJsonArray>
#include <QJsonObject>

#include <simdjson.h>

#include <vector>

namespace kestro {

namespace od = simdjson::ondemand;

std::optional<QString> JsonMember::text() const
{
    switch (kind) {
    case Kind::Absent:
        return std::nullopt;
    case Kind::String:
        return utf8.data() ? QString::fromUtf8(utf8.data(), qsizetype(utf8.size())) : unescaped;
    case Kind::Number:
        return json::numberText(number);
    case Kind::Bool:
        return boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Composite:
        return json::textForm(composite);
    }
    return std::nullopt;
}

std::optional<QString> JsonMember::trimmedText() const
{
    auto value = text();
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QJsonValue JsonMember::toJson() const
{
    switch (kind) {
    case Kind::Absent:
        return QJsonValue(QJsonValue::Undefined);
    case Kind::String:
        return *text();
    case Kind::Number:
        return number;
    case Kind::Bool:
        return boolean;
    case Kind::Composite:
        return composite;
    }
    return QJsonValue(QJsonValue::Undefined);
}

namespace {

struct SyntaxError {};

template <typename T>
T take(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (std::move(result).get(value))
        throw SyntaxError{};
    return value;
}

// The characters of a string token between its quotes when it holds no escape; none otherwise.
std::optional<std::string_view> plainString(std::string_view token)
{
    if (token.empty() || token.front() != '"')
        return std::nullopt;
    const char *begin = token.data() + 1;
    const char *end = token.data() + token.size();
    for (const char *p = begin; p < end; ++p) {
        if (*p == '"')
            return std::string_view(begin, size_t(p - begin));
        if (*p == '\\')
            return std::nullopt;
    }
    return std::nullopt;
}

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Provider values nest a few levels at most; deeper input is cut off rather than followed without bound.
constexpr int maxDepth = 32;

QJsonValue toQJson(od::value &value, int depth)
{
    switch (take(value.type())) {
    case od::json_type::null:
        if (!value.is_null())
            throw SyntaxError{};
        return QJsonValue(QJsonValue::Null);
    case od::json_type::string:
        return fromUtf8(take(value.get_string()));
    case od::json_type::number:
        return take(value.get_double());
    case od::json_type::boolean:
        return take(value.get_bool());
    case od::json_type::array: {
        QJsonArray array;
        for (auto element : take(value.get_array())) {
            od::value item = take(std::move(element));
            if (depth < maxDepth)
                array.append(toQJson(item, depth + 1));
        }
        return array;
    }
    case od::json_type::object: {
        QJsonObject object;
        for (auto entry : take(value.get_object())) {
            od::field field = take(std::move(entry));
            const QString name = fromUtf8(take(field.unescaped_key()));
            if (depth < maxDepth)
                object.insert(name, toQJson(field.value(), depth + 1));
        }
        return object;
    }
    }
    return QJsonValue(QJsonValue::Undefined);
}

JsonMember readMember(od::value value)
{
    JsonMember member;
    switch (take(value.type())) {
    case od::json_type::null:
        if (!value.is_null())
            throw SyntaxError{};
        break;
    case od::json_type::string: {
        member.kind = JsonMember::Kind::String;
        // Most catalogue texts have no escapes: take them straight from the input.
        if (const auto plain = plainString(value.raw_json_token()))
            member.utf8 = plain->data() ? *plain : std::string_view("", 0);
        else
            member.unescaped = fromUtf8(take(value.get_string()));
        break;
    }
    case od::json_type::number:
        member.kind = JsonMember::Kind::Number;
        member.number = take(value.get_double());
        break;
    case od::json_type::boolean:
        member.kind = JsonMember::Kind::Bool;
        member.boolean = take(value.get_bool());
        break;
    case od::json_type::array:
    case od::json_type::object:
        member.kind = JsonMember::Kind::Composite;
        member.composite = toQJson(value, 0);
        break;
    }
    return member;
}

// A member name without escapes, straight from the input (which ends at `end`); none otherwise.
std::optional<std::string_view> plainKey(const od::raw_json_string &key, const char *end)
{
    const char *begin = reinterpret_cast<const char *>(key.raw());
    for (const char *p = begin; p < end; ++p) {
        if (*p == '"')
            return std::string_view(begin, size_t(p - begin));
        if (*p == '\\')
            return std::nullopt;
    }
    return std::nullopt;
}

// The text as simdjson needs it: valid UTF-8 (malformed sequences replaced) with padding behind it.
QByteArray padded(QByteArray body)
{
    if (!simdjson::validate_utf8(body.constData(), size_t(body.size()))) {
        QByteArray repaired = QString::fromUtf8(body).toUtf8();
        body = std::move(repaired);
    }
    body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return body;
}

// Starts reading a padded text; false when it is not even the start of JSON.
bool open(od::parser &parser, od::document &document, const QByteArray &text)
{
    return !parser
                .iterate(simdjson::padded_string_view(text.constData(), size_t(text.size()), size_t(text.capacity())))
                .get(document);
}

JsonArrayOutcome readPadded(const QByteArray &body, const QList<std::string_view> &keys,
                            const std::function<void(const JsonMember *members)> &visit,
                            const std::function<void(qsizetype elements)> &expect)
{
    od::parser parser;
    od::document document;
    if (!open(parser, document, body))
        return JsonArrayOutcome::NotJson;

    od::json_type type;
    if (document.type().get(type))
        return JsonArrayOutcome::NotJson;
    if (type != od::json_type::array) {
        // Small in practice (an error object): let the full parser tell JSON from not JSON.
        return parseJsonValue(body) ? JsonArrayOutcome::NotArray : JsonArrayOutcome::NotJson;
    }

    const char *end = body.constData() + body.size();
    std::vector<JsonMember> members(size_t(keys.size()));
    try {
        od::array array = take(document.get_array());
        if (expect)
            expect(qsizetype(take(array.count_elements())));
        for (auto element : array) {
            od::value value = take(std::move(element));
            if (take(value.type()) != od::json_type::object)
                continue;
            for (JsonMember &member : members)
                member = JsonMember();
            od::object object = take(value.get_object());
            for (auto entry : object) {
                od::field field = take(std::move(entry));
                // Keys are compared raw unless they hold an escape.
                std::optional<std::string_view> name = plainKey(field.key(), end);
                if (!name)
                    name = take(field.unescaped_key());
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    if (*name == keys.at(i)) {
                        members[size_t(i)] = readMember(field.value());
                        break;
                    }
                }
            }
            visit(members.data());
        }
    } catch (const SyntaxError &) {
        return JsonArrayOutcome::NotJson;
    }
    // Anything after the list's end makes the text something other than JSON.
    const char *rest = nullptr;
    if (!document.current_location().get(rest))
        return JsonArrayOutcome::NotJson;
    return JsonArrayOutcome::Array;
}

std::optional<QStringList> memberNames(const QByteArray &text, std::string_view member)
{
    od::parser parser;
    od::document document;
    if (!open(parser, document, text))
        return std::nullopt;
    od::object top;
    if (document.get_object().get(top))
        return std::nullopt;
    od::object inner;
    if (top.find_field_unordered(member).get_object().get(inner))
        return std::nullopt;
    QStringList names;
    for (auto entry : inner) {
        od::field field;
        std::string_view name;
        if (std::move(entry).get(field) || field.unescaped_key().get(name))
            return std::nullopt;
        const QString text = fromUtf8(name);
        if (!names.contains(text))
            names.append(text);
    }
    return names;
}

} // namespace

std::optional<QStringList> jsonMemberNamesInOrder(QByteArray text, std::string_view member)
{
    return memberNames(padded(std::move(text)), member);
}

JsonArrayOutcome readJsonObjectArray(QByteArray body, const QList<std::string_view> &keys,
                                     const std::function<void(const JsonMember *members)> &visit,
                                     const std::function<void(qsizetype elements)> &expect)
{
    // The text is held once: its padded form replaces it.
    return readPadded(padded(std::move(body)), keys, visit, expect);
}

} // namespace kestro

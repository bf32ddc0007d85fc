#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

namespace kestro {

// One member of an object read by readJsonObjectArray, valid while the visit runs. Texts stay UTF-8
// until asked for (no text is made for a member that is only looked at, and no QJsonValue copies it
// twice); lists and objects, rare in catalogue entries, come as a QJsonValue. JSON null reads as absent.
struct JsonMember {
    enum class Kind { Absent, String, Number, Bool, Composite };

    Kind kind = Kind::Absent;
    std::string_view utf8; // a text's characters, its escapes undone (in the input when it had none)
    bool escaped = false;  // the text was written with escapes
    double number = 0;
    bool boolean = false;
    QJsonValue composite;

    bool isAbsent() const { return kind == Kind::Absent; }
    // The text form of json::textForm: texts as they stand, whole numbers without a fraction,
    // lists and objects as compact JSON; none when absent.
    std::optional<QString> text() const;
    // The text form, or the empty text when absent.
    QString textOrEmpty() const { return text().value_or(QString()); }
    // A text's UTF-8 where it is all ASCII (then it is its characters), and not empty; none otherwise.
    std::optional<std::string_view> asciiText() const;
    // The same of the text trimmed (as trimmedText trims it).
    std::optional<std::string_view> asciiTrimmedText() const;
    // The text form trimmed; none when absent or blank.
    std::optional<QString> trimmedText() const;
    // Where a text is expected (a name, an address, a plot), a boolean is a provider's way of saying
    // "none" ("stream_icon": false) and reads as absent, as null does.
    bool isAbsentText() const { return kind == Kind::Absent || kind == Kind::Bool; }
    std::optional<QString> trimmedTextField() const { return kind == Kind::Bool ? std::nullopt : trimmedText(); }
    // The member as a QJsonValue (undefined when absent), for the shared JSON helpers.
    QJsonValue toJson() const;
};

enum class JsonArrayOutcome {
    Array,    // the text is a JSON array; every object element was visited
    NotJson,  // the text is not JSON (also a list cut off half way)
    NotArray, // JSON, but not a list
};

// Reads a large JSON text that should be a list of objects without building a document: for each
// element that is an object, `visit` gets one JsonMember per name of `keys`, in that order (absent
// when the object has no such member; the last one wins when a name repeats).
// Elements that are not objects are skipped. Members not named are never converted. Text that is not
// valid UTF-8 is read with malformed sequences replaced. The body is taken by value: a text handed over
// (moved, when the caller is done with it) is given back to the system part by part as it is read.
// Elements visited before a syntax error further on have been visited: callers discard their work on
// NotJson.
// `expect`, when given, is told before the first visit how many objects the list can hold at most (to
// reserve room): never fewer than are visited, never more than the text's opening braces.
JsonArrayOutcome readJsonObjectArray(QByteArray body, const QList<std::string_view> &keys,
                                     const std::function<void(const JsonMember *members)> &visit,
                                     const std::function<void(qsizetype elements)> &expect = {});

// The same with the text looked at in pieces of about `pieceBytes` (the reader's own size is a quarter
// of a megabyte; it looks at a kilobyte at most at once), so that tests can cut small texts at every
// place.
JsonArrayOutcome readJsonObjectArrayInPieces(QByteArray body, const QList<std::string_view> &keys,
                                             const std::function<void(const JsonMember *members)> &visit,
                                             size_t pieceBytes);

// The member names of the object under `member` of a top-level object, in the order the text gives
// them (QJsonObject sorts its keys; season lists must keep the provider's order). Each name once, at
// its first place. None when the text is not an object or has no object under `member`.
std::optional<QStringList> jsonMemberNamesInOrder(QByteArray text, std::string_view member);

} // namespace kestro

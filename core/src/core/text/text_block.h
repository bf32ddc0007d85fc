#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestro {

// Several short texts of one record kept in one heap block. Each text taken from the block is an
// ordinary QString that shares the block, holding one reference to it: a channel of six texts costs
// one allocation instead of six, and the block goes with the last text that uses it. Changing a text
// later copies it out first, as with any shared QString, so the other texts never see the change.
//
// Every text is followed by a terminating null inside the block, as QString expects of its data.
// A text that does not fit in the room left becomes a QString of its own: nothing is ever cut.
class TextBlock {
public:
    // Room for `units` UTF-16 code units in all, each text's terminating null included (see unitsFor).
    explicit TextBlock(qsizetype units);
    ~TextBlock();
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    // The room one text takes.
    static constexpr qsizetype unitsFor(QStringView text) { return text.size() + 1; }

    // A copy of the text, sharing the block. An empty text is the same as text.toString().
    QString add(QStringView text);

    // The bytes widened into the block when they are all ASCII; none when one is not or when they do
    // not fit (the caller then decodes them as it would otherwise).
    std::optional<QString> addAscii(const char *bytes, qsizetype size);

    // Room left, in code units.
    qsizetype remaining() const { return _capacity - _used; }

private:
    char16_t *reserve(qsizetype size);
    QString take(char16_t *at, qsizetype size);

    QString::DataPointer _block; // holds the builder's own reference until it is destroyed
    qsizetype _capacity = 0;
    qsizetype _used = 0;
};

} // namespace kestro

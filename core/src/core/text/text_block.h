#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <string_view>

namespace kestro {

// A part of a text put together in a block (see TextBlock::add): UTF-16 code units, or bytes that are all
// ASCII, each one character.
struct TextPart {
    TextPart() = default;
    TextPart(QStringView units) : units(units), size(units.size()) {}
    TextPart(std::string_view ascii) : ascii(ascii.data()), size(qsizetype(ascii.size())) {}

    QStringView units;
    const char *ascii = nullptr;
    qsizetype size = 0;
};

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

    static qsizetype unitsFor(std::span<const TextPart> parts);

    // A copy of the text, sharing the block. An empty text is the same as text.toString().
    QString add(QStringView text);

    // The parts one after the other as one text, sharing the block (a text of its own where they do
    // not fit). No parts, or only empty ones, make the empty text.
    QString add(std::span<const TextPart> parts);

    // The bytes widened into the block when they are all ASCII; none when one is not or when they do
    // not fit (the caller then decodes them as it would otherwise).
    std::optional<QString> addAscii(const char *bytes, qsizetype size);

    // Room left, in code units.
    qsizetype remaining() const { return _capacity - _used; }

private:
    friend class TextArena;

    char16_t *reserve(qsizetype size);
    QString take(char16_t *at, qsizetype size);

    QString::DataPointer _block; // holds the builder's own reference until it is destroyed
    qsizetype _capacity = 0;
    qsizetype _used = 0;
};

// The texts of all records of one list, record after record in shared blocks: a list of 100,000
// channels makes some thirty blocks instead of 100,000. A list's first blocks are small and grow
// fourfold up to about two megabytes, so a short list (a few favourites) takes little.
//
// The full-size blocks are kept for the next lists (process-wide, up to keptBlocks of them, on any
// thread): a block whose texts are all gone is filled again instead of being given back to the system
// and asked for anew, so reading a catalogue a second time writes into memory the process already
// has. Bringing fresh memory in is what costs most on a virtual machine. A kept block is never freed;
// a text from one is shared with the keeper and so is copied, never grown in place, when it is
// changed. A record kept after its list keeps its block busy.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // The block for the next record's texts, `units` in all (see TextBlock::unitsFor): the current
    // block while it has room for them all, else a new one (a free kept one once full-size).
    TextBlock &blockFor(qsizetype units);

    // Code units of one full-size block: its allocation, header included, just under two megabytes.
    static constexpr qsizetype blockUnits = ((qsizetype(2) << 20) - 256) / 2;
    // Code units of a list's first block.
    static constexpr qsizetype firstBlockUnits = 2048;
    // Blocks kept for reuse at most (128 MiB): more than a 200,000-entry playlist and its stored
    // copy need at once.
    static constexpr qsizetype keptBlocks = 64;
    // Blocks kept now, and how many of them hold no text (for tests and benchmarks).
    static qsizetype keptCount();
    static qsizetype freeKeptCount();

private:
    std::optional<TextBlock> _block;
    qsizetype _nextUnits = firstBlockUnits;
};

} // namespace kestro

#include "core/text/text_block.h"

#include "core/text/ascii_narrowing.h"

#include <QMutex>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestro {

TextBlock::TextBlock(qsizetype units)
{
    if (units <= 0)
        return;
    _block = QString::DataPointer(QTypedArrayData<char16_t>::allocate(units));
    if (_block.d_ptr())
        _capacity = units;
}

TextBlock::~TextBlock() = default;

char16_t *TextBlock::reserve(qsizetype size)
{
    if (size + 1 > _capacity - _used)
        return nullptr;
    char16_t *at = _block.data() + _used;
    at[size] = u'\0';
    _used += size + 1;
    return at;
}

QString TextBlock::take(char16_t *at, qsizetype size)
{
    // One more reference to the block for the text made from it; released when the text goes.
    _block.d_ptr()->ref();
    return QString(QString::DataPointer(_block.d_ptr(), at, size));
}

QString TextBlock::add(QStringView text)
{
    if (text.isEmpty())
        return text.toString();
    char16_t *at = reserve(text.size());
    if (!at)
        return text.toString();
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return take(at, text.size());
}

qsizetype TextBlock::unitsFor(std::span<const TextPart> parts)
{
    qsizetype units = 1;
    for (const TextPart &part : parts)
        units += part.size;
    return units;
}

QString TextBlock::add(std::span<const TextPart> parts)
{
    const qsizetype size = unitsFor(parts) - 1;
    if (size == 0)
        return QStringLiteral("");
    QString own;
    char16_t *at = reserve(size);
    if (!at) {
        own = QString(size, Qt::Uninitialized);
        at = reinterpret_cast<char16_t *>(own.data());
    }
    char16_t *to = at;
    for (const TextPart &part : parts) {
        if (part.ascii)
            widenAscii(part.ascii, part.size, to);
        else
            std::memcpy(to, part.units.utf16(), size_t(part.size) * sizeof(char16_t));
        to += part.size;
    }
    return own.isNull() ? take(at, size) : own;
}

std::optional<QString> TextBlock::addAscii(const char *bytes, qsizetype size)
{
    if (size == 0)
        return QStringLiteral("");
    if (!isAscii(bytes, size))
        return std::nullopt; // the caller decodes these bytes itself
    char16_t *at = reserve(size);
    if (!at)
        return std::nullopt;
    widenAscii(bytes, size, at);
    return take(at, size);
}

namespace {

// The blocks kept for reuse, each holding the keeper's reference. Made once and never destroyed, so
// that lists freed while the program ends still find it.
struct KeptBlocks {
    QMutex mutex;
    std::vector<QString::DataPointer> blocks;
};

KeptBlocks &keeper()
{
    static KeptBlocks *const kept = new KeptBlocks;
    return *kept;
}

// No text holds the block any more: only the keeper does. Nothing but the keeper (under its lock)
// can take a new reference to such a block, so the answer stays true until it hands the block out.
bool holdsNoText(const QString::DataPointer &block)
{
    return const_cast<QString::DataPointer &>(block).d_ptr()->ref_.loadAcquire() == 1;
}

} // namespace

TextBlock &TextArena::blockFor(qsizetype units)
{
    if (_block && _block->remaining() >= units)
        return *_block;
    if (_nextUnits < blockUnits || units > blockUnits) {
        // Small blocks, and a block of its own for a record too large for a full-size one, are not kept.
        _block.emplace(std::max(units, _nextUnits));
        _nextUnits = std::min(4 * _nextUnits, blockUnits);
        return *_block;
    }
    KeptBlocks &kept = keeper();
    QMutexLocker lock(&kept.mutex);
    for (const QString::DataPointer &block : kept.blocks) {
        if (holdsNoText(block)) {
            // Its whole room is free again.
            _block.emplace(0);
            _block->_block = block;
            _block->_capacity = _block->_block.d_ptr()->allocatedCapacity();
            return *_block;
        }
    }
    _block.emplace(blockUnits);
    if (_block->_capacity == blockUnits && qsizetype(kept.blocks.size()) < keptBlocks)
        kept.blocks.push_back(_block->_block);
    return *_block;
}

qsizetype TextArena::keptCount()
{
    KeptBlocks &kept = keeper();
    QMutexLocker lock(&kept.mutex);
    return qsizetype(kept.blocks.size());
}

qsizetype TextArena::freeKeptCount()
{
    KeptBlocks &kept = keeper();
    QMutexLocker lock(&kept.mutex);
    return std::count_if(kept.blocks.cbegin(), kept.blocks.cend(), holdsNoText);
}

} // namespace kestro

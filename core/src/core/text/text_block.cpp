#include "core/text/text_block.h"

#include <cstring>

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

std::optional<QString> TextBlock::addAscii(const char *bytes, qsizetype size)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    if (size == 0)
        return QStringLiteral("");
    char16_t *at = reserve(size);
    if (!at)
        return std::nullopt;
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i) {
        any |= from[i];
        at[i] = char16_t(from[i]);
    }
    if (any >= 0x80) {
        _used -= size + 1; // given back: the caller decodes these bytes itself
        return std::nullopt;
    }
    return take(at, size);
}

} // namespace kestro

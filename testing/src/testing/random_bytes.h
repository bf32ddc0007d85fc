#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace kestro::testing {

// Bytes of no form, the same for the same seed: a file that is no format at all.
inline QByteArray randomBytes(int size, quint32 seed = 1)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

} // namespace kestro::testing

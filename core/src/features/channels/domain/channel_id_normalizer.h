#pragma once

#include <QString>

namespace kestro {

// The key on which channels, guide programmes and guide display names are joined: trimmed,
// lower-cased, every run of characters other than ASCII a-z and 0-9 turned into one "-", with
// leading and trailing "-" removed. The result may be empty.
QString normalizeChannelId(const QString &text);

} // namespace kestro

#pragma once

#include "ports/clock.h"

#include <QString>

#include <optional>

namespace kestro {

// A saved catalogue asks to be updated once its last download is a week old or older (exactly seven
// days counts); a catalogue without a download time never asks.
bool needsWeeklyRefresh(std::optional<Instant> lastSyncedAt, Instant nowMicros);

// "Language (EN)": the home action's label for a language code, in that language ("Langue (FR)").
QString homeLanguageLabel(const QString &languageCode);

} // namespace kestro

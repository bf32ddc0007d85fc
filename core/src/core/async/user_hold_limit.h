#pragma once

#include <chrono>

namespace kestro {

// The longest the program keeps the user waiting on a download: the start goes on to the shell, and a
// window made inert while a catalogue downloads takes input again, while the download itself runs on
// (with its progress shown) and ends as it would have.
inline constexpr std::chrono::milliseconds kUserHoldLimit{15'000};

} // namespace kestro

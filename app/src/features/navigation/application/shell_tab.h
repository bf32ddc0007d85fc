#pragma once

// The tab the shell shows, which every page may switch (the shell itself builds the pages).

#include "state/providers.h"

namespace kestro {

// The shell's tabs, by index.
namespace ShellTab {
inline constexpr int home = 0;
inline constexpr int playlists = 1;
inline constexpr int liveTv = 2;
inline constexpr int movies = 3;
inline constexpr int series = 4;
inline constexpr int favorites = 5;
inline constexpr int settings = 6;
inline constexpr int count = 7;
} // namespace ShellTab

// The tab the shell shows: 0 home, 1 playlists, 2 live TV, 3 movies, 4 series, 5 favourites, 6 settings.
class ShellTabNotifier final : public Notifier<int> {
public:
    int build() { return 0; }
    // Leaving live TV, movies or series lets the page's playback go (in a later task).
    void select(int index);
};

extern const NotifierProvider<ShellTabNotifier> shellTabProvider;

} // namespace kestro

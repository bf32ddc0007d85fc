#pragma once

// What the source files of ChannelListScreen share. channel_list_screen.cpp builds the page from the
// providers (the state bodies, the visible catalogue, the guide banner); channel_list_screen_panes.cpp
// makes the channels body's panes and lays them out; channel_list_screen_content.cpp fills them (top
// bar, categories, shelf, guide, desktop panes); channel_list_screen_actions.cpp holds the actions:
// the category, view mode and search, favourites, opening a channel with the page's playback keys,
// downloading the catalogue and refreshing the guide.

#include "features/channels/presentation/channel_list_screen.h"

#include <QLoggingCategory>

namespace kestro {

Q_DECLARE_LOGGING_CATEGORY(lcLiveTv)

} // namespace kestro

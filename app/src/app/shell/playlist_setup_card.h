#pragma once

// Kept under the composition root for the tests that include it from here.

#include "features/navigation/presentation/playlist_setup_card.h"

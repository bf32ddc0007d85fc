#pragma once

// Kept under the composition root for the tests that include it from here.

#include "features/navigation/application/playlist_navigation.h"

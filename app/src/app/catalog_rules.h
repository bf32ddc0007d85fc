#pragma once

// Kept under the composition root for the tests that include it from here.

#include "features/playlists/application/catalog_rules.h"

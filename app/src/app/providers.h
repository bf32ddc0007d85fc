#pragma once

// Every provider of a window, for the composition root and the tests. Each one is declared beside what
// it serves: the services the features share in services/service_providers.h, a feature's notifiers,
// controllers and providers in that feature's application/ folder. A screen includes the headers of
// the features it uses, never this one.

#include "features/account/application/account_providers.h"
#include "features/account/application/device_access_identity.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/home/application/home_providers.h"
#include "features/library/application/library_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "features/onboarding/application/parental_unlock.h"
#include "features/player/application/player_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/playlists/application/catalog_rules.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/serial_task_queue.h"
#include "services/service_providers.h"

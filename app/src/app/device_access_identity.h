#pragma once

// Kept under the composition root for the tests that include it from here.

#include "features/account/application/device_access_identity.h"

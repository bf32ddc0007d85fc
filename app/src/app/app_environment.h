#pragma once

// Kept under the composition root for the tests that include it from here.

#include "services/app_environment.h"

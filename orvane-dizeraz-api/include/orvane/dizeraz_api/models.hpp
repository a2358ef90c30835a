// The DizEraz value types and settings records in one include.
#pragma once

#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"

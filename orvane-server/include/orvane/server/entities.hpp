// World entities: records, spawn packets and the entity-packet units.
#pragma once

#include "orvane/server/entities/records.hpp"
#include "orvane/server/entities/units.hpp"

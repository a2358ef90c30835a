// The plug-in library form of the DizEraz add-ons.
#include "orvane/dzaddons/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::dzaddons::DzAddonsPlugin)

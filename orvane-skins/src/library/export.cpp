// The plug-in library form of the skins plug-in.
#include "orvane/plugin/loader.hpp"
#include "orvane/skins/plugin.hpp"

ORVANE_PLUGIN_EXPORT(orvane::skins::SkinsPlugin)

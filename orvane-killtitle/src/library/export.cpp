// The plug-in library form of the kill-title plug-in.
#include "orvane/killtitle/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::killtitle::KillTitlePlugin)

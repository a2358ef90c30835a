// The plug-in library form of the DizEraz plug-in.
#include "orvane/dizeraz/plugin/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::dizeraz::DizerazPlugin)

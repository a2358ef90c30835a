// The probe plug-in's library exports.
#include "orvane/plugin/loader.hpp"
#include "probe_plugin.hpp"

ORVANE_PLUGIN_EXPORT(orvane::probe::ProbePlugin)

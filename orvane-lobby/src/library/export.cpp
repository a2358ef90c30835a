// The plug-in library form of the lobby plug-in.
#include "orvane/lobby/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::lobby::LobbyPlugin)

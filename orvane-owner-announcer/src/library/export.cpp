// The plug-in library form of the owner-join announcer.
#include "orvane/owner_announcer/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::owner_announcer::OwnerAnnouncerPlugin)

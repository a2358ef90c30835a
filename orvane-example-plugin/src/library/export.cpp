// The plug-in library form of the example plug-in.
#include "orvane/example_plugin/plugin.hpp"
#include "orvane/plugin/loader.hpp"

ORVANE_PLUGIN_EXPORT(orvane::example_plugin::ExamplePlugin)

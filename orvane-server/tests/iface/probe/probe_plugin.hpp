// The probe plug-in: one console command, "probe <operation> <arguments>",
// that calls the ServerHandle operation of that name and replies with what it
// answered ("probe <operation>: <result>"). Linked into the interface tests as
// a built-in plug-in and built from the same source as a plug-in library.
#pragma once

#include "orvane/plugin/plugin.hpp"

namespace orvane::probe {

inline constexpr const char* kPluginId = "orvane-probe";
// The chat line that tells the test clients to report what they saw.
inline constexpr const char* kEndMarker = "orvane-probe-end";

class ProbePlugin final : public plugin::Plugin {
public:
    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;
};

}  // namespace orvane::probe

// One registered plug-in object (built in, from a library, or released), the
// process-wide list of pinned libraries, and the id rules.
#include <fmt/format.h>

#include <mutex>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/lock_ranks.hpp"
#include "orvane/plugin/manager.hpp"

namespace orvane::plugin {
namespace {

constexpr common::log::Logger logger{"orvane_plugin::loader"};

struct PinnedLibraries {
    common::RankedMutex mutex{ranks::pinned_libraries};
    std::vector<common::platform::SharedLibrary> libraries ORVANE_GUARDED_BY(mutex);
};

// Never destroyed: pinned libraries stay loaded until the process ends.
PinnedLibraries& pinned() {
    static auto* list = new PinnedLibraries();
    return *list;
}

std::string escape_control(std::string_view id) {
    std::string out;
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7F)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

void pin_library(common::platform::SharedLibrary library) {
    if (!library.loaded()) return;
    PinnedLibraries& p = pinned();
    common::MutexLock lock(p.mutex);
    p.libraries.push_back(std::move(library));
}

std::size_t pinned_library_count() {
    PinnedLibraries& p = pinned();
    common::MutexLock lock(p.mutex);
    return p.libraries.size();
}

common::Result<void> validate_plugin_id(std::string_view id) {
    if (common::trim_white_space(id).empty())
        return common::fail("plugin metadata id must not be empty");
    // The id names the plug-in's data folder inside the plug-ins directory.
    bool unsafe = id.find('/') != std::string_view::npos ||
                  id.find('\\') != std::string_view::npos ||
                  id.find("..") != std::string_view::npos;
    for (unsigned char c : id) unsafe = unsafe || c < 0x20 || c == 0x7F;
    if (unsafe)
        return common::fail(fmt::format(
            "plugin id '{}' must not contain a path separator, '..' or a control character",
            escape_control(id)));
    return {};
}

PluginInstance::PluginInstance(std::unique_ptr<Plugin> plugin)
    : state_(Static{std::move(plugin)}) {}

PluginInstance::PluginInstance(common::platform::SharedLibrary library, DestroyPluginFn destroy,
                               PluginBridgeCell* bridge)
    : state_(Dynamic{std::move(library), destroy, bridge}) {}

PluginInstance::PluginInstance(PluginInstance&& other) noexcept
    : state_(std::exchange(other.state_, Retired{})) {}

PluginInstance& PluginInstance::operator=(PluginInstance&& other) noexcept {
    if (this != &other) {
        retire();
        state_ = std::exchange(other.state_, Retired{});
    }
    return *this;
}

PluginInstance::~PluginInstance() {
    retire();
}

void PluginInstance::retire() noexcept {
    auto old = std::exchange(state_, Retired{});
    if (auto* s = std::get_if<Static>(&old)) {
        Plugin* plugin = s->plugin.release();
        try {
            delete plugin;
        } catch (...) {
            const std::string text = panic_payload_to_string(std::current_exception());
            logger.error("static plugin destructor panicked during retire", {{"panic", text}});
        }
    } else if (auto* d = std::get_if<Dynamic>(&old)) {
        if (PluginBridgeCell* bridge = std::exchange(d->bridge, nullptr); bridge != nullptr)
            d->destroy(bridge);
        if (d->library) {
            try {
                pin_library(std::move(*d->library));
            } catch (...) {  // out of memory: the handle is dropped, never unloaded
            }
            d->library.reset();
        }
    }
}

common::Result<PluginMetadata> PluginInstance::metadata() const {
    if (const auto* s = std::get_if<Static>(&state_)) {
        try {
            return s->plugin->metadata();
        } catch (...) {
            return common::fail(fmt::format("static plugin panicked in metadata(): {}",
                                            panic_payload_to_string(std::current_exception())));
        }
    }
    if (const auto* d = std::get_if<Dynamic>(&state_)) {
        if (d->bridge == nullptr) return common::fail("dynamic plugin instance is null");
        return call_dynamic_metadata(*d->bridge);
    }
    return common::fail("plugin instance is retired");
}

common::Result<void> PluginInstance::call_lifecycle(std::string_view phase,
                                                    std::string_view plugin_id,
                                                    const PluginContext& context) {
    if (auto* s = std::get_if<Static>(&state_)) {
        try {
            if (phase == "on_load") return s->plugin->on_load(context);
            if (phase == "on_enable") return s->plugin->on_enable(context);
            if (phase == "on_disable") return s->plugin->on_disable(context);
            return common::fail(fmt::format("unknown plugin lifecycle phase '{}'", phase));
        } catch (...) {
            return common::fail(fmt::format("plugin '{}' panicked in {}: {}", plugin_id, phase,
                                            panic_payload_to_string(std::current_exception())));
        }
    }
    if (auto* d = std::get_if<Dynamic>(&state_)) {
        if (d->bridge == nullptr) return {};
        return call_dynamic_lifecycle(*d->bridge, phase, context);
    }
    // A released object cannot run; enabling it must not look like success.
    return common::fail("plugin instance is retired");
}

}  // namespace orvane::plugin

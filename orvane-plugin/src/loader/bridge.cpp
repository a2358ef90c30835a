// Host side of the plug-in library bridge: the metadata builder and the calls
// that drive a library plug-in and turn its flag-and-text answers into errors.
#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/loader.hpp"

namespace orvane::plugin {

namespace detail {

void log_plugin_destructor_panic(std::exception_ptr payload) noexcept {
    try {
        constexpr common::log::Logger logger{"orvane_plugin::loader"};
        logger.error("plugin destructor panicked during destroy",
                     {{"panic", panic_payload_to_string(std::move(payload))}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}

}  // namespace detail

struct HostMetadataBuilderOps {
    static HostMetadataBuilder& self(void* object) noexcept {
        return *static_cast<HostMetadataBuilder*>(object);
    }
    static void destroy(void*) noexcept {}  // owned by the host's stack frame
    static void set_fields(void* object, const char* id, std::size_t id_size, const char* name,
                           std::size_t name_size, const char* version, std::size_t version_size,
                           const char* description, std::size_t description_size,
                           std::uint32_t api_version) noexcept {
        HostMetadataBuilder& b = self(object);
        try {
            b.metadata_.id.assign(id, id_size);
            b.metadata_.name.assign(name, name_size);
            b.metadata_.version.assign(version, version_size);
            b.metadata_.description.assign(description, description_size);
            b.metadata_.api_version = api_version;
            b.populated_ = true;
        } catch (...) {
            b.failed_ = true;
        }
    }
    static void push_author(void* object, const char* text, std::size_t size) noexcept {
        HostMetadataBuilder& b = self(object);
        try {
            b.metadata_.authors.emplace_back(text, size);
        } catch (...) {
            b.failed_ = true;
        }
    }
    static void push_dependency(void* object, const char* text, std::size_t size) noexcept {
        HostMetadataBuilder& b = self(object);
        try {
            b.metadata_.dependencies.emplace_back(text, size);
        } catch (...) {
            b.failed_ = true;
        }
    }
};

const PluginMetadataSinkTable HostMetadataBuilder::table{
    &HostMetadataBuilderOps::destroy,     sizeof(HostMetadataBuilder),
    alignof(HostMetadataBuilder),         &HostMetadataBuilderOps::set_fields,
    &HostMetadataBuilderOps::push_author, &HostMetadataBuilderOps::push_dependency,
};

PluginMetadataSink HostMetadataBuilder::sink() noexcept {
    return PluginMetadataSink{this, &table};
}

common::Result<PluginMetadata> call_dynamic_metadata(const PluginBridgeCell& bridge) {
    HostMetadataBuilder builder;
    LastTextSink panic;
    bool ok = false;
    try {
        ok = bridge.table->metadata_erased(bridge.object, builder.sink(), panic.sink());
    } catch (...) {
        // The entry point is noexcept; this only guards against a foreign table.
        panic.sink()(panic_payload_to_string(std::current_exception()));
    }
    if (ok && builder.populated() && !builder.failed()) return builder.take();
    if (panic.text())
        return common::fail(
            fmt::format("dynamic plugin panicked in metadata(): {}", *panic.text()));
    return common::fail("dynamic plugin failed to populate metadata()");
}

common::Result<void> call_dynamic_lifecycle(const PluginBridgeCell& bridge, std::string_view phase,
                                            const PluginContext& context) {
    decltype(bridge.table->on_load_erased) op = nullptr;
    if (phase == "on_load") {
        op = bridge.table->on_load_erased;
    } else if (phase == "on_enable") {
        op = bridge.table->on_enable_erased;
    } else if (phase == "on_disable") {
        op = bridge.table->on_disable_erased;
    } else {
        return common::fail(fmt::format("unknown plugin lifecycle phase '{}'", phase));
    }
    LastTextSink error;
    LastTextSink panic;
    bool ok = false;
    try {
        ok = op(bridge.object, &context, error.sink(), panic.sink());
    } catch (...) {
        return common::fail(fmt::format("dynamic plugin panicked in {}: {}", phase,
                                        panic_payload_to_string(std::current_exception())));
    }
    if (ok) return {};
    if (panic.text())
        return common::fail(fmt::format("dynamic plugin panicked in {}: {}", phase, *panic.text()));
    if (error.text()) return common::fail(*error.text());
    return common::fail(fmt::format("dynamic plugin failed in {}", phase));
}

}  // namespace orvane::plugin

// A plug-in library for the live match: it turns away Charlie's arena joins
// and calls the DizEraz service from inside DizEraz event listeners, which
// must neither deadlock nor stop the join or the match.
#include <memory>
#include <string>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/loader.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/plugin/services.hpp"

namespace {

using namespace orvane::plugin;
using namespace orvane::dizeraz_api;

class MatchProbe final : public Plugin {
public:
    PluginMetadata metadata() const override {
        PluginMetadata m;
        m.id = "orvane-dz-probe";
        m.name = "DizEraz match probe";
        m.version = "0.1.0";
        // The dependency goes with on_enable, which looks up the DizEraz service and fails if it
        // cannot find it.
        m.dependencies = {"orvane-dizeraz"};
        m.api_version = plugin_api_version;
        return m;
    }
    LifecycleResult on_enable(const PluginContext& ctx) override {
        auto found = ctx.services->get<std::shared_ptr<DizerazApi>>();
        // Two things can be absent: the registry entry, and the object behind the shared pointer
        // in it. Failing here keeps a null api out of the listeners below.
        if (!found || !*found) return orvane::common::fail("the DizEraz service is missing");
        std::shared_ptr<DizerazApi> api = *found;
        // Each listener holds its own copy of the shared pointer, so the service object lives at
        // least as long as the callback. The results are dropped because the calls are the point:
        // if the event were fired under a lock these calls need, they would block here.
        ctx.events->register_listener<DizerazPlayerJoinArenaEvent>(
            ctx.plugin_id, EventPriority::Normal, [api](DizerazPlayerJoinArenaEvent& e) {
                (void)api->get_arena(e.arena_id);
                (void)api->player_arena(e.player);
                (void)api->arenas();
                // The flag is only ever set, so a cancellation made by an earlier listener
                // survives for other names.
                if (e.player_name == "Charlie") e.cancelled = true;
            });
        ctx.events->register_listener<DizerazGameStartEvent>(ctx.plugin_id, EventPriority::Normal,
                                                             [api](DizerazGameStartEvent& e) {
                                                                 (void)api->get_arena(e.arena_id);
                                                                 (void)api->total_playing();
                                                             });
        return {};
    }
    LifecycleResult on_disable(const PluginContext&) override { return {}; }
};

}  // namespace

ORVANE_PLUGIN_EXPORT(MatchProbe)

// Fuzzes the "dz" command: any line, from the console, a plain player or an
// operator, executed and completed against a manager with two arenas. Every
// call returns; a failure carries a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "orvane/dizeraz/commands/dz_command.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

// Derives the world name from the id, so "rush_amber" plays in "dz_rush_amber". The fixture must
// add a world of that name to the server.
ArenaConfig arena(const std::string& id, dizeraz_api::DizerazMode mode) {
    ArenaConfig c;
    c.id = id;
    c.display_name = "Orvane " + id;
    c.mode = std::move(mode);
    c.world_name = "dz_" + id;
    c.world_dir = "maps/" + id;
    // Equal minimum and maximum mean two players both suffice for a match and fill it.
    c.min_players = 2;
    c.max_players = 2;
    for (int i = 0; i < 2; ++i) {
        dizeraz_api::TeamArenaConfig t;
        t.color = i == 0 ? TeamColor::Red : TeamColor::Blue;
        const double x = i == 0 ? -20.0 : 20.0;
        t.spawn = {x, 65.0, 0.5, 0.0F, 0.0F};
        t.forge = {x, 65.0, 4.5, 0.0F, 0.0F};
        t.shop_npc = {x + 3.0, 65.0, 0.5, 0.0F, 0.0F};
        t.upgrade_npc = {x - 3.0, 65.0, 0.5, 0.0F, 0.0F};
        t.bed_foot = {static_cast<std::int32_t>(x), 64, 10};
        t.bed_head = {static_cast<std::int32_t>(x), 64, 11};
        c.teams.push_back(t);
    }
    return c;
}

// Holds the whole setup the command runs against. The members are shared pointers because the
// manager, the registry and the command keep using the same objects.
struct Fixture {
    std::shared_ptr<testkit::FakeServer> server = std::make_shared<testkit::FakeServer>();
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    std::shared_ptr<plugin::ServiceRegistry> services = std::make_shared<plugin::ServiceRegistry>();
    // Members initialise in declaration order, so services must stay declared above this line.
    plugin::CommandRegistry commands = plugin::CommandRegistry::with_services(services);
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    std::shared_ptr<DizerazManager> manager;
    // Indexed by the input: 0 is the console, 1 a plain player, 2 the operator.
    plugin::CommandSender senders[3];

    Fixture() {
        server->add_world("dz_lobby");
        manager = std::make_shared<DizerazManager>(dizeraz_api::DizerazGlobalConfig{}, nullptr,
                                                   events, server);
        // One arena uses a built-in mode and the other a custom one, so lines can name either
        // kind.
        for (const auto& c : {arena("orvane_duel", dizeraz_api::DizerazMode::Kind::Solo),
                              arena("rush_amber", dizeraz_api::DizerazMode::custom("rush"))}) {
            server->add_world(c.world_name);
            if (!manager->register_arena(c)) std::abort();
        }
        // The command gets the fixture's own manager, so ticking that manager advances the matches
        // the command started.
        commands.register_command("orvane-dizeraz", std::make_shared<DizerazCommand>(manager));
        const common::Uuid player = server->add_player("Dizer", "dz_lobby");
        const common::Uuid op = server->add_player("Eraz", "dz_lobby");
        permissions->add_op(op);
        senders[0] = plugin::CommandSender::console();
        senders[1] = plugin::CommandSender::player("Dizer", player);
        senders[2] = plugin::CommandSender::player("Eraz", op);
    }
};

}  // namespace

// The first byte steers the run and the rest is the command's text. Its remainder by 3 picks the
// sender, bit 7 picks completion over execution, and bit 6 adds a tick afterwards. For example,
// 0x41 is 65, so the operator executes the line and then time passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and kept for the whole run, so arenas and matches carry over from one input to
    // the next. A failure may therefore depend on earlier inputs.
    static Fixture f;
    // An empty input has no steering byte to read.
    if (size == 0 || size > 512) return 0;
    const auto& sender = f.senders[data[0] % 3];
    const bool complete = (data[0] & 0x80) != 0;
    // The fixed prefix sends each input to this command. The text is appended by length, so zero
    // bytes stay in it.
    std::string line = "dz ";
    line.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (complete) {
        (void)f.commands.tab_complete(sender, line, f.server, f.permissions, f.server);
    } else {
        const auto r = f.commands.dispatch(sender, line, f.server, f.permissions, f.server);
        if (r.kind == plugin::CommandDispatchResult::Kind::Failed && r.text.empty()) std::abort();
    }
    // Now and then time passes, so matches start and end.
    if ((data[0] & 0x40) != 0) f.manager->tick();
    // The server outlives this call, so its records would otherwise pile up over the run.
    f.server->clear_records();
    return 0;
}

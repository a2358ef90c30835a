// The built-in commands in a registry of their own, run against the recording
// fake server: each run says how the registry ended it and which replies the
// sender got, as legacy text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/server/server.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/types/chat/legacy_text.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server::test {

using plugin::CommandDispatchResult;
using plugin::CommandSender;

// The legacy form a reply takes once parsed, so texts compare as the client sees them.
inline std::string legacy(std::string_view text) {
    return types::chat_component_to_legacy_str(types::ChatComponent::from_legacy_str(text));
}
inline std::string legacy(const types::ChatComponent& component) {
    return types::chat_component_to_legacy_str(component);
}

struct Dispatched {
    CommandDispatchResult result;
    std::vector<std::string> replies;

    bool ok() const { return result.kind == CommandDispatchResult::Kind::Executed; }
    // The only reply, or a failure naming how many came.
    std::string reply() const {
        EXPECT_EQ(replies.size(), 1u) << "replies: " << replies.size();
        return replies.empty() ? std::string() : replies.front();
    }
};

class CommandsTest : public ::testing::Test {
protected:
    explicit CommandsTest(types::ServerLanguage language = types::ServerLanguage::En)
        : language_(language) {
        fake->set_language(language);
        types::config::ServerConfig offline;
        offline.network.online_mode = false;
        fake->set_config(offline);
        register_commands();
    }

    // Registers the built-in commands again over the current `inner` (none by default).
    void register_commands() {
        registry = std::make_shared<plugin::CommandRegistry>();
        CommandDeps deps;
        deps.registry = registry;
        deps.permissions = permissions;
        deps.server = inner;
        register_with_deps_for_language(*registry, deps, language_);
    }

    // A player online in the fake, optionally an operator.
    common::Uuid join(const std::string& name, bool op = false, std::string world = "world") {
        const common::Uuid uuid = fake->add_player(name, std::move(world));
        if (op) permissions->add_op(uuid);
        return uuid;
    }

    Dispatched run_as(const CommandSender& sender, std::string_view line) {
        const auto before = replies_of(sender).size();
        Dispatched run;
        run.result = registry->dispatch(sender, line, fake, permissions, fake);
        auto after = replies_of(sender);
        run.replies.assign(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
        return run;
    }
    Dispatched console(std::string_view line) { return run_as(CommandSender::console(), line); }
    Dispatched player(const std::string& name, std::string_view line) {
        return run_as(CommandSender::player(name, types::offline_uuid(name)), line);
    }

    std::vector<std::string> complete(const CommandSender& sender, std::string_view partial) {
        return registry->tab_complete(sender, partial, fake, permissions, fake);
    }

    std::vector<std::string> replies_of(const CommandSender& sender) const {
        std::vector<std::string> out;
        if (sender.is_console()) {
            for (const auto& text : fake->console_messages()) out.push_back(legacy(text));
        } else {
            for (const auto& m : fake->messages())
                if (m.player == sender.uuid && !m.action_bar) out.push_back(legacy(m.text));
        }
        return out;
    }

    types::ServerLanguage language_;
    std::shared_ptr<testkit::FakeServer> fake = std::make_shared<testkit::FakeServer>();
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    std::shared_ptr<ServerInner> inner;
    std::shared_ptr<plugin::CommandRegistry> registry;
};

class ChineseCommandsTest : public CommandsTest {
protected:
    ChineseCommandsTest() : CommandsTest(types::ServerLanguage::Zh) {}
};

}  // namespace orvane::server::test

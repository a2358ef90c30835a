// The server's operator list: adds and removes operators in the permission
// manager, remembers their last known names and mirrors every change in
// "ops.json" together with every player's granted permission nodes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/persistence.hpp"

namespace orvane::server {

class OperatorList {
public:
    // The current profile name of an online player, for the file.
    using OnlineName = std::function<std::optional<std::string>(const common::Uuid&)>;

    OperatorList(std::optional<std::filesystem::path> data_dir, bool save_enabled,
                 std::shared_ptr<plugin::DefaultPermissionManager> permissions,
                 OnlineName online_name = {});
    OperatorList(const OperatorList&) = delete;
    OperatorList& operator=(const OperatorList&) = delete;

    // Start-up: operators and granted nodes go to the permission manager,
    // non-blank trimmed names to op_names; the loaded level is not kept.
    void load(persistence::LoadedState<persistence::PersistedPermissions> loaded);

    // Each change is made in memory whatever the file does; `failure`, when
    // given, learns why "ops.json" could not be written (none: written, or
    // saving is off).
    void add_op_and_persist(const common::Uuid& uuid, std::optional<std::string> name,
                            std::optional<persistence::WriteFailure>* failure = nullptr);
    // True when the player was an operator; the file is rewritten either way.
    bool remove_op_and_persist(const common::Uuid& uuid,
                               std::optional<persistence::WriteFailure>* failure = nullptr);

    void persist_permissions();
    // The caller holds permissions_persist_lock.
    std::optional<persistence::WriteFailure> persist_permissions_locked();

    const std::optional<std::filesystem::path> data_dir;
    const bool save_enabled;
    const std::shared_ptr<plugin::DefaultPermissionManager> permissions;
    common::ShardedMap<common::Uuid, std::string> op_names;  // last known name of each operator
    // Serialises every operator change and every write of "ops.json".
    common::RankedMutex permissions_persist_lock{ranks::operator_list};
    bool ops_write_protected = false;  // set once by load()

private:
    OnlineName online_name_;
};

}  // namespace orvane::server

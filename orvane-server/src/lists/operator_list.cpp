// Operators in the permission manager, their remembered names and the ops file.
#include "orvane/server/operator_list.hpp"

#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::server {

namespace log = common::log;
using common::Uuid;

namespace {
// Keeps the operators of a shared permission manager in step with the ops file on disk. Loading
// fills the manager and the map of remembered names; adding or removing an operator changes both
// and then rewrites the whole file from the manager's current list. The loading, changing and
// saving methods all take permissions_persist_lock, so a change and the write that follows it
// cannot interleave with another one. The writer whose name ends in _locked takes no lock itself
// and relies on its caller holding it.
constexpr log::Logger logger{"orvane_server::server"};
}

OperatorList::OperatorList(std::optional<std::filesystem::path> dir, bool save,
                           std::shared_ptr<plugin::DefaultPermissionManager> manager,
                           OnlineName online_name)
    : data_dir(std::move(dir)),
      save_enabled(save),
      permissions(std::move(manager)),
      online_name_(std::move(online_name)) {}

void OperatorList::load(persistence::LoadedState<persistence::PersistedPermissions> loaded) {
    std::lock_guard lock(permissions_persist_lock);
    // Remembered for the life of the list: while it is set, each later save is refused instead of
    // overwriting the file that was loaded.
    ops_write_protected = loaded.write_protected;
    std::vector<Uuid> operators;
    for (const auto& op : loaded.value.ops) {
        operators.push_back(op.uuid);
        if (op.name) {
            const std::string_view trimmed = common::trim_white_space(*op.name);
            // A blank name is dropped, but the UUID was already added above, so the operator still
            // counts.
            if (!trimmed.empty()) op_names.insert_or_assign(op.uuid, std::string(trimmed));
        }
    }
    permissions->load_persisted(operators, loaded.value.player_permissions);
}

void OperatorList::add_op_and_persist(const Uuid& uuid, std::optional<std::string> name,
                                      std::optional<persistence::WriteFailure>* failure) {
    std::lock_guard lock(permissions_persist_lock);
    permissions->add_op(uuid);
    if (name) {
        const std::string_view trimmed = common::trim_white_space(*name);
        if (!trimmed.empty()) op_names.insert_or_assign(uuid, std::string(trimmed));
    }
    // The write runs even if the UUID was an operator before, because its remembered name may have
    // changed.
    auto written = persist_permissions_locked();
    if (failure) *failure = std::move(written);
}

bool OperatorList::remove_op_and_persist(const Uuid& uuid,
                                         std::optional<persistence::WriteFailure>* failure) {
    std::lock_guard lock(permissions_persist_lock);
    const bool was_op = permissions->remove_op(uuid);
    // The name goes before the write and whether or not the UUID was an operator.
    op_names.erase(uuid);
    auto written = persist_permissions_locked();
    if (failure) *failure = std::move(written);
    return was_op;
}

void OperatorList::persist_permissions() {
    std::lock_guard lock(permissions_persist_lock);
    (void)persist_permissions_locked();
}

std::optional<persistence::WriteFailure> OperatorList::persist_permissions_locked() {
    // With saving off or no directory this reports no failure: the change then lives in memory
    // only.
    if (!save_enabled || !data_dir) return std::nullopt;
    // The flag set to true marks a refused write; a write that was tried and failed carries false
    // and the error text.
    if (ops_write_protected)
        return persistence::WriteFailure{persistence::ops_file_path(*data_dir), true, {}};
    persistence::PersistedPermissions file;
    for (const Uuid& uuid : permissions->list_ops()) {
        std::optional<std::string> name;
        // The name from the callback wins over the remembered one; with neither, the entry is
        // written without a name. The callback runs while the lock is held.
        if (online_name_) name = online_name_(uuid);
        if (!name) name = op_names.get(uuid);
        file.ops.push_back({uuid, std::move(name), 4});
    }
    file.player_permissions = permissions->list_player_permissions();
    if (auto saved = persistence::save_persisted_permissions(*data_dir, file); !saved) {
        logger.warn("failed to persist ops.json",
                    {{"dir", data_dir->string()}, {"error", saved.error().to_string()}});
        return persistence::WriteFailure{persistence::ops_file_path(*data_dir), false,
                                         saved.error().to_string()};
    }
    return std::nullopt;
}

}  // namespace orvane::server

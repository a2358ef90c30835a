// The fake server's players, messages, worlds, blocks and entities.
#include <algorithm>
#include <cmath>

#include "orvane/testkit/fake_server.hpp"

namespace orvane::testkit {
namespace {

// Folds only A to Z, byte by byte, whatever the locale; "Steve_1" becomes "steve_1", and the bytes
// of a non-ASCII letter pass through unchanged.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The shared failure of the calls that return a Result for a player, so that a test meets the same
// text from each of them.
common::Result<void> offline(const Uuid& player) {
    return common::fail("Player " + player.to_string() + " is not online");
}

}  // namespace

FakeServer::FakeServer() = default;

// Takes no lock: the caller must already hold mutex_. It is const because read calls such as
// get_player() are logged too. With the log off, nothing is stored.
void FakeServer::log(std::string op, std::string detail) const {
    if (call_log_) calls_.push_back(Call{std::move(op), std::move(detail)});
}

void FakeServer::set_call_log(bool on) {
    std::lock_guard lock(mutex_);
    // Switching off keeps the calls recorded so far; clear_records() drops them and leaves the
    // switch alone.
    call_log_ = on;
}

// The caller must hold mutex_ and may use the pointer only while it does: remove_player() or
// kick_player() on another thread could erase the player right after.
FakeServer::Player* FakeServer::find(const Uuid& player) {
    auto it = players_.find(player);
    return it == players_.end() ? nullptr : &it->second;
}

const FakeServer::Player* FakeServer::find(const Uuid& player) const {
    auto it = players_.find(player);
    return it == players_.end() ? nullptr : &it->second;
}

// Players and entities draw from this one counter, and it is not wound back on a despawn, so an
// old id does not come to mean something new. The caller holds mutex_.
EntityId FakeServer::next_entity() {
    return EntityId(next_entity_id_++);
}

// ---- set-up ----

Uuid FakeServer::add_player(std::string name, std::string world, Location at) {
    std::lock_guard lock(mutex_);
    // Depends on the name alone, as on an offline-mode server, so "Alpha" gets the same UUID each
    // time it is added. The case counts: "alpha" is another player. Must be worked out before
    // `name` is moved away below.
    const Uuid uuid = Uuid::name_based_md5("OfflinePlayer:" + name);
    // Makes the world if it is new and leaves an existing one as it is. It copies the name, which
    // is moved into the snapshot only further down.
    worlds_.try_emplace(world);
    Player p;
    p.snapshot.name = std::move(name);
    p.snapshot.uuid = uuid;
    p.snapshot.entity_id = next_entity();
    p.snapshot.world = std::move(world);
    p.snapshot.location = at;
    // The client every player starts with; set_client_version() replaces both fields.
    p.snapshot.protocol_version = 47;
    p.snapshot.version_name = "1.8.9";
    // Adding a name that is already online replaces the whole record: inventory, cursor, window
    // and effects start afresh under a new entity id.
    players_[uuid] = std::move(p);
    return uuid;
}

void FakeServer::remove_player(const Uuid& player) {
    std::lock_guard lock(mutex_);
    // Leaves no kick record, unlike kick_player(). A UUID that is not online is ignored.
    players_.erase(player);
}

void FakeServer::add_world(std::string name) {
    std::lock_guard lock(mutex_);
    // A world that exists keeps its blocks and spawn.
    worlds_.try_emplace(std::move(name));
}

void FakeServer::set_language(types::ServerLanguage language) {
    std::lock_guard lock(mutex_);
    language_ = language;
}

void FakeServer::set_sneaking(const Uuid& player, bool sneaking) {
    std::lock_guard lock(mutex_);
    // This and the other set-up calls for a player do nothing when he is not online, so a wrong
    // UUID shows only in what the test reads later.
    if (Player* p = find(player)) p->sneaking = sneaking;
}

// The test's own way to place a player: it is not logged, and it makes the target world if needed,
// where transfer_player_world() refuses.
void FakeServer::move_player(const Uuid& player, const Location& to, std::string world) {
    std::lock_guard lock(mutex_);
    Player* p = find(player);
    if (p == nullptr) return;
    p->snapshot.location = to;
    // An empty name means that he stays in his world and only the location changes.
    if (!world.empty()) {
        worlds_.try_emplace(world);
        p->snapshot.world = std::move(world);
    }
}

void FakeServer::put_block(std::string_view world, BlockPos pos, BlockState state) {
    std::lock_guard lock(mutex_);
    // Creates the world on first use, so a test can place blocks without add_world().
    auto& blocks = worlds_.try_emplace(std::string(world)).first->second.blocks;
    // Air is kept as the absence of an entry: the map holds only other blocks, and a read that
    // finds nothing answers with a default BlockState.
    if (state.is_air()) {
        blocks.erase(pos);
    } else {
        blocks[pos] = state;
    }
}

void FakeServer::set_slot_direct(const Uuid& player, std::uint32_t slot, Slot item) {
    std::lock_guard lock(mutex_);
    // Slots 0 to 44 are taken; 45 and above are dropped without an error.
    if (Player* p = find(player); p != nullptr && slot <= 44) p->inventory[slot] = std::move(item);
}

void FakeServer::set_cursor(const Uuid& player, Slot item) {
    std::lock_guard lock(mutex_);
    if (Player* p = find(player)) p->cursor = std::move(item);
}

void FakeServer::set_config(types::config::ServerConfig config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

void FakeServer::set_tps(double tps) {
    std::lock_guard lock(mutex_);
    tps_ = tps;
}

void FakeServer::set_plugins(std::vector<plugin::PluginMetadata> plugins) {
    std::lock_guard lock(mutex_);
    plugins_ = std::move(plugins);
}

void FakeServer::set_save_result(common::Result<void> result) {
    std::lock_guard lock(mutex_);
    // Stays in force for every later save_world(), not just the next one.
    save_result_ = std::move(result);
}

void FakeServer::set_client_version(const Uuid& player, std::int32_t protocol,
                                    std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    Player* p = find(player);
    if (p == nullptr) return;
    p->snapshot.protocol_version = protocol;
    p->snapshot.version_name = name.value_or("");
    // Keeps "no version name known" apart from a name, which the plain string in the snapshot
    // cannot do; player_version_name() checks this flag first. Giving a name later clears it
    // again.
    versionless_[player] = !name.has_value();
}

// Forgets what was recorded but not the state: players, worlds, entities and settings stay, and
// entity ids go on counting. Useful between the set-up of a test and the step it checks.
void FakeServer::clear_records() {
    std::lock_guard lock(mutex_);
    kicks_.clear();
    plugin_messages_.clear();
    console_messages_.clear();
    broadcasts_.clear();
    calls_.clear();
    messages_.clear();
    titles_.clear();
    sounds_.clear();
    batches_.clear();
    explosions_.clear();
    potions_.clear();
    movement_exemptions_.clear();
    block_reads_ = 0;
}

// ---- what happened ----

FakeServer::Inventory FakeServer::inventory(const Uuid& player) const {
    // The read calls return copies made under the lock, so a test may look while another thread
    // calls the server; a copy does not follow later changes.
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    // A player who is not online reads like one with a default inventory.
    return p == nullptr ? Inventory{} : p->inventory;
}

FakeServer::Slot FakeServer::cursor(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    // Empty both for an empty cursor and for a player who is not online; use get_player() to tell
    // the two apart.
    return p == nullptr ? std::nullopt : p->cursor;
}

std::optional<FakeServer::Window> FakeServer::open_window(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    // Likewise empty for "no window open" and for "not online".
    return p == nullptr ? std::nullopt : p->window;
}

BlockState FakeServer::block(std::string_view world, BlockPos pos) const {
    std::lock_guard lock(mutex_);
    // The test's own look at a block: unlike get_block_in() it does not raise the read counter, so
    // checking a result leaves block_reads() as it was.
    auto w = worlds_.find(world);
    if (w == worlds_.end()) return {};
    auto b = w->second.blocks.find(pos);
    return b == w->second.blocks.end() ? BlockState{} : b->second;
}

std::optional<FakeServer::Entity> FakeServer::entity(EntityId id) const {
    std::lock_guard lock(mutex_);
    auto it = entities_.find(id.raw());
    // Found by id alone, whatever world the entity is in; get_entity_location() is the call that
    // compares the world.
    if (it == entities_.end()) return std::nullopt;
    return it->second;
}

std::size_t FakeServer::entity_count() const {
    std::lock_guard lock(mutex_);
    // Counts every kind together: NPCs, mobs, objects, dropped items, and one for each hologram
    // line.
    return entities_.size();
}

std::vector<FakeServer::Message> FakeServer::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> FakeServer::plain_messages(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // In sending order and without action-bar texts. Broadcasts are included, because broadcast()
    // files a message for each online player.
    for (const Message& m : messages_)
        if (m.player == player && !m.action_bar) out.push_back(m.plain);
    return out;
}

std::vector<FakeServer::Title> FakeServer::titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
}
std::vector<FakeServer::Sound> FakeServer::sounds() const {
    std::lock_guard lock(mutex_);
    return sounds_;
}
std::vector<FakeServer::Batch> FakeServer::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}
std::vector<FakeServer::Explosion> FakeServer::explosions() const {
    std::lock_guard lock(mutex_);
    return explosions_;
}
std::vector<FakeServer::PotionCall> FakeServer::potion_calls() const {
    std::lock_guard lock(mutex_);
    return potions_;
}
std::vector<FakeServer::Call> FakeServer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
std::size_t FakeServer::call_count(std::string_view op) const {
    std::lock_guard lock(mutex_);
    // Matches the logged name exactly, and finds only calls made while the log was on; a count of
    // 0 may therefore just mean that it was off.
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}
std::size_t FakeServer::block_reads() const {
    std::lock_guard lock(mutex_);
    // Counts get_block_in() and also get_block(), which goes through it.
    return block_reads_;
}
std::vector<std::pair<Uuid, std::uint32_t>> FakeServer::movement_exemptions() const {
    std::lock_guard lock(mutex_);
    return movement_exemptions_;
}
std::vector<FakeServer::Kick> FakeServer::kicks() const {
    std::lock_guard lock(mutex_);
    return kicks_;
}
std::vector<FakeServer::PluginMessage> FakeServer::plugin_messages() const {
    std::lock_guard lock(mutex_);
    return plugin_messages_;
}
std::vector<ChatComponent> FakeServer::console_messages() const {
    std::lock_guard lock(mutex_);
    return console_messages_;
}
std::vector<ChatComponent> FakeServer::broadcasts() const {
    std::lock_guard lock(mutex_);
    return broadcasts_;
}

// ---- server information, players and messages ----

std::string FakeServer::server_version() const {
    return "Orvane test server";
}
types::config::ServerConfig FakeServer::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}
types::ServerLanguage FakeServer::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

std::vector<PlayerSnapshot> FakeServer::online_players() const {
    std::lock_guard lock(mutex_);
    std::vector<PlayerSnapshot> out;
    for (const auto& [uuid, p] : players_) out.push_back(p.snapshot);
    return out;
}
std::size_t FakeServer::online_player_count() const {
    std::lock_guard lock(mutex_);
    return players_.size();
}
std::vector<PlayerSnapshot> FakeServer::online_players_in_world(std::string_view world) const {
    std::lock_guard lock(mutex_);
    std::vector<PlayerSnapshot> out;
    for (const auto& [uuid, p] : players_)
        if (p.snapshot.world == world) out.push_back(p.snapshot);
    return out;
}
std::optional<PlayerSnapshot> FakeServer::get_player(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    // Logged although it only reads, so that a test can count look-ups with
    // call_count("get_player").
    log("get_player");
    const Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    return p->snapshot;
}
std::optional<PlayerSnapshot> FakeServer::get_player_by_name(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Both sides are folded, so "ALPHA" finds "Alpha". When two online names differ only in case,
    // the first one met in players_ is returned.
    const std::string wanted = lower_ascii(name);
    for (const auto& [uuid, p] : players_)
        if (lower_ascii(p.snapshot.name) == wanted) return p.snapshot;
    return std::nullopt;
}

common::Result<void> FakeServer::send_message(const Uuid& player, const ChatComponent& text) {
    std::lock_guard lock(mutex_);
    // Logged before the player is looked up, here and in the calls below: an attempt on a missing
    // player shows in calls() but adds nothing to messages().
    log("send_message", text.to_plain_text());
    if (find(player) == nullptr) return offline(player);
    messages_.push_back(Message{player, text, text.to_plain_text(), false});
    return {};
}
common::Result<void> FakeServer::send_action_bar(const Uuid& player, const ChatComponent& text) {
    std::lock_guard lock(mutex_);
    log("send_action_bar", text.to_plain_text());
    if (find(player) == nullptr) return offline(player);
    // The flag marks an action-bar text; messages() lists it with the rest and plain_messages()
    // leaves it out.
    messages_.push_back(Message{player, text, text.to_plain_text(), true});
    return {};
}
common::Result<void> FakeServer::send_title(const Uuid& player,
                                            const std::optional<ChatComponent>& title,
                                            const std::optional<ChatComponent>& subtitle,
                                            std::int32_t fade_in, std::int32_t stay,
                                            std::int32_t fade_out) {
    std::lock_guard lock(mutex_);
    log("send_title");
    if (find(player) == nullptr) return offline(player);
    // A missing title or subtitle is stored as missing, so a test can tell it from one that was
    // sent.
    titles_.push_back(Title{player, title, subtitle, fade_in, stay, fade_out});
    return {};
}
void FakeServer::broadcast(const ChatComponent& text) {
    std::lock_guard lock(mutex_);
    log("broadcast", text.to_plain_text());
    broadcasts_.push_back(text);
    // Recorded twice over: with three players online, one call adds one entry to broadcasts() and
    // three to messages(); with none online, only the first.
    for (const auto& [uuid, p] : players_)
        messages_.push_back(Message{uuid, text, text.to_plain_text(), false});
}
common::Result<void> FakeServer::kick_player(const Uuid& player, const ChatComponent& reason) {
    std::lock_guard lock(mutex_);
    log("kick_player", reason.to_plain_text());
    // The erase is both the check and the kick. The player is gone for every later call, and a
    // second kick fails without a record.
    if (players_.erase(player) == 0) return offline(player);
    kicks_.push_back(Kick{player, reason});
    return {};
}
common::Result<void> FakeServer::teleport_player(const Uuid& player, const Location& target) {
    std::lock_guard lock(mutex_);
    log("teleport_player");
    Player* p = find(player);
    if (p == nullptr) return offline(player);
    // Changes the position only, so he stays in his world; transfer_player_world() changes both.
    p->snapshot.location = target;
    return {};
}
common::Result<void> FakeServer::set_gamemode(const Uuid& player, types::GameMode mode) {
    std::lock_guard lock(mutex_);
    log("set_gamemode", std::string(mode.as_str()));
    Player* p = find(player);
    if (p == nullptr) return offline(player);
    p->snapshot.game_mode = mode;
    return {};
}
common::Result<void> FakeServer::send_plugin_message(const Uuid& player, std::string_view channel,
                                                     std::span<const std::uint8_t> payload) {
    std::lock_guard lock(mutex_);
    log("send_plugin_message", std::string(channel));
    if (find(player) == nullptr) return offline(player);
    // The channel and the payload are copied, because the view and the span belong to the caller
    // and may be gone when the test reads the record.
    plugin_messages_.push_back(
        PluginMessage{player, std::string(channel), {payload.begin(), payload.end()}});
    return {};
}

// ---- blocks, time and worlds ----

common::Result<BlockState> FakeServer::get_block(BlockPos pos) const {
    // Calls that name no world mean the one called "world". The lock is left to get_block_in(),
    // which takes it itself.
    return get_block_in("world", pos);
}
common::Result<void> FakeServer::set_block(BlockPos pos, BlockState state) {
    // Checked here because set_block_in() reports a bad height only as false, without a text.
    // Heights 0 and 255 pass; -1 and 256 fail.
    if (pos.y < 0 || pos.y > 255) return common::fail("y out of range");
    set_block_in("world", pos, state);
    return {};
}
std::int64_t FakeServer::world_time() const {
    std::lock_guard lock(mutex_);
    return world_time_;
}
void FakeServer::set_world_time(std::int64_t time_of_day) {
    std::lock_guard lock(mutex_);
    log("set_world_time", std::to_string(time_of_day));
    // Stored as given, without wrapping into one day: 25000 reads back as 25000.
    world_time_ = time_of_day;
}
double FakeServer::tps() const {
    std::lock_guard lock(mutex_);
    return tps_;
}
common::Result<void> FakeServer::save_world() {
    std::lock_guard lock(mutex_);
    log("save_world");
    // A copy of the configured result, so a test can make saving fail and see how the caller
    // copes; the call itself writes nothing.
    return save_result_;
}
void FakeServer::request_shutdown() {
    std::lock_guard lock(mutex_);
    // Only logged: the fake goes on answering, and a test checks call_count("request_shutdown").
    log("request_shutdown");
}
std::vector<plugin::PluginMetadata> FakeServer::loaded_plugins() const {
    std::lock_guard lock(mutex_);
    return plugins_;
}
void FakeServer::send_console_message(const ChatComponent& text) {
    std::lock_guard lock(mutex_);
    log("send_console_message", text.to_plain_text());
    console_messages_.push_back(text);
}
std::vector<std::string> FakeServer::world_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, w] : worlds_) out.push_back(name);
    return out;
}
std::optional<std::string> FakeServer::player_world(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    return p->snapshot.world;
}
common::Result<void> FakeServer::load_world(std::string_view name, const std::filesystem::path&,
                                            std::string_view) {
    std::lock_guard lock(mutex_);
    log("load_world", std::string(name));
    // Nothing is read from disk; the folder and the last argument are ignored. A new world starts
    // empty, and loading a name again keeps the blocks it has.
    worlds_.try_emplace(std::string(name));
    return {};
}
common::Result<void> FakeServer::load_world_readonly(std::string_view name,
                                                     const std::filesystem::path&,
                                                     std::string_view) {
    std::lock_guard lock(mutex_);
    log("load_world_readonly", std::string(name));
    // The same as load_world() apart from the logged name, by which a test tells the two apart.
    worlds_.try_emplace(std::string(name));
    return {};
}
bool FakeServer::unload_world(std::string_view name) {
    std::lock_guard lock(mutex_);
    log("unload_world", std::string(name));
    // A world with a player in it is not unloaded, since his snapshot would then name a world that
    // is gone. Move or kick him first.
    for (const auto& [uuid, p] : players_)
        if (p.snapshot.world == name) return false;
    auto it = worlds_.find(name);
    if (it == worlds_.end()) return false;
    // Takes the world's blocks and spawn with it. Entities are kept in a table of their own and
    // are not touched.
    worlds_.erase(it);
    return true;
}
bool FakeServer::transfer_player_world(const Uuid& player, std::string_view world,
                                       const Location& target) {
    std::lock_guard lock(mutex_);
    log("transfer_player_world", std::string(world));
    Player* p = find(player);
    // Both the player and the world must exist; otherwise nothing changes, so he is not left with
    // a new world and an old position.
    if (p == nullptr || worlds_.find(world) == worlds_.end()) return false;
    p->snapshot.world = std::string(world);
    p->snapshot.location = target;
    return true;
}
BlockState FakeServer::get_block_in(std::string_view world, BlockPos pos) const {
    std::lock_guard lock(mutex_);
    // Counted before the checks, so reads of an unknown world or an impossible height count as
    // well.
    ++block_reads_;
    auto w = worlds_.find(world);
    // Reads never fail: an unknown world or a height outside 0 to 255 gives the same default state
    // as an empty place.
    if (w == worlds_.end() || pos.y < 0 || pos.y > 255) return {};
    auto b = w->second.blocks.find(pos);
    return b == w->second.blocks.end() ? BlockState{} : b->second;
}
bool FakeServer::set_block_in(std::string_view world, BlockPos pos, BlockState state) {
    std::lock_guard lock(mutex_);
    log("set_block_in", std::string(world));
    auto w = worlds_.find(world);
    // Unlike put_block(), this does not create the world. False means that nothing was written;
    // true says nothing about whether the block differed from before.
    if (w == worlds_.end() || pos.y < 0 || pos.y > 255) return false;
    if (state.is_air()) {
        w->second.blocks.erase(pos);
    } else {
        w->second.blocks[pos] = state;
    }
    return true;
}
std::size_t FakeServer::set_blocks_batch(std::string_view world,
                                         std::span<const BlockChange> changes) {
    std::lock_guard lock(mutex_);
    log("set_blocks_batch", std::string(world) + " " + std::to_string(changes.size()));
    // Kept before any check and in full, so batches() also shows changes that are skipped below
    // and batches for an unknown world.
    batches_.push_back(Batch{std::string(world), {changes.begin(), changes.end()}});
    auto w = worlds_.find(world);
    if (w == worlds_.end()) return 0;
    std::size_t written = 0;
    for (const BlockChange& c : changes) {
        // One bad height skips that change only; the rest of the batch is still applied, in order,
        // so the last change to a position wins.
        if (c.pos.y < 0 || c.pos.y > 255) continue;
        if (c.state.is_air()) {
            w->second.blocks.erase(c.pos);
        } else {
            w->second.blocks[c.pos] = c.state;
        }
        // Counts changes applied, not blocks that differ: changes at heights 10, 256 and 20 return
        // 2, and two changes to one position count twice.
        ++written;
    }
    return written;
}

// ---- health, visibility, effects ----

void FakeServer::set_health(const Uuid& player, float health, std::int32_t food) {
    std::lock_guard lock(mutex_);
    log("set_health");
    if (Player* p = find(player)) {
        // Kept within 0 to 20: 25 becomes 20 and -3 becomes 0. Reaching 0 has no further effect
        // here; the player stays online.
        p->snapshot.health = std::clamp(health, 0.0F, 20.0F);
        p->snapshot.food_level = std::clamp(food, 0, 20);
    }
}
float FakeServer::get_player_absorption(const Uuid&) const {
    // The fake keeps no absorption, so the answer is the same for every player, online or not.
    return 0.0F;
}
std::uint8_t FakeServer::damage_player(const Uuid& victim, float amount, std::optional<Uuid>,
                                       plugin::DamageCause) {
    std::lock_guard lock(mutex_);
    log("damage_player", std::to_string(amount));
    Player* p = find(victim);
    if (p == nullptr) return 0;
    // Stops at 0: 5 health less 7 leaves 0, not -2. The other player and the cause are ignored,
    // and the amount is logged as text.
    p->snapshot.health = std::max(0.0F, p->snapshot.health - amount);
    // The same answer for every hit on an online player, even one already at 0 health; a missing
    // player gives 0.
    return 2;
}
void FakeServer::apply_velocity(const Uuid&, double, double, double) {
    std::lock_guard lock(mutex_);
    // Only logged: no motion is simulated, and the player's location stays as it was.
    log("apply_velocity");
}
void FakeServer::set_invisible(const Uuid& player, bool invisible) {
    std::lock_guard lock(mutex_);
    log("set_invisible", invisible ? "true" : "false");
    if (Player* p = find(player)) p->snapshot.invisible = invisible;
}
bool FakeServer::set_player_hidden(const Uuid&, const Uuid&, bool) {
    std::lock_guard lock(mutex_);
    log("set_player_hidden");
    // Reports success for any pair of players but remembers nothing, so a test can check only that
    // the call was made.
    return true;
}
void FakeServer::set_players_hidden_batch(const Uuid&, std::span<const Uuid>, bool) {
    std::lock_guard lock(mutex_);
    log("set_players_hidden_batch");
}
void FakeServer::add_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                                   std::int32_t duration_ticks) {
    std::lock_guard lock(mutex_);
    log("add_potion_effect", std::to_string(effect));
    // Recorded before the look-up, so potion_calls() also shows calls for players who are not
    // online.
    potions_.push_back(PotionCall{player, "add", effect, amplifier, duration_ticks});
    Player* p = find(player);
    if (p == nullptr) return;
    // A duration of 0 or less ends the effect. Otherwise the new one replaces the old, even a
    // stronger or longer one; add_potion_effect_if_stronger() is the call that compares.
    if (duration_ticks < 1) {
        p->effects.erase(effect);
    } else {
        p->effects[effect] = plugin::PotionEffectState{static_cast<std::uint8_t>(amplifier),
                                                       static_cast<std::uint32_t>(duration_ticks)};
    }
}
std::optional<plugin::PotionEffectState> FakeServer::get_player_potion_effect(
    const Uuid& player, std::int8_t effect) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    auto it = p->effects.find(effect);
    if (it == p->effects.end()) return std::nullopt;
    // The remaining ticks are the duration as it was last stored, so a test can compare them
    // exactly.
    return it->second;
}
bool FakeServer::add_potion_effect_if_stronger(const Uuid& player, std::int8_t effect,
                                               std::int8_t amplifier, std::int32_t duration_ticks) {
    std::lock_guard lock(mutex_);
    log("add_potion_effect_if_stronger", std::to_string(effect));
    potions_.push_back(PotionCall{player, "add_if_stronger", effect, amplifier, duration_ticks});
    Player* p = find(player);
    // A duration below 1 is refused here and leaves a running effect alone, where
    // add_potion_effect() would remove it.
    if (p == nullptr || duration_ticks < 1) return false;
    // Compared in the unsigned form in which it is stored, so that both sides of the test below
    // mean the same.
    const auto amp = static_cast<std::uint8_t>(amplifier);
    auto it = p->effects.find(effect);
    // The running effect wins when its amplifier is higher, or equal with at least as much time
    // left. Against amplifier 1 with 100 ticks, a new 1 with 100 is refused, 1 with 101 replaces
    // it, 2 with 10 replaces it, and 0 with 9999 is refused.
    if (it != p->effects.end() &&
        (it->second.amplifier > amp ||
         (it->second.amplifier == amp &&
          it->second.remaining_ticks >= static_cast<std::uint32_t>(duration_ticks))))
        return false;
    p->effects[effect] = plugin::PotionEffectState{amp, static_cast<std::uint32_t>(duration_ticks)};
    return true;
}
void FakeServer::remove_potion_effect(const Uuid& player, std::int8_t effect) {
    std::lock_guard lock(mutex_);
    log("remove_potion_effect", std::to_string(effect));
    // The zeros only fill the fields; a removal has no amplifier or duration.
    potions_.push_back(PotionCall{player, "remove", effect, 0, 0});
    if (Player* p = find(player)) p->effects.erase(effect);
}
void FakeServer::clear_potion_effects(const Uuid& player) {
    std::lock_guard lock(mutex_);
    log("clear_potion_effects");
    // Effect 0 is a filler too: read the operation name first, since "clear" concerns all of the
    // player's effects.
    potions_.push_back(PotionCall{player, "clear", 0, 0, 0});
    if (Player* p = find(player)) p->effects.clear();
}

// ---- sounds, particles, explosions ----

void FakeServer::play_sound(const Uuid& player, std::string_view sound, double x, double y,
                            double z, float volume, float pitch) {
    std::lock_guard lock(mutex_);
    log("play_sound", std::string(sound));
    const Player* p = find(player);
    // For a missing player the call is logged, but no sound is recorded.
    if (p == nullptr) return;
    // Keeps the world he is in now, so a later move does not change the record.
    sounds_.push_back(Sound{player, p->snapshot.world, std::string(sound), x, y, z, volume, pitch});
}
void FakeServer::play_sound_world(std::string_view world, std::string_view sound, double x,
                                  double y, double z, float volume, float pitch) {
    std::lock_guard lock(mutex_);
    log("play_sound_world", std::string(sound));
    // No player is named, which is how a test tells a sound for the whole world from one for a
    // single player. The world need not exist.
    sounds_.push_back(
        Sound{std::nullopt, std::string(world), std::string(sound), x, y, z, volume, pitch});
}
void FakeServer::spawn_particle(std::string_view world, std::int32_t particle, double, double,
                                double, float, float, float, float, std::int32_t) {
    std::lock_guard lock(mutex_);
    // Only the world and the particle number are kept; position, spread and count are dropped.
    log("spawn_particle", std::string(world) + " " + std::to_string(particle));
}
void FakeServer::spawn_explosion(std::string_view world, double, double, double, float, bool) {
    std::lock_guard lock(mutex_);
    // Logged only; explosions() lists just the calls of the detailed form.
    log("spawn_explosion", std::string(world));
}
void FakeServer::spawn_explosion_detailed(std::string_view world, double x, double y, double z,
                                          float radius, std::span<const BlockPos> blocks,
                                          std::span<const plugin::ExplosionKnockback> knockbacks) {
    std::lock_guard lock(mutex_);
    log("spawn_explosion_detailed", std::string(world));
    // Copies the block and knockback lists, which belong to the caller. The blocks are not removed
    // from the world and nobody is pushed or hurt: the record is the whole effect.
    explosions_.push_back(Explosion{std::string(world),
                                    x,
                                    y,
                                    z,
                                    radius,
                                    {blocks.begin(), blocks.end()},
                                    {knockbacks.begin(), knockbacks.end()}});
}
void FakeServer::set_compass_target(const Uuid&, BlockPos) {
    std::lock_guard lock(mutex_);
    log("set_compass_target");
}
bool FakeServer::is_player_sneaking(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    // A player who is not online counts as not sneaking.
    return p != nullptr && p->sneaking;
}

// ---- scoreboard, tab list, passengers ----

void FakeServer::set_sidebar_scoreboard(const Uuid&, std::string_view title,
                                        std::span<const std::string>) {
    std::lock_guard lock(mutex_);
    // Of the scoreboard and tab-list calls only the name and, where there is one, the title or
    // team are logged; there is no state to read back.
    log("set_sidebar_scoreboard", std::string(title));
}
void FakeServer::clear_sidebar_scoreboard(const Uuid&) {
    std::lock_guard lock(mutex_);
    log("clear_sidebar_scoreboard");
}
void FakeServer::set_tablist_team(const Uuid&, std::string_view team, std::string_view,
                                  std::string_view, std::string_view, std::uint8_t) {
    std::lock_guard lock(mutex_);
    log("set_tablist_team", std::string(team));
}
void FakeServer::set_tablist_team_ex(const Uuid&, std::string_view team, std::string_view,
                                     std::string_view, std::string_view, std::uint8_t, bool) {
    std::lock_guard lock(mutex_);
    log("set_tablist_team_ex", std::string(team));
}
void FakeServer::remove_tablist_team_entry(const Uuid&, std::string_view team, std::string_view) {
    std::lock_guard lock(mutex_);
    log("remove_tablist_team_entry", std::string(team));
}
void FakeServer::set_tablist_header_footer(const Uuid&, const ChatComponent&,
                                           const ChatComponent&) {
    std::lock_guard lock(mutex_);
    log("set_tablist_header_footer");
}
bool FakeServer::set_passenger(const Uuid&, const Uuid&) {
    // The fake has no riding: this refuses every pair, and the three queries below agree with it
    // by finding nobody. None of them is logged.
    return false;
}
std::optional<Uuid> FakeServer::eject_passenger(const Uuid&) {
    return std::nullopt;
}
std::optional<Uuid> FakeServer::get_passenger(const Uuid&) const {
    return std::nullopt;
}
std::optional<Uuid> FakeServer::get_vehicle(const Uuid&) const {
    return std::nullopt;
}

// ---- containers ----

FakeServer::Slot FakeServer::deposit_to_chest(std::string_view, BlockPos, ItemStack item) {
    std::lock_guard lock(mutex_);
    log("deposit_to_chest");
    // Stores nothing and hands the whole stack back, so the caller must deal with all of it as
    // left over.
    return item;
}
FakeServer::Slot FakeServer::deposit_to_ender_chest(const Uuid&, ItemStack item) {
    std::lock_guard lock(mutex_);
    log("deposit_to_ender_chest");
    return item;
}
bool FakeServer::open_world_chest(const Uuid& player, std::string_view, BlockPos) {
    std::lock_guard lock(mutex_);
    log("open_world_chest");
    Player* p = find(player);
    if (p == nullptr) return false;
    // Opens a window of 27 empty slots, whatever block lies at the position, and replaces a window
    // that was already open.
    p->window = Window{50, std::nullopt, 3, std::vector<Slot>(27)};
    return true;
}
bool FakeServer::open_ender_chest(const Uuid& player) {
    std::lock_guard lock(mutex_);
    log("open_ender_chest");
    Player* p = find(player);
    if (p == nullptr) return false;
    // Id 51, against 50 for a world chest, is what clear_player_ender_chest() looks for.
    p->window = Window{51, std::nullopt, 3, std::vector<Slot>(27)};
    return true;
}
void FakeServer::clear_world_containers(std::string_view world) {
    std::lock_guard lock(mutex_);
    log("clear_world_containers", std::string(world));
}
void FakeServer::clear_player_ender_chest(const Uuid& player) {
    std::lock_guard lock(mutex_);
    log("clear_player_ender_chest");
    Player* p = find(player);
    // The contents exist only in the open window, so clearing means dropping that window. A window
    // with another id stays open.
    if (p != nullptr && p->window && p->window->id == 51) p->window.reset();
}

// ---- NPCs, holograms and world entities ----

EntityId FakeServer::spawn_npc(types::NpcSpec npc) {
    std::lock_guard lock(mutex_);
    log("spawn_npc");
    const EntityId id = next_entity();
    // Spawning needs no existing world: the name is stored as given. The NPC's own name becomes
    // the entity name that entity() shows.
    entities_[id.raw()] = Entity{npc.world, "npc", 0, npc.location, npc.name, {}};
    return id;
}
void FakeServer::despawn_npc(EntityId npc) {
    std::lock_guard lock(mutex_);
    log("despawn_npc");
    // Goes by id only and does not check the kind; an unknown id is ignored, so a second despawn
    // does no harm.
    entities_.erase(npc.raw());
}
void FakeServer::update_npc_look(EntityId, float, float) {
    std::lock_guard lock(mutex_);
    log("update_npc_look");
}
std::vector<EntityId> FakeServer::spawn_hologram(types::HologramSpec hologram) {
    std::lock_guard lock(mutex_);
    log("spawn_hologram");
    std::vector<EntityId> ids;
    // One entity for each line, with ids in line order, which update_hologram() needs to match
    // texts to lines. All share the hologram's location, and no lines give no ids.
    for (const std::string& line : hologram.lines) {
        const EntityId id = next_entity();
        entities_[id.raw()] = Entity{hologram.world, "hologram", 0, hologram.location, line, {}};
        ids.push_back(id);
    }
    return ids;
}
void FakeServer::update_hologram(std::span<const EntityId> lines,
                                 std::span<const std::string> texts) {
    std::lock_guard lock(mutex_);
    log("update_hologram");
    // Pairs ids and texts by place and stops at the shorter list: with three ids and two texts,
    // the third line keeps its old text. No lines are added or removed.
    for (std::size_t i = 0; i < lines.size() && i < texts.size(); ++i) {
        auto it = entities_.find(lines[i].raw());
        // A line that has been despawned is passed over, and the ones after it are still updated.
        if (it != entities_.end()) it->second.name = texts[i];
    }
}
void FakeServer::despawn_hologram(std::span<const EntityId> lines) {
    std::lock_guard lock(mutex_);
    log("despawn_hologram");
    for (EntityId id : lines) entities_.erase(id.raw());
}
EntityId FakeServer::spawn_dropped_item(std::string_view world, const Location& location,
                                        ItemStack item) {
    std::lock_guard lock(mutex_);
    // Logged as item id, "x" and count: three of item 5 read "5x3".
    log("spawn_dropped_item", std::to_string(item.item_id) + "x" + std::to_string(item.count));
    const EntityId id = next_entity();
    // Keeps the stack itself, which count_dropped_items_near() needs for the item id and the
    // count.
    entities_[id.raw()] = Entity{std::string(world), "item", 2, location, std::nullopt, item};
    return id;
}
std::uint32_t FakeServer::count_dropped_items_near(std::string_view world, const Location& centre,
                                                   double radius, std::int16_t item_id) const {
    std::lock_guard lock(mutex_);
    std::uint32_t n = 0;
    for (const auto& [id, e] : entities_) {
        if (e.kind != "item" || e.world != world || !e.item || e.item->item_id != item_id) continue;
        const double dx = e.location.x - centre.x;
        const double dy = e.location.y - centre.y;
        const double dz = e.location.z - centre.z;
        // Compares squares, which avoids a root, and includes the edge: a stack 5 blocks away
        // counts for a radius of 5. The sum is of items, not stacks, so stacks of 3 and 10 give
        // 13; a negative count adds nothing.
        if (dx * dx + dy * dy + dz * dz <= radius * radius)
            n += static_cast<std::uint32_t>(std::max<int>(e.item->count, 0));
    }
    return n;
}
void FakeServer::despawn_dropped_items_in_world(std::string_view world) {
    std::lock_guard lock(mutex_);
    log("despawn_dropped_items_in_world", std::string(world));
    // Other kinds in that world stay, and so do dropped items elsewhere.
    std::erase_if(entities_, [&](const auto& e) {
        return e.second.kind == "item" && e.second.world == world;
    });
}
void FakeServer::despawn_world_arrows(std::string_view world) {
    std::lock_guard lock(mutex_);
    // Logged only; no entity is removed, not even one spawned as an object.
    log("despawn_world_arrows", std::string(world));
}
void FakeServer::despawn_entity(std::string_view world, EntityId entity) {
    std::lock_guard lock(mutex_);
    log("despawn_entity", std::string(world) + " " + entity.to_string());
    // The world is only logged: the entity goes even if it is recorded in another one.
    entities_.erase(entity.raw());
}
EntityId FakeServer::spawn_mob(std::string_view world, std::uint8_t mob_type,
                               const Location& location, std::optional<std::string> custom_name) {
    std::lock_guard lock(mutex_);
    log("spawn_mob", std::to_string(mob_type));
    const EntityId id = next_entity();
    // The custom name lands in the same field that update_mob_name() changes later.
    entities_[id.raw()] =
        Entity{std::string(world), "mob", mob_type, location, std::move(custom_name), {}};
    return id;
}
EntityId FakeServer::spawn_object(std::string_view world, std::uint8_t object_type,
                                  const Location& location, double, double, double, std::int32_t) {
    std::lock_guard lock(mutex_);
    log("spawn_object", std::to_string(object_type));
    const EntityId id = next_entity();
    // The velocity and the last argument are not kept, and the object does not move by itself.
    entities_[id.raw()] = Entity{std::string(world), "object", object_type, location, {}, {}};
    return id;
}
void FakeServer::move_entity(std::string_view world, EntityId entity, const Location& location,
                             std::optional<plugin::Velocity>) {
    std::lock_guard lock(mutex_);
    log("move_entity", std::string(world) + " " + entity.to_string());
    auto it = entities_.find(entity.raw());
    // Finds the entity by id without comparing the world, and does not change the world it is
    // recorded in; the velocity is dropped.
    if (it != entities_.end()) it->second.location = location;
}
void FakeServer::set_entity_velocity(std::string_view, EntityId, double, double, double) {
    std::lock_guard lock(mutex_);
    log("set_entity_velocity");
}
void FakeServer::update_mob_name(std::string_view, EntityId entity, std::string name) {
    std::lock_guard lock(mutex_);
    // Must come before the move below, which leaves `name` without its text.
    log("update_mob_name", name);
    auto it = entities_.find(entity.raw());
    if (it != entities_.end()) it->second.name = std::move(name);
}
void FakeServer::send_entity_status(std::string_view, std::int32_t entity_id, std::int8_t status) {
    std::lock_guard lock(mutex_);
    log("send_entity_status", std::to_string(entity_id) + " " + std::to_string(status));
}
std::optional<Location> FakeServer::get_entity_location(std::string_view world,
                                                        EntityId entity) const {
    std::lock_guard lock(mutex_);
    auto it = entities_.find(entity.raw());
    // An entity in another world reads as missing, so a caller must ask with the world it was
    // spawned in.
    if (it == entities_.end() || it->second.world != world) return std::nullopt;
    return it->second.location;
}

// ---- client versions, anticheat, spawn and skins ----

std::optional<std::int32_t> FakeServer::player_protocol_version(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    return p->snapshot.protocol_version;
}
std::optional<std::string> FakeServer::player_version_name(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    // No answer, although the player is online, when set_client_version() was called without a
    // name. A player it was never called for has no entry and gives his snapshot's name.
    if (auto it = versionless_.find(player); it != versionless_.end() && it->second)
        return std::nullopt;
    return p->snapshot.version_name;
}
void FakeServer::anticheat_exempt_ticks(const Uuid&, std::uint32_t ticks) {
    std::lock_guard lock(mutex_);
    // Only the number of ticks is logged, not the player; the movement form below records both.
    log("anticheat_exempt_ticks", std::to_string(ticks));
}
void FakeServer::anticheat_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) {
    std::lock_guard lock(mutex_);
    log("anticheat_movement_exempt_ticks", std::to_string(ticks));
    // Kept whether or not the call log is on and whether or not the player is online, in call
    // order.
    movement_exemptions_.emplace_back(player, ticks);
}
void FakeServer::notify_block_placed_for_anticheat(std::string_view world,
                                                   std::span<const BlockPos> blocks) {
    std::lock_guard lock(mutex_);
    // Logs how many blocks were reported, not which: four blocks in "world" read "world 4".
    log("notify_block_placed_for_anticheat",
        std::string(world) + " " + std::to_string(blocks.size()));
}
void FakeServer::anticheat_register_knockback(const Uuid&, double, double, double) {
    std::lock_guard lock(mutex_);
    log("anticheat_register_knockback");
}
void FakeServer::apply_velocity_with_grace(const Uuid&, double, double, double, std::uint32_t) {
    std::lock_guard lock(mutex_);
    log("apply_velocity_with_grace");
}
std::optional<Location> FakeServer::world_spawn_location(std::string_view world) const {
    std::lock_guard lock(mutex_);
    auto it = worlds_.find(world);
    // Tells an unknown world apart from one whose spawn was never set, which answers with its
    // initial value.
    if (it == worlds_.end()) return std::nullopt;
    return it->second.spawn;
}
void FakeServer::set_world_spawn_location(std::string_view world, const Location& location) {
    std::lock_guard lock(mutex_);
    // Creates the world when the name is new, as the set-up calls do, and is not logged.
    worlds_[std::string(world)].spawn = location;
}
bool FakeServer::set_player_skin(const Uuid&, std::string_view, std::string_view) {
    // The fake keeps no skins: setting and clearing both report false, and get_player_skin() finds
    // none for anyone.
    return false;
}
bool FakeServer::clear_player_skin(const Uuid&) {
    return false;
}
std::optional<plugin::PlayerSkin> FakeServer::get_player_skin(const Uuid&) const {
    return std::nullopt;
}

}  // namespace orvane::testkit

// The probe command: each ServerHandle operation by its own name, its
// arguments as words, its answer as one reply line.
#include "probe_plugin.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::probe {

namespace {

using plugin::ServerHandle;
using types::ChatComponent;
using types::ItemStack;

#ifdef ORVANE_PROBE_LIBRARY
// Turns a console line into one call on the server's plug-in interface and a one-line answer. The
// command looks its first word up in a table of small functions, hands the remaining words over as
// Args, and replies with the text the function returns. Args converts words by position and throws
// BadArguments when one is missing or malformed; the command catches that and tells it as the
// answer. The text_of overloads give results one fixed spelling, which the live tests compare word
// for word. The plug-in itself only registers the command.
constexpr const char* kOrigin = "library";
#else
// The origin operation answers with this text, so a test can tell which form of the plug-in is
// running.
constexpr const char* kOrigin = "built-in";
#endif

// The one exception type execute turns into an answer. Code that reads arguments should throw
// this, with a text fit for the reply line.
struct BadArguments : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words after the operation name, so index 0 is the first argument. It keeps a reference to
// the server for name lookups and is meant to live only as long as one call.
class Args {
public:
    Args(ServerHandle& server, std::vector<std::string> words)
        : server_(server), words_(std::move(words)) {}

    std::size_t size() const { return words_.size(); }
    // The other single-word readers go through this check, so a missing word becomes an answer
    // instead of a read past the end. The reference is good while this Args lives.
    const std::string& str(std::size_t i) const {
        if (i >= words_.size()) throw BadArguments("missing argument");
        return words_[i];
    }
    // Every word from i on, joined by blanks.
    std::string rest(std::size_t i) const {
        // With the words Alice, a and b, rest(1) gives "a b". An index past the end gives an empty
        // text and does not throw, unlike str.
        std::string out;
        for (std::size_t k = i; k < words_.size(); ++k) out += (k > i ? " " : "") + words_[k];
        return out;
    }
    template <class T>
    T num(std::size_t i) const {
        // from_chars takes no leading blank or plus sign and does not depend on the locale. The
        // type sets the range: 200 is refused as an 8-bit signed number, and -1 as an unsigned
        // one.
        const std::string& w = str(i);
        T v{};
        auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        // The second test refuses words that only begin with a number, such as 12x or, for a whole
        // number, 2.5.
        if (r.ec != std::errc{} || r.ptr != w.data() + w.size())
            throw BadArguments("not a number: " + w);
        return v;
    }
    double f64(std::size_t i) const {
        const std::string& w = str(i);
        // These spellings are settled first, so that a test can hand non-finite values to an
        // operation.
        if (w == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (w == "inf") return std::numeric_limits<double>::infinity();
        if (w == "-inf") return -std::numeric_limits<double>::infinity();
        return num<double>(i);
    }
    // Goes through f64 so that nan and the infinities work here as well, then narrows.
    float f32(std::size_t i) const { return static_cast<float>(f64(i)); }
    // A UUID, the name of an online player, or else the offline id of that name.
    common::Uuid player(std::size_t i) const {
        // The order matters: an id is taken as it stands, and an online player's real id wins over
        // the one derived from the name. A present word always yields some id, so for a player who
        // is not there the server's own answer is seen, not an argument error.
        const std::string& w = str(i);
        if (auto id = common::Uuid::parse(w)) return *id;
        if (auto p = server_.get_player_by_name(w)) return p->uuid;
        return types::offline_uuid(w);
    }
    types::BlockPos pos(std::size_t i) const {
        // Braces evaluate left to right, so the first bad coordinate is the one reported.
        // Fractions are refused.
        return {num<std::int32_t>(i), num<std::int32_t>(i + 1), num<std::int32_t>(i + 2)};
    }
    types::Location location(std::size_t i) const {
        types::Location l{f64(i), f64(i + 1), f64(i + 2), 0.0F, 0.0F, false};
        // Yaw and pitch are read only when both words are there. For i = 1 and the words "Sam 20.5
        // 4 0.5" the size 4 is not above 5, so both stay 0. An operation with other words after z
        // must therefore build its location itself, or those would be taken for angles.
        if (size() > i + 4) {
            l.yaw = f32(i + 3);
            l.pitch = f32(i + 4);
        }
        return l;
    }
    // Both parameters are positions of words, not values. The count is an 8-bit signed number, so
    // 127 is the largest; damage is 0.
    ItemStack item(std::size_t id, std::size_t count) const {
        return ItemStack{num<std::int16_t>(id), num<std::int8_t>(count), 0, std::nullopt};
    }
    // "slot:id:count" words from i on.
    std::vector<plugin::ChestSlot> chest_slots(std::size_t i) const {
        std::vector<plugin::ChestSlot> out;
        // Reads to the last word, so slots have to be the final arguments. 3:41:2 becomes slot 3
        // with two of item 41, and with no words left the list is empty.
        for (; i < size(); ++i) {
            int slot = 0, id = 0, count = 0;
            if (std::sscanf(str(i).c_str(), "%d:%d:%d", &slot, &id, &count) != 3)
                throw BadArguments("not slot:id:count: " + str(i));
            out.push_back({static_cast<std::uint32_t>(slot),
                           ItemStack{static_cast<std::int16_t>(id), static_cast<std::int8_t>(count),
                                     0, std::nullopt}});
        }
        return out;
    }

private:
    ServerHandle& server_;
    std::vector<std::string> words_;
};

// The overloads below are picked by the result type of the server call, so an operation can wrap
// its call in text_of without naming the type. Here a failure keeps the server's own message,
// which tests compare in full.
std::string text_of(const common::Result<void>& r) {
    return r ? "ok" : "error " + r.error().message();
}
// A string literal passed to text_of would also land here, since a pointer converts to bool;
// literals are returned directly instead.
std::string text_of(bool b) {
    return b ? "true" : "false";
}
// Five of item 41 with damage 0 read 41:5:0, and an empty optional reads none. Further data of the
// stack is not shown.
std::string text_of(const std::optional<ItemStack>& i) {
    return i ? fmt::format("{}:{}:{}", i->item_id, i->count, i->damage) : "none";
}
// Gives the coordinates only; yaw, pitch and the ground flag are left out.
std::string text_of(const std::optional<types::Location>& l) {
    return l ? fmt::format("{} {} {}", l->x, l->y, l->z) : "none";
}
std::string text_of(const std::optional<plugin::PlayerSnapshot>& p) {
    if (!p) return "none";
    // The mode is told as its number, so a creative player's line ends in mode=1.
    return fmt::format("{} {} {} {} {} mode={}", p->name, p->world, p->location.x, p->location.y,
                       p->location.z, p->game_mode.to_u8());
}
template <class T>
std::string joined(const std::vector<T>& items, std::string_view sep = ",") {
    // An empty list gives an empty text, which leaves nothing after the colon of the reply.
    return fmt::format("{}", fmt::join(items, sep));
}
std::optional<ChatComponent> optional_text(const std::string& w) {
    // A dash leaves this text out altogether but holds its place, so the words after it keep their
    // positions. In word_text below the same dash means a text that is present but empty.
    if (w == "-") return std::nullopt;
    return ChatComponent::from_legacy_str(w);
}
// "-" stands for the empty text.
std::string word_text(const std::string& w) {
    return w == "-" ? std::string() : w;
}
// The words from i on joined by blanks, then split at "|".
std::vector<std::string> bar_lines(const Args& a, std::size_t i) {
    std::vector<std::string> out;
    const std::string all = a.rest(i);
    // No words means no lines at all. Without this return the loop would give one empty line, and
    // callers could not tell a missing text from an empty one.
    if (all.empty()) return out;
    std::size_t at = 0;
    for (;;) {
        const auto bar = all.find('|', at);
        // "Shop|open now|" gives "Shop", "open now" and an empty last line, because empty pieces
        // are kept. At the last piece find returns npos, which substr takes as up to the end.
        out.push_back(all.substr(at, bar == std::string::npos ? bar : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return out;
}
std::vector<types::EntityId> entity_ids(const Args& a, std::size_t i) {
    std::vector<types::EntityId> out;
    // One id per word up to the last, so this fits only operations that end in their ids.
    for (; i < a.size(); ++i) out.push_back(types::EntityId(a.num<std::int32_t>(i)));
    return out;
}
std::string text_of(const std::optional<common::Uuid>& id) {
    return id ? id->to_string() : "none";
}

using Op = std::function<std::string(ServerHandle&, const Args&)>;

const std::map<std::string, Op, std::less<>>& operations() {
    // Built once, on the first call, and shared by later commands. The functions capture nothing
    // and keep no state. Keys must differ: with a repeated name one of the two entries would
    // silently be dropped.
    static const std::map<std::string, Op, std::less<>> ops{
        {"server_version", [](ServerHandle& s, const Args&) { return s.server_version(); }},
        {"origin", [](ServerHandle&, const Args&) { return std::string(kOrigin); }},
        {"language",
         [](ServerHandle& s, const Args&) {
             // Whatever is not English is told as zh.
             return std::string(s.language() == types::ServerLanguage::En ? "en" : "zh");
         }},
        {"config",
         [](ServerHandle& s, const Args&) {
             const auto c = s.config();
             return fmt::format("level={} view_distance={}", c.world.level_name,
                                c.world.view_distance);
         }},
        {"online_players",
         [](ServerHandle& s, const Args&) {
             std::vector<std::string> names;
             for (const auto& p : s.online_players()) names.push_back(p.name);
             // Sorted so that the answer does not depend on the order in which the server lists
             // its players.
             std::sort(names.begin(), names.end());
             return joined(names);
         }},
        {"online_player_count",
         [](ServerHandle& s, const Args&) { return std::to_string(s.online_player_count()); }},
        {"online_players_in_world",
         [](ServerHandle& s, const Args& a) {
             std::vector<std::string> names;
             for (const auto& p : s.online_players_in_world(a.str(0))) names.push_back(p.name);
             std::sort(names.begin(), names.end());
             return joined(names);
         }},
        {"get_player",
         [](ServerHandle& s, const Args& a) { return text_of(s.get_player(a.player(0))); }},
        {"get_player_by_name",
         [](ServerHandle& s, const Args& a) { return text_of(s.get_player_by_name(a.str(0))); }},
        {"send_message",
         [](ServerHandle& s, const Args& a) {
             // The text is all words from 1 on, so it may hold blanks, and legacy colour codes are
             // read.
             return text_of(s.send_message(a.player(0), ChatComponent::from_legacy_str(a.rest(1))));
         }},
        {"send_action_bar",
         [](ServerHandle& s, const Args& a) {
             return text_of(
                 s.send_action_bar(a.player(0), ChatComponent::from_legacy_str(a.rest(1))));
         }},
        {"send_title",
         [](ServerHandle& s, const Args& a) {
             // The words are player, three times, title, subtitle, while the call wants the texts
             // first. "Alice 10 70 20 Orvane -" sends a title with no subtitle. Each text is a
             // single word.
             return text_of(s.send_title(a.player(0), optional_text(a.str(4)),
                                         optional_text(a.str(5)), a.num<std::int32_t>(1),
                                         a.num<std::int32_t>(2), a.num<std::int32_t>(3)));
         }},
        {"broadcast",
         [](ServerHandle& s, const Args& a) {
             // The call returns nothing, so "ok" here and in the similar operations below says
             // only that it came back.
             s.broadcast(ChatComponent::from_legacy_str(a.rest(0)));
             return std::string("ok");
         }},
        {"end",
         [](ServerHandle& s, const Args&) {
             // Sends a fixed text and reads no words, unlike broadcast.
             s.broadcast(ChatComponent::text(kEndMarker));
             return std::string("ok");
         }},
        {"kick_player",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.kick_player(a.player(0), ChatComponent::from_legacy_str(a.rest(1))));
         }},
        {"teleport_player",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.teleport_player(a.player(0), a.location(1)));
         }},
        {"set_gamemode",
         [](ServerHandle& s, const Args& a) {
             // Checked before use because not all 8-bit numbers name a mode; an unknown one is
             // answered as a bad argument and the server is not called.
             auto mode = types::GameMode::from_u8(a.num<std::uint8_t>(1));
             if (!mode) throw BadArguments("no such game mode");
             return text_of(s.set_gamemode(a.player(0), *mode));
         }},
        {"send_plugin_message",
         [](ServerHandle& s, const Args& a) {
             std::vector<std::uint8_t> bytes;
             // The payload is written as decimal bytes, so "Alice DizEraz 1 2 3" sends 1, 2 and 3.
             // Without them an empty payload goes out.
             for (std::size_t i = 2; i < a.size(); ++i) bytes.push_back(a.num<std::uint8_t>(i));
             return text_of(s.send_plugin_message(a.player(0), a.str(1), bytes));
         }},
        {"get_block",
         [](ServerHandle& s, const Args& a) {
             auto b = s.get_block(a.pos(0));
             // Spelled out here because this result carries a block, not void, so the text_of for
             // results does not fit. Success is the raw state number.
             return b ? std::to_string(b->raw()) : "error " + b.error().message();
         }},
        {"set_block",
         [](ServerHandle& s, const Args& a) {
             // The last word is a raw state, block id * 16 + metadata: 657 is 41 * 16 + 1.
             return text_of(s.set_block(a.pos(0), types::BlockState(a.num<std::uint16_t>(3))));
         }},
        {"world_time", [](ServerHandle& s, const Args&) { return std::to_string(s.world_time()); }},
        {"set_world_time",
         [](ServerHandle& s, const Args& a) {
             s.set_world_time(a.num<std::int64_t>(0));
             return std::string("ok");
         }},
        {"tps", [](ServerHandle& s, const Args&) { return fmt::format("{:.1f}", s.tps()); }},
        {"save_world", [](ServerHandle& s, const Args&) { return text_of(s.save_world()); }},
        {"loaded_plugins",
         [](ServerHandle& s, const Args&) {
             std::vector<std::string> ids;
             // Not sorted, unlike the player and world names: the answer keeps the order the
             // server gives.
             for (const auto& m : s.loaded_plugins()) ids.push_back(m.id);
             return joined(ids);
         }},
        {"send_console_message",
         [](ServerHandle& s, const Args& a) {
             s.send_console_message(ChatComponent::from_legacy_str(a.rest(0)));
             return std::string("ok");
         }},
        {"world_names",
         [](ServerHandle& s, const Args&) {
             auto names = s.world_names();
             // Sorted for a fixed answer, as with the player names.
             std::sort(names.begin(), names.end());
             return joined(names);
         }},
        {"player_world",
         [](ServerHandle& s, const Args& a) {
             return s.player_world(a.player(0)).value_or("none");
         }},
        {"load_world",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.load_world(a.str(0), a.str(1), a.str(2)));
         }},
        {"load_world_readonly",
         [](ServerHandle& s, const Args& a) {
             // Each argument is one word, as in "arena <folder> flat", so the folder's path must
             // not hold a blank.
             return text_of(s.load_world_readonly(a.str(0), a.str(1), a.str(2)));
         }},
        {"unload_world",
         [](ServerHandle& s, const Args& a) { return text_of(s.unload_world(a.str(0))); }},
        {"transfer_player_world",
         [](ServerHandle& s, const Args& a) {
             // The target starts at word 2, with optional yaw and pitch at words 5 and 6.
             return text_of(s.transfer_player_world(a.player(0), a.str(1), a.location(2)));
         }},
        {"get_block_in",
         [](ServerHandle& s, const Args& a) {
             // The call returns a block directly, so there is no error form here as there is in
             // get_block.
             return std::to_string(s.get_block_in(a.str(0), a.pos(1)).raw());
         }},
        {"set_block_in",
         [](ServerHandle& s, const Args& a) {
             return text_of(
                 s.set_block_in(a.str(0), a.pos(1), types::BlockState(a.num<std::uint16_t>(4))));
         }},
        // <world> <state> x0 y0 z0 x1 y1 z1, then single changes "x y z state".
        {"set_blocks_batch",
         [](ServerHandle& s, const Args& a) {
             const types::BlockState state(a.num<std::uint16_t>(1));
             const auto lo = a.pos(2), hi = a.pos(5);
             std::vector<plugin::BlockChange> changes;
             // Both corners belong to the box: 0 10 3 to 9 19 3 gives 10 * 10 * 1 = 100 changes.
             // If a coordinate of the second corner is below the first, the box is empty and only
             // the single changes remain.
             for (std::int32_t y = lo.y; y <= hi.y; ++y)
                 for (std::int32_t z = lo.z; z <= hi.z; ++z)
                     for (std::int32_t x = lo.x; x <= hi.x; ++x)
                         changes.push_back({{x, y, z}, state});
             // Single changes follow the box in groups of four words and come later in the list.
             // An incomplete group at the end is ignored: with 12 words one group is read, with 14
             // still one.
             for (std::size_t i = 8; i + 3 < a.size(); i += 4)
                 changes.push_back({a.pos(i), types::BlockState(a.num<std::uint16_t>(i + 3))});
             // The answer is the server's count, which can be below the number passed in; heights
             // outside the world are not counted.
             return std::to_string(s.set_blocks_batch(a.str(0), changes));
         }},
        {"set_player_slot",
         [](ServerHandle& s, const Args& a) {
             std::optional<ItemStack> item;
             // An item needs both its id and its count. With fewer words the optional stays empty,
             // and the server is asked to set the slot to nothing.
             if (a.size() > 3) item = a.item(2, 3);
             return text_of(s.set_player_slot(a.player(0), a.num<std::uint32_t>(1), item));
         }},
        {"get_player_slot",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.get_player_slot(a.player(0), a.num<std::uint32_t>(1)));
         }},
        {"get_player_inventory",
         [](ServerHandle& s, const Args& a) {
             const auto slots = s.get_player_inventory(a.player(0));
             std::vector<std::string> out;
             // Only filled slots are listed, as index=item, while the number in front counts all
             // slots. Five of item 41 in slot 36 show as 36=41:5:0.
             for (std::size_t i = 0; i < slots.size(); ++i)
                 if (slots[i]) out.push_back(fmt::format("{}={}", i, text_of(slots[i])));
             return fmt::format("{} [{}]", slots.size(), joined(out, " "));
         }},
        {"clear_inventory",
         [](ServerHandle& s, const Args& a) {
             s.clear_inventory(a.player(0));
             return std::string("ok");
         }},
        {"give_item",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.give_item(a.player(0), a.item(1, 2)));
         }},
        {"get_player_cursor_item",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.get_player_cursor_item(a.player(0)));
         }},
        {"take_matching_slot",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.take_matching_slot(a.player(0), a.num<std::uint32_t>(1),
                                                 a.num<std::int16_t>(2), a.num<std::int16_t>(3),
                                                 a.num<std::int8_t>(4)));
         }},
        {"consume_one_from_slot_if",
         [](ServerHandle& s, const Args& a) {
             // Flags are written as 1 for true; another word means false, and a missing one is a
             // bad argument. The same holds for the other flags in this table.
             return text_of(s.consume_one_from_slot_if(a.player(0), a.num<std::uint32_t>(1),
                                                       a.num<std::int16_t>(2), a.str(3) == "1",
                                                       a.num<std::int16_t>(4)));
         }},
        {"convert_one_item_in_slot",
         [](ServerHandle& s, const Args& a) {
             // Words 3 and 4 describe the item that replaces the converted one.
             return text_of(s.convert_one_item_in_slot(a.player(0), a.num<std::uint32_t>(1),
                                                       a.num<std::int16_t>(2), a.item(3, 4)));
         }},
        {"consume_items_atomic",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.consume_items_atomic(a.player(0), a.num<std::int16_t>(1),
                                                   a.num<std::uint32_t>(2)));
         }},
        {"give_item_preferring_slot",
         [](ServerHandle& s, const Args& a) {
             return text_of(
                 s.give_item_preferring_slot(a.player(0), a.num<std::uint32_t>(1), a.item(2, 3)));
         }},
        {"open_chest_gui",
         [](ServerHandle& s, const Args& a) {
             // Slots begin at word 4 and run to the end, so the title has to be the single word 3.
             // The call takes the title before the number in word 2.
             const auto items = a.chest_slots(4);
             return text_of(s.open_chest_gui(a.player(0), a.num<std::uint8_t>(1),
                                             ChatComponent::from_legacy_str(a.str(3)),
                                             a.num<std::uint8_t>(2), items));
         }},
        {"update_chest_gui",
         [](ServerHandle& s, const Args& a) {
             // With no title among the words, the slots begin one place earlier than in
             // open_chest_gui.
             const auto items = a.chest_slots(3);
             return text_of(s.update_chest_gui(a.player(0), a.num<std::uint8_t>(1),
                                               a.num<std::uint8_t>(2), items));
         }},
        {"close_window",
         [](ServerHandle& s, const Args& a) {
             s.close_window(a.player(0), a.num<std::uint8_t>(1));
             return std::string("ok");
         }},
        {"open_world_chest",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.open_world_chest(a.player(0), a.str(1), a.pos(2)));
         }},
        {"open_ender_chest",
         [](ServerHandle& s, const Args& a) { return text_of(s.open_ender_chest(a.player(0))); }},
        {"deposit_to_chest",
         [](ServerHandle& s, const Args& a) {
             // "arena 1 11 1 1 5" offers five of item 1 to the chest at 1 11 1. The answer none
             // means that no stack came back.
             return text_of(s.deposit_to_chest(a.str(0), a.pos(1), a.item(4, 5)));
         }},
        {"deposit_to_ender_chest",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.deposit_to_ender_chest(a.player(0), a.item(1, 2)));
         }},
        {"clear_world_containers",
         [](ServerHandle& s, const Args& a) {
             s.clear_world_containers(a.str(0));
             return std::string("ok");
         }},
        {"clear_player_ender_chest",
         [](ServerHandle& s, const Args& a) {
             s.clear_player_ender_chest(a.player(0));
             return std::string("ok");
         }},
        {"play_sound",
         [](ServerHandle& s, const Args& a) {
             s.play_sound(a.player(0), a.str(1), a.f64(2), a.f64(3), a.f64(4), a.f32(5), a.f32(6));
             return std::string("ok");
         }},
        {"play_sound_world",
         [](ServerHandle& s, const Args& a) {
             // Same words as play_sound, except that the first names a world instead of a player.
             s.play_sound_world(a.str(0), a.str(1), a.f64(2), a.f64(3), a.f64(4), a.f32(5),
                                a.f32(6));
             return std::string("ok");
         }},
        {"spawn_particle",
         [](ServerHandle& s, const Args& a) {
             s.spawn_particle(a.str(0), a.num<std::int32_t>(1), a.f64(2), a.f64(3), a.f64(4),
                              a.f32(5), a.f32(6), a.f32(7), a.f32(8), a.num<std::int32_t>(9));
             return std::string("ok");
         }},
        {"spawn_explosion",
         [](ServerHandle& s, const Args& a) {
             s.spawn_explosion(a.str(0), a.f64(1), a.f64(2), a.f64(3), a.f32(4), a.str(5) == "1");
             return std::string("ok");
         }},
        // <world> x y z radius, then "b x y z" blocks and "k <player> mx my mz grace" pushes.
        {"spawn_explosion_detailed",
         [](ServerHandle& s, const Args& a) {
             std::vector<types::BlockPos> blocks;
             std::vector<plugin::ExplosionKnockback> pushes;
             // The groups may be mixed in any order, so the loop steps by the size of the one it
             // read: 4 words for b, 6 for k. For "b 19 4 1 k Far 0.1 0.2 0.3 5" i goes 5, 9, 15
             // and ends at the word count. A group cut short fails in str.
             for (std::size_t i = 5; i < a.size();) {
                 if (a.str(i) == "b") {
                     blocks.push_back(a.pos(i + 1));
                     i += 4;
                 } else if (a.str(i) == "k") {
                     pushes.push_back({a.player(i + 1), a.f64(i + 2), a.f64(i + 3), a.f64(i + 4),
                                       a.num<std::uint32_t>(i + 5)});
                     i += 6;
                 } else {
                     // Thrown before the server is called, so a mistyped line causes no blast at
                     // all. It also keeps the loop from standing still on a word it cannot step
                     // over.
                     throw BadArguments("expected b or k: " + a.str(i));
                 }
             }
             s.spawn_explosion_detailed(a.str(0), a.f64(1), a.f64(2), a.f64(3), a.f32(4), blocks,
                                        pushes);
             return std::string("ok");
         }},
        {"set_compass_target",
         [](ServerHandle& s, const Args& a) {
             s.set_compass_target(a.player(0), a.pos(1));
             return std::string("ok");
         }},
        {"player_protocol_version",
         [](ServerHandle& s, const Args& a) {
             auto v = s.player_protocol_version(a.player(0));
             // An empty optional is told as none, so a version number cannot be confused with a
             // missing player.
             return v ? std::to_string(*v) : "none";
         }},
        {"player_version_name",
         [](ServerHandle& s, const Args& a) {
             return s.player_version_name(a.player(0)).value_or("none");
         }},
        {"world_spawn_location",
         [](ServerHandle& s, const Args& a) { return text_of(s.world_spawn_location(a.str(0))); }},
        {"set_world_spawn_location",
         [](ServerHandle& s, const Args& a) {
             s.set_world_spawn_location(a.str(0), a.location(1));
             return std::string("ok");
         }},
        // --- visibility and skins ---
        {"set_invisible",
         [](ServerHandle& s, const Args& a) {
             s.set_invisible(a.player(0), a.str(1) == "1");
             return std::string("ok");
         }},
        {"set_player_hidden",
         [](ServerHandle& s, const Args& a) {
             return text_of(s.set_player_hidden(a.player(0), a.player(1), a.str(2) == "1"));
         }},
        // <viewer> <0|1> <targets...>
        {"set_players_hidden_batch",
         [](ServerHandle& s, const Args& a) {
             std::vector<common::Uuid> targets;
             // The open-ended list has to come last, so the flag stands before it here although
             // the call takes it after. With no targets an empty list is passed on.
             for (std::size_t i = 2; i < a.size(); ++i) targets.push_back(a.player(i));
             s.set_players_hidden_batch(a.player(0), targets, a.str(1) == "1");
             return std::string("ok");
         }},
        {"set_player_skin",
         [](ServerHandle& s, const Args& a) {
             // A missing signature and a dash both arrive as an empty text.
             return text_of(s.set_player_skin(a.player(0), word_text(a.str(1)),
                                              a.size() > 2 ? word_text(a.str(2)) : ""));
         }},
        {"clear_player_skin",
         [](ServerHandle& s, const Args& a) { return text_of(s.clear_player_skin(a.player(0))); }},
        {"get_player_skin",
         [](ServerHandle& s, const Args& a) {
             auto skin = s.get_player_skin(a.player(0));
             if (!skin) return std::string("none");
             // A skin without a signature shows a dash, the same sign set_player_skin reads as
             // empty.
             return fmt::format("{} {}", skin->value, skin->signature.value_or("-"));
         }},
        // --- health, effects, velocity, anticheat ---
        {"set_health",
         [](ServerHandle& s, const Args& a) {
             s.set_health(a.player(0), a.f32(1), a.num<std::int32_t>(2));
             return std::string("ok");
         }},
        {"get_player_absorption",
         [](ServerHandle& s, const Args& a) {
             return fmt::format("{}", s.get_player_absorption(a.player(0)));
         }},
        // <victim> <amount> <cause> [attacker]
        {"damage_player",
         [](ServerHandle& s, const Args& a) {
             std::optional<common::Uuid> attacker;
             // The attacker is optional and therefore last: "Sam 4 2" names none, "Sam 4 2 Cora"
             // does. The call itself takes the attacker before the cause.
             if (a.size() > 3) attacker = a.player(3);
             return std::to_string(
                 s.damage_player(a.player(0), a.f32(1), attacker,
                                 static_cast<plugin::DamageCause>(a.num<std::uint8_t>(2))));
         }},
        {"apply_velocity",
         [](ServerHandle& s, const Args& a) {
             s.apply_velocity(a.player(0), a.f64(1), a.f64(2), a.f64(3));
             return std::string("ok");
         }},
        {"apply_velocity_with_grace",
         [](ServerHandle& s, const Args& a) {
             s.apply_velocity_with_grace(a.player(0), a.f64(1), a.f64(2), a.f64(3),
                                         a.num<std::uint32_t>(4));
             return std::string("ok");
         }},
        {"add_potion_effect",
         [](ServerHandle& s, const Args& a) {
             s.add_potion_effect(a.player(0), a.num<std::int8_t>(1), a.num<std::int8_t>(2),
                                 a.num<std::int32_t>(3));
             return std::string("ok");
         }},
        {"add_potion_effect_if_stronger",
         [](ServerHandle& s, const Args& a) {
             // Unlike add_potion_effect this call returns something, so the answer can show
             // whether the effect was applied.
             return text_of(s.add_potion_effect_if_stronger(a.player(0), a.num<std::int8_t>(1),
                                                            a.num<std::int8_t>(2),
                                                            a.num<std::int32_t>(3)));
         }},
        {"get_player_potion_effect",
         [](ServerHandle& s, const Args& a) {
             auto e = s.get_player_potion_effect(a.player(0), a.num<std::int8_t>(1));
             // Told as amplifier and remaining ticks; none means the player has no such effect.
             return e ? fmt::format("{} {}", e->amplifier, e->remaining_ticks) : "none";
         }},
        {"remove_potion_effect",
         [](ServerHandle& s, const Args& a) {
             s.remove_potion_effect(a.player(0), a.num<std::int8_t>(1));
             return std::string("ok");
         }},
        {"clear_potion_effects",
         [](ServerHandle& s, const Args& a) {
             s.clear_potion_effects(a.player(0));
             return std::string("ok");
         }},
        {"is_player_sneaking",
         [](ServerHandle& s, const Args& a) { return text_of(s.is_player_sneaking(a.player(0))); }},
        {"anticheat_exempt_ticks",
         [](ServerHandle& s, const Args& a) {
             s.anticheat_exempt_ticks(a.player(0), a.num<std::uint32_t>(1));
             return std::string("ok");
         }},
        {"anticheat_movement_exempt_ticks",
         [](ServerHandle& s, const Args& a) {
             s.anticheat_movement_exempt_ticks(a.player(0), a.num<std::uint32_t>(1));
             return std::string("ok");
         }},
        // <world> then "x y z" triples
        {"notify_block_placed_for_anticheat",
         [](ServerHandle& s, const Args& a) {
             std::vector<types::BlockPos> blocks;
             // Reads whole triples only: "world 1 2 3 4" gives the one block 1 2 3 and leaves the
             // 4 aside.
             for (std::size_t i = 1; i + 2 < a.size(); i += 3) blocks.push_back(a.pos(i));
             s.notify_block_placed_for_anticheat(a.str(0), blocks);
             return std::string("ok");
         }},
        {"anticheat_register_knockback",
         [](ServerHandle& s, const Args& a) {
             s.anticheat_register_knockback(a.player(0), a.f64(1), a.f64(2), a.f64(3));
             return std::string("ok");
         }},
        // --- scoreboards and tab lists ---
        // <player> <title|line|line...>
        {"set_sidebar_scoreboard",
         [](ServerHandle& s, const Args& a) {
             auto parts = bar_lines(a, 1);
             // Needed before front, which is undefined on an empty list. The list is empty only
             // when nothing follows the player.
             if (parts.empty()) throw BadArguments("missing title");
             // Copied before the erase below destroys the element. "Orvane|one two|three" gives
             // the title Orvane and the lines "one two" and "three".
             const std::string title = parts.front();
             parts.erase(parts.begin());
             s.set_sidebar_scoreboard(a.player(0), title, parts);
             return std::string("ok");
         }},
        {"clear_sidebar_scoreboard",
         [](ServerHandle& s, const Args& a) {
             s.clear_sidebar_scoreboard(a.player(0));
             return std::string("ok");
         }},
        // <viewer> <team> <member> <prefix> <suffix> <colour> [see invisible 0|1]
        {"set_tablist_team",
         [](ServerHandle& s, const Args& a) {
             // The presence of a seventh word picks the operation, not its value: a 0 there still
             // goes through set_tablist_team_ex. The first six words are read alike in both
             // branches.
             if (a.size() > 6) {
                 s.set_tablist_team_ex(a.player(0), a.str(1), a.str(2), word_text(a.str(3)),
                                       word_text(a.str(4)), a.num<std::uint8_t>(5),
                                       a.str(6) == "1");
             } else {
                 s.set_tablist_team(a.player(0), a.str(1), a.str(2), word_text(a.str(3)),
                                    word_text(a.str(4)), a.num<std::uint8_t>(5));
             }
             return std::string("ok");
         }},
        {"remove_tablist_team_entry",
         [](ServerHandle& s, const Args& a) {
             s.remove_tablist_team_entry(a.player(0), a.str(1), a.str(2));
             return std::string("ok");
         }},
        // <player> <header|footer>
        {"set_tablist_header_footer",
         [](ServerHandle& s, const Args& a) {
             auto parts = bar_lines(a, 1);
             // Makes sure both pieces exist before they are indexed: "top" alone gets an empty
             // footer, and pieces after the second are dropped.
             parts.resize(2);
             s.set_tablist_header_footer(a.player(0), ChatComponent::from_legacy_str(parts[0]),
                                         ChatComponent::from_legacy_str(parts[1]));
             return std::string("ok");
         }},
        // --- passengers ---
        {"set_passenger",
         [](ServerHandle& s, const Args& a) {
             // The first player is the vehicle, the second the rider.
             return text_of(s.set_passenger(a.player(0), a.player(1)));
         }},
        {"eject_passenger",
         [](ServerHandle& s, const Args& a) { return text_of(s.eject_passenger(a.player(0))); }},
        {"get_passenger",
         [](ServerHandle& s, const Args& a) { return text_of(s.get_passenger(a.player(0))); }},
        {"get_vehicle",
         [](ServerHandle& s, const Args& a) { return text_of(s.get_vehicle(a.player(0))); }},
        // --- NPCs and holograms ---
        // <id> <world> x y z yaw pitch <name> [skin value] [signature]
        {"spawn_npc",
         [](ServerHandle& s, const Args& a) {
             // The call wants id, name, world and place, hence the words 0, 7, 1 and 2. As the
             // name is word 7, yaw and pitch at words 5 and 6 cannot be left out.
             auto spec = types::NpcSpec::create(a.str(0), a.str(7), a.str(1), a.location(2));
             if (a.size() > 8) spec.skin_value = a.str(8);
             if (a.size() > 9) spec.skin_signature = a.str(9);
             // Answers with the entity id, which the NPC operations below take; they do not use
             // the textual id given in word 0.
             return std::to_string(s.spawn_npc(std::move(spec)).raw());
         }},
        {"despawn_npc",
         [](ServerHandle& s, const Args& a) {
             s.despawn_npc(types::EntityId(a.num<std::int32_t>(0)));
             return std::string("ok");
         }},
        {"update_npc_look",
         [](ServerHandle& s, const Args& a) {
             s.update_npc_look(types::EntityId(a.num<std::int32_t>(0)), a.f32(1), a.f32(2));
             return std::string("ok");
         }},
        // <id> <world> x y z <line|line...>
        {"spawn_hologram",
         [](ServerHandle& s, const Args& a) {
             // Built by hand because location(2) would take words 5 and 6 for yaw and pitch, and
             // those belong to the text. With the line "Hello there" it would fail on Hello.
             const types::Location at{a.f64(2), a.f64(3), a.f64(4), 0, 0, false};
             auto ids = s.spawn_hologram(
                 types::HologramSpec::create(a.str(0), a.str(1), at, bar_lines(a, 5)));
             std::vector<std::int32_t> raw;
             for (auto id : ids) raw.push_back(id.raw());
             // The ids are joined by commas, the very form update_hologram reads as its first
             // word.
             return joined(raw);
         }},
        // <id,id,...> <text|text...>
        {"update_hologram",
         [](ServerHandle& s, const Args& a) {
             std::vector<types::EntityId> ids;
             const std::string& list = a.str(0);
             // "7,8,9" gives three ids. After the last one find returns npos and the loop leaves;
             // a comma at the very end stops it through the loop condition, with no further id.
             for (std::size_t at = 0; at < list.size();) {
                 const auto comma = list.find(',', at);
                 ids.push_back(types::EntityId(std::stoi(list.substr(at, comma - at))));
                 if (comma == std::string::npos) break;
                 at = comma + 1;
             }
             s.update_hologram(ids, bar_lines(a, 1));
             return std::string("ok");
         }},
        {"despawn_hologram",
         [](ServerHandle& s, const Args& a) {
             // Here the ids are separate words, not one list with commas, since no text follows
             // them.
             s.despawn_hologram(entity_ids(a, 0));
             return std::string("ok");
         }},
        // --- world entities ---
        // <world> x y z <item> <count>
        {"spawn_dropped_item",
         [](ServerHandle& s, const Args& a) {
             // location(1) would read the item id and count at words 4 and 5 as yaw and pitch, so
             // the place is put together here.
             const types::Location at{a.f64(1), a.f64(2), a.f64(3), 0, 0, false};
             return std::to_string(s.spawn_dropped_item(a.str(0), at, a.item(4, 5)).raw());
         }},
        // <world> x y z <radius> <item id>
        {"count_dropped_items_near",
         [](ServerHandle& s, const Args& a) {
             // The radius and item id stand where location would look for the angles, so it is not
             // used here either.
             const types::Location at{a.f64(1), a.f64(2), a.f64(3), 0, 0, false};
             return std::to_string(
                 s.count_dropped_items_near(a.str(0), at, a.f64(4), a.num<std::int16_t>(5)));
         }},
        {"despawn_dropped_items_in_world",
         [](ServerHandle& s, const Args& a) {
             s.despawn_dropped_items_in_world(a.str(0));
             return std::string("ok");
         }},
        {"despawn_world_arrows",
         [](ServerHandle& s, const Args& a) {
             s.despawn_world_arrows(a.str(0));
             return std::string("ok");
         }},
        {"despawn_entity",
         [](ServerHandle& s, const Args& a) {
             s.despawn_entity(a.str(0), types::EntityId(a.num<std::int32_t>(1)));
             return std::string("ok");
         }},
        // <world> <type> x y z [name]
        {"spawn_mob",
         [](ServerHandle& s, const Args& a) {
             const types::Location at{a.f64(2), a.f64(3), a.f64(4), 0, 0, false};
             std::optional<std::string> name;
             // The name may hold blanks, since it takes the remaining words. Without one the
             // optional stays empty, which differs from an empty name.
             if (a.size() > 5) name = a.rest(5);
             return std::to_string(
                 s.spawn_mob(a.str(0), a.num<std::uint8_t>(1), at, std::move(name)).raw());
         }},
        // <world> <type> x y z vx vy vz <data>
        {"spawn_object",
         [](ServerHandle& s, const Args& a) {
             // The words after z are three velocity values and the data number, not angles.
             const types::Location at{a.f64(2), a.f64(3), a.f64(4), 0, 0, false};
             return std::to_string(s.spawn_object(a.str(0), a.num<std::uint8_t>(1), at, a.f64(5),
                                                  a.f64(6), a.f64(7), a.num<std::int32_t>(8))
                                       .raw());
         }},
        // <world> <id> x y z yaw pitch [vx vy vz]
        {"move_entity",
         [](ServerHandle& s, const Args& a) {
             std::optional<plugin::Velocity> v;
             // All three parts are needed, otherwise no velocity is passed, which is not the same
             // as a velocity of zero. They follow yaw and pitch, so those must be given too.
             if (a.size() > 9) v = plugin::Velocity{a.f64(7), a.f64(8), a.f64(9)};
             s.move_entity(a.str(0), types::EntityId(a.num<std::int32_t>(1)), a.location(2), v);
             return std::string("ok");
         }},
        {"set_entity_velocity",
         [](ServerHandle& s, const Args& a) {
             s.set_entity_velocity(a.str(0), types::EntityId(a.num<std::int32_t>(1)), a.f64(2),
                                   a.f64(3), a.f64(4));
             return std::string("ok");
         }},
        {"update_mob_name",
         [](ServerHandle& s, const Args& a) {
             // With no words after the id, this passes an empty name.
             s.update_mob_name(a.str(0), types::EntityId(a.num<std::int32_t>(1)), a.rest(2));
             return std::string("ok");
         }},
        {"send_entity_status",
         [](ServerHandle& s, const Args& a) {
             // This call takes the entity id as a plain number, unlike its neighbours.
             s.send_entity_status(a.str(0), a.num<std::int32_t>(1), a.num<std::int8_t>(2));
             return std::string("ok");
         }},
        {"get_entity_location",
         [](ServerHandle& s, const Args& a) {
             return text_of(
                 s.get_entity_location(a.str(0), types::EntityId(a.num<std::int32_t>(1))));
         }},
    };
    return ops;
}

// Holds no state of its own: the table is shared and the server comes with each call's context.
class ProbeCommand final : public plugin::CommandHandler {
public:
    plugin::CommandDescription describe() const override {
        return plugin::CommandDescription{"probe",
                                          {},
                                          "calls one server operation and tells its answer",
                                          "/probe <operation> <arguments>",
                                          std::nullopt};
    }
    common::Result<void> execute(const plugin::CommandContext& ctx) override {
        // Only a line without an operation, or a context without a server, makes the command
        // itself fail. This test also has to come first, as args[0] and the server are used below.
        if (ctx.args.empty() || !ctx.server)
            return std::unexpected(common::Error("usage: /probe <operation>"));
        const std::string& name = ctx.args[0];
        const auto& ops = operations();
        auto it = ops.find(name);
        std::string answer;
        if (it == ops.end()) {
            // A mistyped name is told in the normal reply, so the sender still gets exactly one
            // line.
            answer = "unknown operation";
        } else {
            try {
                // The operation's name is cut off, which makes index 0 its first argument. With no
                // further words the range is empty, which suits operations like tps.
                answer = it->second(*ctx.server,
                                    Args(*ctx.server, {ctx.args.begin() + 1, ctx.args.end()}));
            } catch (const BadArguments& e) {
                // Reaches the sender as, for example, "probe get_player: bad arguments: missing
                // argument".
                answer = std::string("bad arguments: ") + e.what();
            }
        }
        // The name is repeated in front of the answer, so a reader can match a reply to its
        // operation.
        ctx.reply(ChatComponent::text(fmt::format("probe {}: {}", name, answer)));
        // Success means that a reply was sent; whether the operation worked is told in its text.
        return {};
    }
};

}  // namespace

plugin::PluginMetadata ProbePlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = kPluginId;
    m.name = "Probe";
    m.version = "0.1.0";
    m.authors = {"Orvane"};
    m.description = "calls the server's plug-in operations from the console";
    // Taken from the interface headers this plug-in is built with, so it states the version it was
    // compiled for.
    m.api_version = plugin::plugin_api_version;
    return m;
}

plugin::LifecycleResult ProbePlugin::on_enable(const plugin::PluginContext& context) {
    // The command is handed over as a shared pointer and the plug-in keeps none of its own.
    context.register_command(std::make_shared<ProbeCommand>());
    return {};
}

plugin::LifecycleResult ProbePlugin::on_disable(const plugin::PluginContext&) {
    // The plug-in holds nothing that needs releasing, so there is nothing to do here.
    return {};
}

}  // namespace orvane::probe

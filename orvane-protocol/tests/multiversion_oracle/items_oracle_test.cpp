// The shop's items, written for every client version, read by prismarine-item
// with the name, lore, enchantments, count and wear the server stored.
#include <algorithm>

#include "oracle_util.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

using types::ItemStack;

// One item as the server stores it, with what the reader must report for it. An absent name means
// that no custom name may be reported, and an empty lore or enchants that none may be.
struct Expected {
    std::string label;
    ItemStack item;
    std::optional<std::string> name;
    std::vector<std::string> lore;
    std::vector<std::pair<std::uint16_t, int>> enchants;  // 1.8 number, level
    // Left empty where the stored damage is a data value and not wear, as with the potion's 8194.
    // The reader's damage is then not compared, but the stored number is still checked on the way
    // back.
    std::optional<int> damage;                            // wear, for tools and armour
    // Data the components carry one way only (modifiers, hide flags per component).
    bool lossy_from_components = false;
};

// Compounds with their entries in name order: components give NBT back in an
// order of their own.
void sort_entries(NbtValue& v) {
    // Lists are walked for the compounds inside them but keep their own order, since the order of
    // lore lines or banner layers carries meaning.
    if (auto* list = v.get_if<NbtList>())
        for (auto& e : *list) sort_entries(e);
    if (auto* entries = v.get_if<NbtEntries>()) {
        // Children are sorted before their parent, so the result is the same at every depth
        // whatever order the entries came in. The stable sort keeps entries of equal name in their
        // given order.
        for (auto& e : *entries) sort_entries(e.value);
        std::stable_sort(entries->begin(), entries->end(),
                         [](const NbtEntry& a, const NbtEntry& b) { return a.name < b.name; });
    }
}

// Turns item NBT into a string for comparison: equal strings mean equal data apart from the order
// of compound entries. An absent NBT gives "none", which differs from the hex of an empty
// compound, so the two are told apart.
std::string stored_entries(const std::optional<Bytes>& nbt) {
    if (!nbt) return "none";
    auto entries = parse_named_root_compound(*nbt);
    if (!entries) return "unreadable";
    NbtValue root(std::move(*entries));
    sort_entries(root);
    return hex(encode_network(root));
}

// Writes the form the server keeps, a root compound with an empty name as protocol 47 has it.
// stored_entries() parses that same named root.
Bytes stored(const NbtEntries& entries) {
    return encode_named_compound_for_protocol("", entries, 47);
}

// Builds the 1.8 enchantment list. The 16-bit types matter, because they make id and lvl NBT
// shorts and the read-back compares tag types as well as numbers.
NbtList ench(std::initializer_list<std::pair<std::int16_t, std::int16_t>> list) {
    NbtList out;
    for (auto [id, lvl] : list) out.push_back(NbtEntries{{"id", id}, {"lvl", lvl}});
    return out;
}

// The items to send, each with its expected reading. The sword stores enchantments 16 at level 2
// and 20 at level 1 as NBT and expects the same pairs in the same order. Labels are more than
// messages: known_codec_difference() and the read-back pick rows by them.
std::vector<Expected> corpus() {
    const NbtList lore{NbtValue("\u00a77Costs \u00a7f10 iron"), NbtValue("\u00a7aDizEraz shop")};
    const NbtEntries display{{"Name", "\u00a7bOrvane Blade"}, {"Lore", lore}};
    return {
        {"named lored enchanted sword",
         {276, 1, 0, stored({{"display", display}, {"ench", ench({{16, 2}, {20, 1}})}})},
         "\u00a7bOrvane Blade",
         {"\u00a77Costs \u00a7f10 iron", "\u00a7aDizEraz shop"},
         {{16, 2}, {20, 1}},
         0},
        {"worn unbreakable pickaxe with hidden flags",
         {278, 1, 17, stored({{"Unbreakable", std::int8_t{1}}, {"HideFlags", std::int32_t{63}}})},
         std::nullopt,
         {},
         {},
         17,
         true},
        {"dyed leather chestplate",
         {299, 1, 0, stored({{"display", NbtEntries{{"color", std::int32_t{0x3355FF}}}}})},
         std::nullopt,
         {},
         {},
         0},
        {"potion", {373, 1, 8194, std::nullopt}, std::nullopt, {}, {}, std::nullopt},
        {"splash potion", {373, 1, 16421, std::nullopt}, std::nullopt, {}, {}, std::nullopt},
        {"spawn egg", {383, 1, 54, std::nullopt}, std::nullopt, {}, {}, std::nullopt},
        {"filled map", {358, 1, 7, std::nullopt}, std::nullopt, {}, {}, std::nullopt},
        {"player head",
         {397, 1, 3,
          stored({{"SkullOwner", NbtEntries{{"Id", "0f3c2a6e-1b4d-4e8f-9a0b-c1d2e3f40516"},
                                            {"Name", "DizErazFan"}}}})},
         std::nullopt,
         {},
         {},
         std::nullopt},
        {"banner",
         {425, 1, 4,
          stored({{"BlockEntityTag",
                   NbtEntries{
                       {"Base", std::int32_t{4}},
                       {"Patterns", NbtList{NbtValue(NbtEntries{
                                        {"Pattern", "cre"}, {"Color", std::int32_t{11}}})}}}}})},
         std::nullopt,
         {},
         {},
         std::nullopt},
        {"written book",
         {387, 1, 0,
          stored({{"title", "Orvane"},
                  {"author", "DizEraz"},
                  {"pages", NbtList{NbtValue("{\"text\":\"Protect your bed\"}")}}})},
         std::nullopt,
         {},
         {},
         std::nullopt},
        {"enchanted book",
         {403, 1, 0, stored({{"StoredEnchantments", ench({{0, 4}})}})},
         std::nullopt,
         {},
         {{0, 4}},
         std::nullopt},
        {"attribute modifiers",
         {267, 1, 0,
          stored({{"AttributeModifiers",
                   NbtList{NbtValue(NbtEntries{{"AttributeName", "generic.attackDamage"},
                                               {"Name", "Orvane edge"},
                                               {"Amount", 7.0},
                                               {"Operation", std::int32_t{0}},
                                               {"UUIDMost", std::int64_t{1}},
                                               {"UUIDLeast", std::int64_t{2}}})}}})},
         std::nullopt,
         {},
         {},
         0,
         true},
        {"stack of wool", {35, 16, 14, std::nullopt}, std::nullopt, {}, {}, std::nullopt},
    };
}

// Takes the whole list, native protocol included, so the untranslated form of each item is read by
// the library too.
std::vector<std::int32_t> item_protocols() {
    return oracle_protocols();
}

// minecraft-data gives 1.20.6 and 1.21.1 potion contents the name that only
// 1.21.2 adds, and 1.21.3 banner layers a sound holder; the translator's own
// tests check those bytes.
bool known_codec_difference(std::int32_t protocol, std::string_view label) {
    // The suffix test covers both "potion" and "splash potion", while the banner is matched by its
    // whole label. Renaming a row in corpus() therefore changes what is skipped.
    return ((protocol == v1_20_5 || protocol == v1_21) && label.ends_with("potion")) ||
           (protocol == v1_21_2 && label == "banner");
}

// Sends each item through two checks: the reader's view of the SetSlot packet against the Expected
// row, then the creative slot written by the client library, decoded back to the stored item.
TEST(ItemsOracle, ShopItemsReadBackInEveryVersion) {
    const auto items = corpus();
    std::vector<nlohmann::json> requests;
    // Holds pointers into items, which must outlive the loops below and is not changed after this.
    std::vector<std::pair<std::int32_t, const Expected*>> cases;
    for (std::int32_t protocol : item_protocols()) {
        for (const auto& e : items) {
            if (known_codec_difference(protocol, e.label)) continue;
            // Each item gets a new translator, so nothing one packet leaves behind can affect the
            // next.
            auto t = VersionTranslator::with_legacy_pvp(protocol, false);
            // Window 0 is the player's own inventory and slot 36 the first hotbar slot there.
            auto out =
                t.encode_play_clientbound(packets::play::clientbound::SetSlot{0, 36, e.item});
            // Exactly one packet is required because only the first goes into the request; any
            // further one would go unchecked.
            ASSERT_TRUE(out && out->size() == 1) << protocol << " " << e.label;
            requests.push_back({{"protocol", protocol}, {"hex", hex(with_id((*out)[0]))}});
            cases.emplace_back(protocol, &e);
        }
    }
    std::string input;
    // dump() without an indent escapes line breaks inside strings, so each request stays on one
    // line, as the line protocol needs.
    for (const auto& r : requests) input += r.dump() + "\n";
    auto result = testkit::run_node("items-check.js", {}, input);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<nlohmann::json> answers;
    std::size_t start = 0;
    // Cuts the output at line breaks. The last line may lack one, and empty lines are skipped, so
    // neither adds nor loses an answer.
    while (start < result.out.size()) {
        auto end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        if (end > start)
            answers.push_back(nlohmann::json::parse(result.out.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_EQ(answers.size(), requests.size()) << result.err;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& [protocol, e] = cases[i];
        const std::string where = std::to_string(protocol) + " " + e->label;
        const auto& a = answers[i];
        // One unreadable item is reported and passed over, so a single run shows the failures of
        // all versions.
        if (!a.value("ok", false)) {
            ADD_FAILURE() << where << ": " << a.value("error", std::string()).substr(0, 120);
            continue;
        }
        const auto& item = a["item"];
        ASSERT_TRUE(item.is_object()) << where;
        EXPECT_EQ(item["count"], e->item.count) << where;
        // item is const, and the const operator[] of nlohmann::json requires the key to exist. The
        // script therefore has to write null for a missing name, lore or enchantment list and not
        // leave the key out.
        const auto& name = item["customName"];
        if (e->name) {
            ASSERT_TRUE(name.is_string()) << where << item.dump();
            // The reader gives the name as JSON text. Folding it to section-sign codes makes it
            // comparable with the stored 1.8 string in every version.
            EXPECT_EQ(json_to_legacy_text(name.get<std::string>()), *e->name) << where;
        } else {
            EXPECT_TRUE(name.is_null()) << where << ": " << name.dump();
        }
        std::vector<std::string> lore;
        // A null lore leaves the vector empty, which equals the empty lore of rows that have none.
        if (item["customLore"].is_array())
            for (const auto& line : item["customLore"])
                lore.push_back(json_to_legacy_text(line.get<std::string>()));
        EXPECT_EQ(lore, e->lore) << where;
        std::vector<std::pair<std::string, int>> got, want;
        if (item["enchants"].is_array())
            for (const auto& en : item["enchants"])
                got.emplace_back(en["name"].get<std::string>(), en["lvl"].get<int>());
        // The corpus uses 1.8 numbers and the reader gives names, so each number is translated
        // first. The result is dereferenced unchecked, so a row may only use numbers
        // enchantment_legacy_to_name() knows.
        for (auto [id, lvl] : e->enchants)
            want.emplace_back(std::string(*enchantment_legacy_to_name(id)), lvl);
        EXPECT_EQ(got, want) << where << ": " << item["enchants"].dump();
        if (e->damage) {
            EXPECT_EQ(item["damage"], *e->damage) << where;
        }
        // The client library's creative slot of that item reads back to the stored item.
        // (minecraft-protocol writes an inline banner layer with a wrong holder id.)
        if (protocol < v1_9 || (protocol >= v1_20_5 && e->label == "banner")) continue;
        // The skip above leaves out only this second half; the reader's view has been checked by
        // then for those items too.
        const Bytes packet = unhex(a["creative"].get<std::string>());
        PacketReader r(packet);
        // A creative packet holds its id, a 16-bit slot number and then the item. Both reads are
        // needed to put the reader at the item, and && keeps them in that order.
        ASSERT_TRUE(r.read_varint() && r.read_i16()) << where;
        auto back = decode_untrusted_slot(r, protocol);
        // back can be an error or a successful read of an empty slot. Either is a failure here,
        // and the message tells which it was.
        ASSERT_TRUE(back && *back) << where << ": " << (back ? "empty" : back.error().to_string());
        // Bytes left over would mean that the decoder stopped short of the item's end, even if the
        // fields it read look right.
        EXPECT_TRUE(r.empty()) << where << ": " << a["creative"].get<std::string>();
        // The stored id and damage must return from whatever form the version uses. Wool 35 with
        // data 14 is one flattened item without data from 1.13 on, and has to be split into 35 and
        // 14 again.
        EXPECT_EQ((*back)->item_id, e->item.item_id) << where;
        EXPECT_EQ((*back)->count, e->item.count) << where;
        EXPECT_EQ((*back)->damage, e->item.damage) << where;
        // Rows marked lossy are compared only up to the last version before components. The
        // unbreakable pickaxe has its NBT checked at 765 but not at 766, where id, count and
        // damage still are.
        if (protocol < v1_20_5 || !e->lossy_from_components) {
            EXPECT_EQ(stored_entries((*back)->nbt), stored_entries(e->item.nbt)) << where;
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing

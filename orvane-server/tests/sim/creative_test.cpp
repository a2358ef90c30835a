// The creative inventory: what the sanitiser keeps, strips and rewrites, and
// what the slot packet stores, answers and announces.
#include "orvane/nbt/io.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/server/play/windows.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using namespace play::handler;
using types::GameMode;
using types::ItemStack;
using Bytes = std::vector<std::uint8_t>;

// Builds lists at an exact number of entries and bytes per entry, so that a case can sit right on
// a limit or one past it.
nbt::NbtList strings(std::size_t n, std::size_t length) {
    nbt::NbtList out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(std::string(length, 'p'));
    return out;
}

// The name is any tag and not just a string, so that a wrongly typed name can be built too.
nbt::NbtCompound display(nbt::NbtTag name) {
    nbt::NbtCompound d;
    d.insert("Name", std::move(name));
    nbt::NbtCompound root;
    root.insert("display", std::move(d));
    return root;
}

Bytes encode(const nbt::NbtCompound& root, std::string_view name = "") {
    auto bytes = nbt::to_bytes(name, root);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : Bytes{};
}

ItemStack with(Bytes nbt, std::int8_t count = 1) {
    return ItemStack{1, count, 0, std::move(nbt)};
}

TEST(CreativeSanitiser, LimitsOfCountAndNbt) {
    nbt::NbtCompound lore16, lore17, lore_text, display_text, pages51, pages50, bad_page;
    {
        nbt::NbtCompound d;
        // The same compound is filled again for each case; inserting Lore replaces the earlier
        // value, so lore17 holds 17 lines and not 33.
        d.insert("Lore", strings(16, 128));
        lore16.insert("display", d);
        d.insert("Lore", strings(17, 4));
        lore17.insert("display", d);
        d.insert("Lore", "one line");
        lore_text.insert("display", d);
        display_text.insert("display", "Orvane");
    }
    {
        // Pages are summed over the whole tree: 30 at the root and 21 in a compound inside a list
        // inside a list make 51. With 20 in a directly nested compound the sum is 50, which still
        // passes. Neither list is over the limit by itself.
        nbt::NbtCompound inner;
        inner.insert("pages", strings(21, 10));
        nbt::NbtList nested;
        nested.emplace_back(inner);
        pages51.insert("pages", strings(30, 10));
        pages51.insert("items", nbt::NbtList{nbt::NbtTag(nested)});
        inner.insert("pages", strings(20, 10));
        pages50.insert("pages", strings(30, 10));
        pages50.insert("tag", inner);
        bad_page.insert("pages", nbt::NbtList{nbt::NbtTag(std::int32_t{7})});
    }
    nbt::NbtCompound long_pages;
    // Just two pages, far below the limit of 50, so it is their size of 2 * 4097 bytes that strips
    // them.
    long_pages.insert("pages", strings(2, 4097));
    struct Case {
        const char* what;
        Bytes nbt;
        bool kept;
    };
    // 64 letters and 32 section signs of two bytes each make 128 bytes, exactly the longest name
    // allowed.
    std::string sign_name(64, 'a');
    for (int i = 0; i < 32; ++i) sign_name += "\u00a7";
    Bytes trailing = encode(display(std::string("DizEraz")));
    trailing.push_back(0);
    Bytes truncated = encode(display(std::string("DizEraz")));
    // The last byte is the end tag of the root compound, so all the content is there but the root
    // is never closed.
    truncated.pop_back();
    std::vector<Case> cases;
    auto add = [&](const char* what, Bytes nbt, bool kept) {
        cases.push_back(Case{what, std::move(nbt), kept});
    };
    add("a 128-byte name passes", encode(display(std::string(128, 'n'))), true);
    add("a 129-byte name strips", encode(display(std::string(129, 'n'))), false);
    add("section signs count two bytes", encode(display(sign_name)), true);
    add("a line feed strips", encode(display(std::string("Orv\nane"))), false);
    add("a DEL byte strips", encode(display(std::string("Orv\x7F"))), false);
    add("a name that is no string strips", encode(display(std::int32_t{3})), false);
    add("16 lore lines pass", encode(lore16), true);
    add("17 lore lines strip", encode(lore17), false);
    add("lore as a string strips", encode(lore_text), false);
    add("display as a string strips", encode(display_text), false);
    add("51 pages over nested compounds strip", encode(pages51), false);
    add("50 pages pass", encode(pages50), true);
    add("a page that is no string strips", encode(bad_page), false);
    add("8194 bytes of pages strip", encode(long_pages), false);
    add("no bytes strip", Bytes{}, false);
    // One byte over the size limit of 16384.
    add("16385 bytes strip unparsed", Bytes(16385, 0), false);
    // The parse budget counts the decoded tree, so a document of the whole
    // 16384 bytes fails it; one well below passes.
    nbt::NbtCompound full, large;
    // The 15 bytes around the array are the root's type and name length (3), the entry's type and
    // name length (3), "blob" (4), the array length (4) and the end tag (1).
    full.insert("blob", nbt::NbtByteArray(16384 - 15, 1));
    large.insert("blob", nbt::NbtByteArray(12000, 1));
    // Guards the sum above: if the size were off, the next case could fail for its length and not
    // for the parse budget.
    ASSERT_EQ(encode(full).size(), 16384U);
    add("16384 bytes of one array fail the parse budget", encode(full), false);
    add("12015 bytes pass", encode(large), true);
    add("bytes after the root strip", trailing, false);
    add("a truncated root strips", truncated, false);
    for (const auto& c : cases) {
        const auto [out, changed] = sanitize_creative_item(with(c.nbt));
        // Bad NBT costs the item its bytes and never the item itself. The assertion is fatal
        // because the lines below read through the optional.
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(out->nbt.has_value(), c.kept) << c.what;
        EXPECT_EQ(changed, !c.kept) << c.what;
        if (c.kept && out->nbt) {
            // Kept NBT must come back byte for byte, not merely with the same meaning.
            EXPECT_EQ(*out->nbt, c.nbt) << c.what;
        }
        EXPECT_EQ(out->item_id, 1) << c.what;
        // Sanitising again changes nothing.
        const auto again = sanitize_creative_item(out);
        EXPECT_FALSE(again.second) << c.what;
        EXPECT_EQ(again.first, out) << c.what;
    }
}

TEST(CreativeSanitiser, CountsEmptiesAndRewrites) {
    auto [big, big_changed] = sanitize_creative_item(ItemStack{1, 100, 0, std::nullopt});
    EXPECT_EQ(big->count, 64);
    EXPECT_TRUE(big_changed);
    // An empty slot that stays empty is no change, while id 0 or a count of zero or less is turned
    // into an empty slot and reported as changed.
    EXPECT_EQ(sanitize_creative_item(std::nullopt), std::make_pair(OptionalItem{}, false));
    EXPECT_EQ(sanitize_creative_item(ItemStack{0, 5, 0, std::nullopt}),
              std::make_pair(OptionalItem{}, true));
    // The two bytes are no valid NBT, but the count of 0 decides first and the whole item goes.
    EXPECT_EQ(sanitize_creative_item(ItemStack{1, 0, 0, Bytes{1, 2}}),
              std::make_pair(OptionalItem{}, true));
    EXPECT_EQ(sanitize_creative_item(ItemStack{1, -3, 0, std::nullopt}).first, std::nullopt);
    // Id and damage are not limited.
    EXPECT_EQ(sanitize_creative_item(ItemStack{4095, 1, -7, std::nullopt}),
              std::make_pair(OptionalItem{ItemStack{4095, 1, -7, std::nullopt}}, false));
    // A named root is written again under the empty name.
    const auto root = display(std::string("Orvane"));
    auto [renamed, renamed_changed] = sanitize_creative_item(with(encode(root, "DizEraz"), 70));
    EXPECT_TRUE(renamed_changed);
    EXPECT_EQ(renamed->count, 64);
    // The count of 70 alone would set the changed flag, so this comparison is what proves that the
    // root was renamed.
    EXPECT_EQ(*renamed->nbt, encode(root));
}

TEST(CreativeSanitiser, WireCapMeasuresNewerEncodings) {
    EXPECT_FALSE(encoded_creative_slot_exceeds_cap(with(encode(display(std::string("a"))))));
    nbt::NbtCompound huge;
    huge.insert("blob", nbt::NbtByteArray(40000, 1));
    EXPECT_TRUE(encoded_creative_slot_exceeds_cap(with(encode(huge))));
    // 15 KB of colour codes: small for a 1.8 client, over the cap once the
    // name is JSON text for 1.13 and later clients.
    std::string colours;
    // Every turn adds two letters, each under its own colour code. Neighbouring codes always
    // differ, so the 5000 runs cannot be merged when the name is turned into JSON.
    for (int i = 0; i < 2500; ++i) colours += i % 2 ? "§aO§bD" : "§cR§dZ";
    const ItemStack named = with(encode(display(colours)));
    protocol::PacketWriter legacy;
    protocol::write_slot(legacy, named);
    // The legacy form fits under the cap, so the result below can come only from the encodings for
    // newer clients.
    EXPECT_LT(legacy.size(), kCreativeWireCapBytes);
    EXPECT_TRUE(encoded_creative_slot_exceeds_cap(named));
}

class CreativeTest : public PlayFixture {
protected:
    void set(Client& c, std::int16_t slot, OptionalItem item) {
        handle_creative_inventory_action(server, c.player, slot, std::move(item));
    }
    // Drains the whole queue and keeps the slot answers, so packets of other kinds are lost to
    // later checks.
    std::vector<cb::SetSlot> slots(Client& c) { return only<cb::SetSlot>(c.drain()); }
};

TEST_F(CreativeTest, SlotsAreStoredAnsweredAndAnnounced) {
    auto& p = join("Builder", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    auto& w = join("Onlooker", {1.5, 4, 0.5, 0, 0, true});
    p.drain();
    w.drain();
    // Stone is put back out of the helmet slot; a pumpkin stays.
    set(p, 5, ItemStack{1, 1, 0, std::nullopt});
    auto sent = slots(p);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].slot, 5);
    // The answer carries an empty slot, which makes the client take back the stone it already
    // shows there; nothing is stored.
    EXPECT_FALSE(sent[0].item);
    EXPECT_FALSE(p.state().inventory.slots[5]);
    set(p, 5, ItemStack{86, 1, 0, std::nullopt});
    // An item stored exactly as sent needs no answer, since the client already shows it.
    EXPECT_TRUE(slots(p).empty());
    EXPECT_EQ(p.state().inventory.slots[5]->item_id, 86);
    auto seen = only<cb::EntityEquipment>(w.drain());
    // Onlooker was not drained after the stone, so a single packet also proves that the refused
    // item was never announced.
    ASSERT_EQ(seen.size(), 1U);
    // Equipment packets number the helmet 4, while the inventory slot is 5.
    EXPECT_EQ(seen[0].slot, 4);
    // A count of 100 is stored as 64 and said so.
    set(p, 37, ItemStack{1, 100, 0, std::nullopt});
    // The count was changed on the way in, so the client has to be told what was really stored.
    sent = slots(p);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].item->count, 64);
    EXPECT_EQ(p.state().inventory.slots[37]->count, 64);
    // The crafting grid and slots past the hotbar are left alone.
    set(p, 2, ItemStack{1, 1, 0, std::nullopt});
    set(p, 45, ItemStack{1, 1, 0, std::nullopt});
    EXPECT_FALSE(p.state().inventory.slots[2]);
    // Ignored slots get no answer at all, not even a correction.
    EXPECT_TRUE(p.drain().empty());
    // While invisible, boots are not shown.
    p.player->invisible.store(true);
    w.drain();
    set(p, 8, ItemStack{313, 1, 0, std::nullopt});
    // Invisibility holds back the announcement, not the storing.
    EXPECT_EQ(p.state().inventory.slots[8]->item_id, 313);
    EXPECT_TRUE(only<cb::EntityEquipment>(w.drain()).empty());
}

TEST_F(CreativeTest, SurvivalPacketsAndCancelledThrowsDoNothing) {
    auto& s = join("Survivor", {0.5, 4, 0.5, 0, 0, true});
    s.drain();
    handle_creative_inventory_action(server, s.player, 36, ItemStack{276, 1, 0, std::nullopt});
    // Slot -1 means a throw out of the window; in survival it must not create an item any more
    // than slot 36 may fill one.
    handle_creative_inventory_action(server, s.player, -1, ItemStack{276, 1, 0, std::nullopt});
    EXPECT_FALSE(s.state().inventory.slots[36]);
    EXPECT_TRUE(s.drain().empty());
    EXPECT_EQ(server.game->entities.dropped_items.size(), 0U);

    auto& c = join("Creator", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    // The listener holds this by reference, so changing it further down switches the same listener
    // from cancelling to letting through.
    bool cancel = true;
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDropItemEvent& e) {
            EXPECT_EQ(e.slot, 0U);
            e.cancelled = cancel;
        });
    c.drain();
    handle_creative_inventory_action(server, c.player, -1, ItemStack{1, 100, 0, std::nullopt});
    EXPECT_EQ(server.game->entities.dropped_items.size(), 0U);
    cancel = false;
    handle_creative_inventory_action(server, c.player, -1, ItemStack{1, 100, 0, std::nullopt});
    ASSERT_EQ(server.game->entities.dropped_items.size(), 1U);
    // The sanitiser runs for throws too: 100 becomes 64 in the dropped item.
    for (const auto& [id, e] : server.game->entities.dropped_items.snapshot())
        EXPECT_EQ(e.item.count, 64);
    // The count was cut, but a throw fills no slot, so there is nothing to correct for the client.
    EXPECT_TRUE(only<cb::SetSlot>(c.drain()).empty());
}

}  // namespace
}  // namespace orvane::server::playtest

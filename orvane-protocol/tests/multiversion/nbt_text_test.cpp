// Text components as NBT for the newest clients, hover events, and the
// conversions between JSON values and NBT.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion {
namespace {

using testing::hex;
using testing::unhex;
using types::ChatColor;
using types::ChatComponent;
using types::ClickAction;
using types::ClickEvent;
using types::HoverAction;
using types::HoverEvent;
using Json = common::JsonValue;

// Any other kind of error gets a prefix, so it cannot pass for an expected NBT message and the
// failure output still shows what it was.
std::string nbt_text(const ProtocolError& e) {
    auto* nbt = e.get_if<ProtocolError::InvalidNbt>();
    return nbt != nullptr ? nbt->text : "(not an NBT error) " + e.to_string();
}

// The entries written for a protocol, after checking that the streamed body
// says the same.
NbtEntries entries_of(const ChatComponent& c, std::int32_t protocol) {
    auto entries = chat_component_to_nbt_entries_for_version(c, protocol);
    // The streaming function writes the body without the tag byte of the root, so the buffer
    // starts with that byte. All three ways of encoding must then agree byte for byte, and a
    // change to one of them has to be made in the others too.
    Bytes streamed{kTagCompound};
    stream_chat_component_nbt_body(streamed, c, protocol);
    EXPECT_EQ(hex(streamed), hex(encode_network_compound_for_protocol(entries, protocol)));
    EXPECT_EQ(hex(streamed), hex(encode_chat_component_nbt_for_version(c, protocol)));
    return entries;
}

// Gives the first entry of that name, or null. The pointer leads into the given entries, so they
// must outlive it; a temporary is enough only within the same expression.
const NbtValue* find(const NbtEntries& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.name == name) return &e.value;
    return nullptr;
}

// 765 is the first protocol here that takes NBT. 764 gets a length-prefixed JSON string, and 734
// gets the same framing around the legacy JSON.
TEST(TextComponents, FormsPerProtocol) {
    auto hi = ChatComponent::text("hi");
    Bytes nbt;
    write_text_component(nbt, hi, 765);
    // 0a opens the root, which has no name in the network form. 08 is a string entry, 0004 the
    // length of its name, 0002 the length of hi, and 00 ends the compound.
    EXPECT_EQ(hex(nbt),
              "0a08"
              "0004" +
                  hex(Bytes{'t', 'e', 'x', 't'}) +
                  "0002"
                  "6869"
                  "00");
    Bytes json;
    write_text_component(json, hi, 764);
    const std::string text = hi.to_json_string();
    // The length prefix is a VarInt. It takes a single byte as long as the text is shorter than
    // 128 bytes, which is why the text is taken from index 1.
    EXPECT_EQ(json[0], text.size());
    EXPECT_EQ(std::string(json.begin() + 1, json.end()), text);
    Bytes legacy;
    write_text_component(legacy, hi, 734);
    EXPECT_EQ(std::string(legacy.begin() + 1, legacy.end()), hi.to_json_string_legacy());
    // And back.
    for (auto [bytes, protocol] : {std::pair{nbt, 765}, std::pair{json, 764}}) {
        // The reader must end up empty as well: a decoder that left bytes over would shift all
        // fields that follow the component in a packet.
        PacketReader r(bytes);
        auto back = read_text_component(r, protocol);
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(back->text(), "hi");
        EXPECT_TRUE(r.empty());
    }
}

TEST(TextComponents, TextTranslateAndArguments) {
    // With nothing set, an empty text entry is still written, so the compound has some content.
    ChatComponent none;
    EXPECT_EQ(entries_of(none, 765), (NbtEntries{{"text", ""}}));
    // Text wins over a translation key, and the arguments go away together with the key they
    // belong to.
    ChatComponent both = ChatComponent::text("t");
    both.translate() = "k";
    both.with().push_back(ChatComponent::text("a"));
    EXPECT_EQ(entries_of(both, 765), (NbtEntries{{"text", "t"}}));
    ChatComponent tr;
    tr.translate() = "k";
    tr.with() = {ChatComponent::text("a"), ChatComponent::text("b")};
    auto e = entries_of(tr, 765);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], (NbtEntry{"translate", "k"}));
    // Plain text arguments go out as compounds with a text entry, not as bare strings, which keeps
    // the list uniform.
    EXPECT_EQ(e[1],
              (NbtEntry{"with", NbtList{NbtEntries{{"text", "a"}}, NbtEntries{{"text", "b"}}}}));
}

TEST(TextComponents, ColoursStylesAndInsertion) {
    auto c = ChatComponent::text("x").color(ChatColor::Red);
    // The hex colour takes precedence over the named one, so red does not appear in the output.
    c.hex_color() = "#12ab34";
    // An explicit false is written as byte 0, because it differs from an unset style: it switches
    // off what the parent passes on.
    c.italic() = false;
    c.bold() = true;
    c.insertion() = "ins";
    EXPECT_EQ(entries_of(c, 765), (NbtEntries{{"text", "x"},
                                              {"color", "#12ab34"},
                                              {"bold", std::int8_t{1}},
                                              {"italic", std::int8_t{0}},
                                              {"insertion", "ins"}}));
    auto named = ChatComponent::text("x").color(ChatColor::LightPurple);
    EXPECT_EQ(*find(entries_of(named, 765), "color"), NbtValue("light_purple"));
}

TEST(TextComponents, ClickEventsPerProtocol) {
    auto with_click = [](ClickAction action, std::string value) {
        return ChatComponent::text("c").click_event(ClickEvent{action, std::move(value)});
    };
    // Up to 769 the value is passed on as it is. From 770 a URL that is not http or https drops
    // the whole event, which leaves text as the only entry.
    auto ftp = with_click(ClickAction::open_url, "ftp://a/b");
    EXPECT_EQ(*find(entries_of(ftp, 769), "clickEvent"),
              NbtValue(NbtEntries{{"action", "open_url"}, {"value", "ftp://a/b"}}));
    EXPECT_EQ(find(entries_of(ftp, 770), "click_event"), nullptr);
    EXPECT_EQ(entries_of(ftp, 770).size(), 1u);
    auto url = with_click(ClickAction::open_url, "https://a.b/c");
    // 770 renames both the event and its field: value becomes url for links, command for commands
    // and page for book pages.
    EXPECT_EQ(*find(entries_of(url, 770), "click_event"),
              NbtValue(NbtEntries{{"action", "open_url"}, {"url", "https://a.b/c"}}));
    auto page = [&](std::string v) {
        // The entries need a name of their own here because find points into them. The value
        // itself is returned as a copy, so it outlives them.
        const auto entries = entries_of(with_click(ClickAction::change_page, v), 770);
        return find(entries, "click_event")->get_if<NbtEntries>()->at(1).value;
    };
    // The page becomes an int. Outer spaces and a plus sign are accepted; text that is no number,
    // does not fit 32 bits or lies below 1 falls back to page 1.
    EXPECT_EQ(page(" 7 "), NbtValue(std::int32_t{7}));
    EXPECT_EQ(page("+9"), NbtValue(std::int32_t{9}));
    for (auto v : {"0", "-3", "abc", "", "99999999999"})
        EXPECT_EQ(page(v), NbtValue(std::int32_t{1}));
    // The literal is split after the section sign because the a that follows would otherwise count
    // as part of the hex escape.
    const std::string cmd =
        "/say \xc2\xa7"
        "ahi\n";
    auto run = with_click(ClickAction::run_command, cmd);
    // For 770 the section sign and the newline are removed from the command, but the letter after
    // the sign stays, so the result is /say ahi. 769 gets the command unchanged, and copied text
    // keeps its newline even at 770.
    EXPECT_EQ(*find(entries_of(run, 770), "click_event"),
              NbtValue(NbtEntries{{"action", "run_command"}, {"command", "/say ahi"}}));
    EXPECT_EQ(*find(entries_of(run, 769), "clickEvent"),
              NbtValue(NbtEntries{{"action", "run_command"}, {"value", cmd}}));
    auto copy = with_click(ClickAction::copy_to_clipboard, "v\n");
    EXPECT_EQ(*find(entries_of(copy, 770), "click_event"),
              NbtValue(NbtEntries{{"action", "copy_to_clipboard"}, {"value", "v\n"}}));
}

TEST(TextComponents, UrlTest) {
    // 65535 is the highest port that fits 16 bits, so 65536 is refused.
    EXPECT_TRUE(is_valid_http_url("http://a:65535/b"));
    EXPECT_FALSE(is_valid_http_url("http://a:65536/b"));
    EXPECT_TRUE(is_valid_http_url("http://[::1]:80"));
    EXPECT_TRUE(is_valid_http_url("http://[::ffff:1.2.3.4]/"));
    EXPECT_FALSE(is_valid_http_url("http://[::g]/"));
    EXPECT_FALSE(is_valid_http_url("http://a b/"));
    // A percent sign must be followed by two hex digits: %2F passes and %zz does not.
    EXPECT_FALSE(is_valid_http_url("http://a/%zz"));
    EXPECT_TRUE(is_valid_http_url("http://a/%2F"));
    EXPECT_TRUE(is_valid_http_url("HTTPS://a"));
    EXPECT_FALSE(is_valid_http_url("http://"));
    EXPECT_FALSE(is_valid_http_url("https://"));
    // User information may stand before the host but cannot replace it. A port needs a host in
    // front of it too, whereas an empty port after a host is accepted.
    EXPECT_TRUE(is_valid_http_url("http://u@h"));
    EXPECT_FALSE(is_valid_http_url("http://u@"));
    EXPECT_FALSE(is_valid_http_url("http://a/[x]"));
    EXPECT_FALSE(is_valid_http_url("http://:80"));
    EXPECT_TRUE(is_valid_http_url("http://a:"));
    // These two bytes are U+00A0, the no-break space, which is refused just like the ordinary
    // space above.
    EXPECT_FALSE(is_valid_http_url("http://a/\xc2\xa0"));
    // Removes DEL, the control character U+0085 and the section sign as whole characters, so no
    // half of a two-byte sequence remains.
    EXPECT_EQ(sanitize_command_str("a\x7f"
                                   "b\xc2\x85"
                                   "c\xc2\xa7"
                                   "d"),
              "abcd");
}

// Without a budget from the caller a fresh one is used for this call. Pass one to see afterwards
// what the decoding has cost.
ProtocolResult<ChatComponent> decode(std::string_view h, NbtBudget* budget = nullptr) {
    auto bytes = unhex(h);
    PacketReader r(bytes);
    NbtBudget own;
    return decode_chat_component_nbt_with_budget(r, budget != nullptr ? *budget : own);
}

std::string s(std::string_view text) {
    // An NBT string has a two-byte big-endian length in front, so hi becomes 00026869. Longer text
    // than 65535 bytes would not fit that prefix.
    Bytes b{static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return hex(b);
}

TEST(TextDecoding, RootTagsAndLists) {
    NbtBudget budget;
    auto hi = decode("08" + s("hi"), &budget);
    ASSERT_TRUE(hi.has_value());
    EXPECT_EQ(hi->text(), "hi");
    // A bare string as the root costs one node and one chat component.
    EXPECT_EQ(budget.nodes_left, NbtBudget{}.nodes_left - 1);
    EXPECT_EQ(budget.chat_components_left, NbtBudget{}.chat_components_left - 1);
    auto ints = decode("0b00000000");
    ASSERT_FALSE(ints.has_value());
    EXPECT_EQ(nbt_text(ints.error()),
              "expected primitive (0x01..=0x06), TAG_String (0x08), TAG_List (0x09), or "
              "TAG_Compound (0x0A) for text component, got 0x0B");
    // [String "a", IntArray, String "b"]: the array gives no component.
    budget = {};
    // The first element becomes the component itself and the later ones its extra children. The
    // array is skipped here, so b is the only child.
    auto list = nbt_list_to_chat_component(NbtList{"a", std::vector<std::int32_t>{}, "b"}, budget);
    ASSERT_TRUE(list.has_value()) << list.error().to_string();
    EXPECT_EQ(list->text(), "a");
    ASSERT_EQ(list->extra().size(), 1u);
    EXPECT_EQ(list->extra()[0].text(), "b");
    // On the wire such a list is wrapped, and the wrapped array is a compound
    // without text: a child with nothing set.
    auto wrapped = decode(
        "09"
        "0a"
        "00000003"
        "08" +
        s("") + s("a") +
        "00"
        "0b" +
        s("") +
        "00000000"
        "00"
        "08" +
        s("") + s("b") + "00");
    ASSERT_TRUE(wrapped.has_value()) << wrapped.error().to_string();
    EXPECT_EQ(wrapped->text(), "a");
    // Two children this time, against one above, since the wrapper compound around the array
    // counts as a component of its own.
    ASSERT_EQ(wrapped->extra().size(), 2u);
    EXPECT_FALSE(wrapped->extra()[0].text().has_value());
    EXPECT_EQ(wrapped->extra()[1].text(), "b");
    auto empty = decode("090000000000");
    ASSERT_TRUE(empty.has_value());
    // An empty list gives an empty text that is set, unlike the wrapped array above, whose text is
    // not set at all.
    EXPECT_EQ(empty->text(), "");
    auto number = decode(
        "06"
        "4004000000000000");  // 2.5 as a double
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->text(), "2.5");
    // 1,025 strings.
    std::string many =
        "0908"
        "00000401";
    // The loop has to match the count in the list header: 0x401 is 1025. The strings are tiny, so
    // it is the limit on chat components that stops the decoding, not the one on nodes or bytes.
    for (int i = 0; i < 1025; ++i) many += s("x");
    auto too_many = decode(many);
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(nbt_text(too_many.error()), "NBT chat component budget exceeded");
}

TEST(TextDecoding, CompoundEntries) {
    NbtBudget budget;
    auto from = [&](NbtEntries e) {
        // Each call starts with a full budget, so the cost of earlier cases cannot make a later
        // one fail.
        budget = {};
        auto c = nbt_entries_to_chat_component(e, budget);
        EXPECT_TRUE(c.has_value());
        return c ? *c : ChatComponent{};
    };
    EXPECT_EQ(from({{"color", "#12AbCd"}}).hex_color(), "#12AbCd");
    // Five digits make no hex colour. An invalid colour is ignored and does not erase the one read
    // before it.
    auto five = from({{"color", "red"}, {"color", "#12345"}});
    EXPECT_EQ(five.color(), ChatColor(ChatColor::Red));
    EXPECT_EQ(from({{"color", "red"}, {"color", "nope"}}).color(), ChatColor(ChatColor::Red));
    // Entries apply in their order, and reset clears the named and the hex colour alike.
    auto reset = from({{"color", "#123456"}, {"color", "red"}, {"color", "reset"}});
    EXPECT_FALSE(reset.color().has_value());
    EXPECT_FALSE(reset.hex_color().has_value());
    // A style is read from a byte tag only, so an int leaves it unset. Any byte other than 0
    // counts as true.
    EXPECT_FALSE(from({{"bold", std::int32_t{1}}}).bold().has_value());
    EXPECT_EQ(from({{"bold", std::int8_t{2}}}).bold(), true);
    // The reader is not told the protocol, so it takes the old event name together with the new
    // field name url.
    auto click = from({{"clickEvent", NbtEntries{{"action", "open_url"}, {"url", "x"}}}});
    ASSERT_TRUE(click.click_event().has_value());
    EXPECT_EQ(click.click_event()->action, ClickAction::open_url);
    EXPECT_EQ(click.click_event()->value, "x");
    auto page =
        from({{"click_event", NbtEntries{{"action", "change_page"}, {"page", std::int32_t{4}}}}});
    // The page number comes back as text because a click event stores its value as a string,
    // whatever the tag was.
    EXPECT_EQ(page.click_event()->value, "4");
    // An unknown action loses the click event, but the rest of the component is still read.
    EXPECT_FALSE(from({{"click_event", NbtEntries{{"action", "teleport"}, {"value", "x"}}}})
                     .click_event()
                     .has_value());
    // An entry with an empty name counts as text. This is how an element of a wrapped mixed list
    // turns back into its string.
    EXPECT_EQ(from({{"", "a"}}).text(), "a");
    auto tr = from({{"translate", "k"}, {"with", NbtList{"a", std::vector<std::int32_t>{}}}});
    EXPECT_EQ(tr.translate(), "k");
    // The array has no component form, so it is left out of the arguments and does not fail the
    // decoding.
    EXPECT_EQ(tr.with().size(), 1u);
}

TEST(TextComponents, RoundTripAtEveryNbtProtocol) {
    auto c = ChatComponent::text("a").color(ChatColor::Gold);
    c.underlined() = true;
    c.extra().push_back(ChatComponent::text("b"));
    c.click_event() = ClickEvent{ClickAction::suggest_command, "/x"};
    c.hover_event() = HoverEvent{HoverAction::show_text, Json("tip")};
    // The range crosses 770, where the names of the click and hover fields change. One decoder has
    // to read both forms, as it gets no protocol number.
    for (std::int32_t protocol : {765, 766, 767, 768, 769, 770, 771, 772, 773, 774, 775}) {
        auto bytes = encode_chat_component_nbt_for_version(c, protocol);
        PacketReader r(bytes);
        auto back = decode_chat_component_nbt(r);
        ASSERT_TRUE(back.has_value()) << protocol;
        // The JSON text serves as the comparison, so it covers the fields that the JSON form
        // carries.
        EXPECT_EQ(back->to_json_string(), c.to_json_string()) << protocol;
    }
}

std::optional<NbtEntry> hover(HoverAction action, Json value, std::int32_t protocol) {
    // The result holds the name of the entry as well, since that name depends on the protocol. It
    // is empty when the event cannot be written.
    return encode_hover_event_nbt(HoverEvent{action, std::move(value)}, protocol);
}

TEST(HoverEvents, ShowText) {
    // A plain JSON string stays a bare string tag. 769 puts it under contents and 770 under value.
    EXPECT_EQ(hover(HoverAction::show_text, "hi", 769),
              (NbtEntry{"hoverEvent", NbtEntries{{"action", "show_text"}, {"contents", "hi"}}}));
    EXPECT_EQ(hover(HoverAction::show_text, "hi", 770),
              (NbtEntry{"hover_event", NbtEntries{{"action", "show_text"}, {"value", "hi"}}}));
    // A number is no text component, so 12 is turned into the string 12 first.
    EXPECT_EQ(hover(HoverAction::show_text, 12, 769)->value.get_if<NbtEntries>()->at(1).value,
              NbtValue("12"));
    auto obj = hover(HoverAction::show_text, Json{{"text", "t"}, {"bold", true}}, 765);
    EXPECT_EQ(obj->value.get_if<NbtEntries>()->at(1).value,
              NbtValue(NbtEntries{{"text", "t"}, {"bold", std::int8_t{1}}}));
    // This action has no form in the NBT protocols, so no entry is written at all.
    EXPECT_FALSE(hover(HoverAction::show_achievement, "a", 765).has_value());
}

TEST(HoverEvents, ShowItem) {
    auto count = [](Json c, std::int32_t protocol) -> std::optional<NbtValue> {
        auto h =
            hover(HoverAction::show_item, Json{{"id", "minecraft:stone"}, {"count", c}}, protocol);
        // Index 1 is the entry after the action, which is written first. The lambda returns a copy
        // because the contents die with the event.
        const auto& contents = *h->value.get_if<NbtEntries>()->at(1).value.get_if<NbtEntries>();
        return find(contents, "count") ? std::optional(*find(contents, "count")) : std::nullopt;
    };
    // From 766 the count is clamped to 1 to 99: 100 becomes 99 and 0 becomes 1. At 765 a 100 stays
    // as it is and a 0 is left out.
    EXPECT_EQ(count(100, 766), NbtValue(std::int32_t{99}));
    EXPECT_EQ(count(100, 765), NbtValue(std::int32_t{100}));
    EXPECT_EQ(count(0, 766), NbtValue(std::int32_t{1}));
    EXPECT_EQ(count(0, 765), std::nullopt);
    // A fractional count is left out rather than rounded.
    EXPECT_EQ(count(2.5, 766), std::nullopt);
    EXPECT_EQ(count(2.5, 765), std::nullopt);
    // The limit has to be applied to the unsigned value. Cast to a signed type first, this maximum
    // would be -1 and end up as 1 instead of 99.
    EXPECT_EQ(count(std::numeric_limits<std::uint64_t>::max(), 766), NbtValue(std::int32_t{99}));
    auto tagged =
        hover(HoverAction::show_item,
              Json{{"id", "minecraft:stone"}, {"tag", "{}"}, {"components", {{"a", 1}}}}, 766);
    const auto& fields = *tagged->value.get_if<NbtEntries>()->at(1).value.get_if<NbtEntries>();
    // Item data changes its form at 766: from then on components are written and tag is dropped,
    // and at 765 it is the other way round.
    EXPECT_EQ(find(fields, "tag"), nullptr);
    EXPECT_NE(find(fields, "components"), nullptr);
    auto old =
        hover(HoverAction::show_item,
              Json{{"id", "minecraft:stone"}, {"tag", "{}"}, {"components", {{"a", 1}}}}, 765);
    const auto& old_fields = *old->value.get_if<NbtEntries>()->at(1).value.get_if<NbtEntries>();
    EXPECT_NE(find(old_fields, "tag"), nullptr);
    EXPECT_EQ(find(old_fields, "components"), nullptr);
    auto flat =
        hover(HoverAction::show_item,
              Json{{"id", "minecraft:stone"}, {"count", 2}, {"components", {{"a", 1}}}}, 770);
    const auto& flat_fields = *flat->value.get_if<NbtEntries>();
    // At 770 the item fields stand directly next to the action, without a contents compound, which
    // makes four entries: action, id, count and components.
    ASSERT_EQ(flat_fields.size(), 4u);
    EXPECT_EQ(flat_fields[1].name, "id");
    EXPECT_EQ(flat_fields[2].name, "count");
    EXPECT_EQ(flat_fields[3].name, "components");
    // A bare string is taken as an item id only if it is a valid one. Stone has a capital letter,
    // and the second one has nothing after the colon.
    EXPECT_FALSE(hover(HoverAction::show_item, "Stone", 765).has_value());
    EXPECT_FALSE(hover(HoverAction::show_item, "minecraft:", 765).has_value());
    EXPECT_TRUE(hover(HoverAction::show_item, "minecraft:stone", 765).has_value());
}

TEST(HoverEvents, ShowEntity) {
    const std::string upper = "0123ABCD-0000-0000-0000-00000000000F";
    auto h = hover(HoverAction::show_entity, Json{{"type", "minecraft:pig"}, {"id", upper}}, 769);
    ASSERT_TRUE(h.has_value());
    const auto& contents = *h->value.get_if<NbtEntries>()->at(1).value.get_if<NbtEntries>();
    // The UUID is written in lower case, whatever the case of the input.
    EXPECT_EQ(*find(contents, "id"), NbtValue("0123abcd-0000-0000-0000-00000000000f"));
    auto ints =
        hover(HoverAction::show_entity, Json{{"type", "minecraft:pig"}, {"id", {1, 2, 3, 4}}}, 769);
    const auto& int_contents = *ints->value.get_if<NbtEntries>()->at(1).value.get_if<NbtEntries>();
    // A UUID may also be given as four ints and then stays an int array. With three ints it is
    // incomplete, and the whole event is refused.
    EXPECT_EQ(*find(int_contents, "id"), NbtValue(std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(
        hover(HoverAction::show_entity, Json{{"type", "minecraft:pig"}, {"id", {1, 2, 3}}}, 769)
            .has_value());
    auto modern =
        hover(HoverAction::show_entity, Json{{"id", "minecraft:pig"}, {"uuid", upper}}, 770);
    ASSERT_TRUE(modern.has_value());
    const auto& fields = *modern->value.get_if<NbtEntries>();
    // The meaning of id changes here: up to 769 it is the UUID next to type, and at 770 it is the
    // entity type, with the UUID under its own name.
    EXPECT_EQ(fields[1], (NbtEntry{"id", "minecraft:pig"}));
    EXPECT_EQ(fields[2].name, "uuid");
}

TEST(JsonNbt, Conversions) {
    // NBT has no null, so a null element is dropped and the list gets shorter. A null on its own
    // gives no value.
    EXPECT_EQ(json_value_to_nbt(Json::parse(R"([1, "a", null])")),
              NbtValue(NbtList{std::int32_t{1}, "a"}));
    // 3000000000 is above the int limit of 2147483647 and becomes a long. The unsigned maximum
    // does not fit a long either and becomes a double, which rounds it.
    EXPECT_EQ(json_value_to_nbt(Json(3000000000LL)), NbtValue(std::int64_t{3000000000LL}));
    EXPECT_EQ(json_value_to_nbt(Json(std::numeric_limits<std::uint64_t>::max())),
              NbtValue(static_cast<double>(std::numeric_limits<std::uint64_t>::max())));
    EXPECT_EQ(json_value_to_nbt(Json(true)), NbtValue(std::int8_t{1}));
    EXPECT_FALSE(json_value_to_nbt(Json()).has_value());
    // JSON has no NaN, so null stands in for it.
    EXPECT_TRUE(nbt_value_to_json(std::numeric_limits<float>::quiet_NaN()).is_null());
    // Elements of a byte array are read as unsigned, so ff is 255, while a single byte tag is
    // signed and stays -1.
    EXPECT_EQ(nbt_value_to_json(std::vector<std::uint8_t>{0xff}), Json::parse("[255]"));
    EXPECT_EQ(nbt_value_to_json(std::int8_t{-1}), Json(-1));
    // A JSON object holds a name once, and the last of the repeated entries wins.
    EXPECT_EQ(nbt_value_to_json(NbtEntries{{"a", std::int8_t{1}}, {"a", std::int8_t{2}}}),
              Json::parse(R"({"a": 2})"));
    EXPECT_TRUE(is_valid_resource_id("minecraft:a/b.c-d_e"));
    EXPECT_TRUE(is_valid_resource_id("stone"));
    EXPECT_FALSE(is_valid_resource_id(""));
    EXPECT_FALSE(is_valid_resource_id("a:b:c"));
    EXPECT_FALSE(is_valid_resource_id("Stone"));
    EXPECT_FALSE(is_valid_resource_id(":a"));
    // Outer spaces and braces are stripped and the letters lowered before the UUID is written.
    EXPECT_EQ(parse_uuid_nbt_from_json(Json(" {0123ABCD-0000-0000-0000-000000000000}")),
              NbtValue("0123abcd-0000-0000-0000-000000000000"));
    EXPECT_FALSE(parse_uuid_nbt_from_json(Json::parse("[1, 2, 3, 2.5]")).has_value());
}

TEST(HoverDecoding, ActionsAndContents) {
    NbtBudget budget;
    auto decoded = [&](NbtEntries hover_entries) {
        // A full budget for each case. The result is empty if the component was read but carries
        // no hover event; a failed read is reported by the expectation below.
        budget = {};
        auto c =
            nbt_entries_to_chat_component({{"text", "x"}, {"hoverEvent", hover_entries}}, budget);
        EXPECT_TRUE(c.has_value());
        return c && c->hover_event() ? std::optional(*c->hover_event()) : std::nullopt;
    };
    // The unknown first action is passed over and the repeated entry is used.
    auto second = decoded({{"action", "nope"}, {"action", "show_text"}, {"contents", "t"}});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->action, HoverAction::show_text);
    EXPECT_EQ(*second->value, Json("t"));
    // There is no contents compound here. The fields next to the action are gathered into the
    // value, and the action itself is not part of it.
    auto item =
        decoded({{"action", "show_item"}, {"id", "minecraft:stone"}, {"count", std::int32_t{3}}});
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item->value, Json::parse(R"({"id": "minecraft:stone", "count": 3})"));
    auto entity =
        decoded({{"action", "show_entity"},
                 {"contents", NbtEntries{{"type", "minecraft:pig"},
                                         {"id", std::vector<std::int32_t>{0, 0, 0, 1}}}}});
    ASSERT_TRUE(entity.has_value());
    // Each of the four ints gives eight hex digits, highest first, so 0, 0, 0, 1 ends in a single
    // 1. The dashes are added when the digits are joined.
    EXPECT_EQ((*entity->value)["id"], Json("00000000-0000-0000-0000-000000000001"));
    EXPECT_FALSE(decoded({{"action", "teleport"}}).has_value());
}

}  // namespace
}  // namespace orvane::protocol::multiversion

// Golden bytes (packet id VarInt and payload) of the clientbound cases,
// checked against minecraft-protocol when they were taken.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orvane::protocol::packets::testing {

// Holds the expected encoding of each labelled case as a hex string, packet id first, and
// golden_hex looks one up by label. Labels name cases, not packets, so several entries can start
// with the same id: chunk_data and chunk_data_with_block_entities both begin with 21, and the five
// title entries share 45 and differ in the action byte after it. The map is a function-local
// static, built on the first call and shared by later ones, so the returned reference stays valid
// while the tests run. The transparent comparator std::less<> lets a string_view be searched for
// without building a std::string.
inline const std::map<std::string, std::string, std::less<>>& clientbound_golden() {
    // Long values are split into adjacent literals, which the language joins with nothing between
    // them, so a break may fall anywhere. Digits are lowercase, because the tests compare them as
    // text. Numbers of fixed width are big-endian: time_update is 03, then 5 and -2 in eight bytes
    // each. VarInts put the low seven bits first: keep_alive is 00, then ac02, which is 44 + 2 *
    // 128 = 300. In destroy_entities, 13 is the id, 03 the count, and 01, ac02 and ffffffff0f are
    // 1, 300 and -1. If a label is repeated, the map keeps one entry and reports nothing.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"keep_alive", "00ac02"},
        {"join_game", "01000000070aff03140764656661756c7401"},
        {"chat", "021f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d01"},
        {"chat_action_bar", "02107b2274657874223a22c2a761676f227d02"},
        {"time_update", "030000000000000005fffffffffffffffe"},
        {"entity_equipment", "0403000401140100020a0000010001610500"},
        {"spawn_position", "05ffffffc100000001"},
        {"update_health", "06419c00001140200000"},
        {"respawn", "07ffffffff010104666c6174"},
        {"player_pos_look", "083ff80000000000004050400000000000c00a00000000000042b40000c234000018"},
        {"held_item_change", "0908"},
        {"animation", "0b0901"},
        {"spawn_player",
         "0c2a123456789abcdef0123456789abcdef00000002000000800ffffffc040f6000000026641a000000a"
         "7f7f"},
        {"collect_item", "0d0a0b"},
        {"spawn_object_with_velocity", "0e053c000000010000000200000003040500000001ffff0002012c"},
        {"spawn_object_without_data", "0e0502000000010000000200000003000000000000"},
        {"spawn_mob", "0f065a0000000a000000140000001e010203000400050006820350696703017f"},
        {"entity_velocity", "1207e0c000001f40"},
        {"destroy_entities", "130301ac02ffffffff0f"},
        {"entity_rel_move", "1508ff02fd01"},
        {"entity_look", "1608807f00"},
        {"entity_look_rel_move", "1708010203040501"},
        {"entity_teleport", "1808ffffff9c000007d000000064060700"},
        {"entity_head_look", "1908fb"},
        {"entity_status", "1a0001117002"},
        {"attach_entity", "1b00000001ffffffff00"},
        {"entity_metadata",
         "1c0c21012cc700000001fffffffe00000003e83f0000003fc00000c0000000aa00010300000052ffffff"
         "f97f"},
        {"entity_effect", "1d030102d80401"},
        {"remove_entity_effect", "1e030e"},
        {"set_experience", "1f3f0000001ef30a"},
        {"entity_properties",
         "2004000000021567656e657269632e6d6f76656d656e7453706565643fb999999999999a01123456789a"
         "bcdef0123456789abcdef03fd3333333333333021167656e657269632e6d61784865616c746840340000"
         "0000000000"},
        {"chunk_data", "21fffffffe0000000301000003010203"},
        {"multi_block_change", "2200000001ffffffff023f40be0400ff00"},
        {"block_change", "230000190017ffff9cffff03"},
        {"map_chunk_bulk",
         "26000100000001ffffffff00000202020202020202020202020202020202020202020202020202020202"
         "020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
         "020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
         "020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
         "020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
         "020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
         "0202020202020202020202020202020202"},
        {"explosion", "273f8000004000000040400000408000000000000101ff003f00000000000000bf000000"},
        {"sound_effect", "290c72616e646f6d2e636c69636b00000050fffffff0000000083f8000003f"},
        {"particle_plain",
         "2a00000005013f80000040000000404000003f0000003f0000003f0000003e8000000000000a"},
        {"particle_icon_crack",
         "2a000000240000000000000000000000000000000000000000000000000000000000000000010100"},
        {"particle_block_crack",
         "2a0000002500000000000000000000000000000000000000000000000000000000000000000101"},
        {"change_game_state", "2b033f800000"},
        {"open_window_horse",
         "2d020b456e74697479486f7273651f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f"
         "6c64227d1100000000"},
        {"open_window_chest",
         "2d030f6d696e6563726166743a63686573741f7b2274657874223a2268656c6c6f222c22636f6c6f7222"
         "3a22676f6c64227d1b"},
        {"close_window", "2ec8"},
        {"set_slot", "2fffffffffff"},
        {"window_items", "30000002000140000000ffff"},
        {"confirm_transaction", "3201000c01"},
        {"transaction_ping", "3200fffb00"},
        {"player_list_add",
         "380001123456789abcdef0123456789abcdef00553746576650208746578747572657304644756340104"
         "63326c6e01780179000123011f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64"
         "227d"},
        {"player_list_game_mode", "380101123456789abcdef0123456789abcdef003"},
        {"player_list_latency", "380201123456789abcdef0123456789abcdef0e807"},
        {"player_list_display_name", "380301123456789abcdef0123456789abcdef000"},
        {"player_list_remove",
         "380402123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"},
        {"abilities", "390d3d4ccccd3dcccccd"},
        {"tab_complete", "3a02052f68656c70062f68656c6c6f"},
        {"scoreboard_objective_create", "3b0773696465626172000744697a4572617a07696e7465676572"},
        {"scoreboard_objective_remove", "3b077369646562617201"},
        {"update_score_set", "3c085265643a20e29c9400077369646562617207"},
        {"update_score_remove", "3c046c696e65010773696465626172"},
        {"display_scoreboard", "3d010773696465626172"},
        {"teams_create",
         "3e03726564000352656403c2a763000106616c776179730c0205537465766504416c6578"},
        {"teams_remove", "3e0372656401"},
        {"teams_update", "3e0372656402035265640161016200056e65766572ff"},
        {"teams_add_players", "3e037265640300"},
        {"teams_remove_players", "3e037265640401055374657665"},
        {"plugin_message", "3f084d437c4272616e64056f7276616e"},
        {"disconnect", "401f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d"},
        {"server_difficulty", "4102"},
        {"title_set", "45001f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d"},
        {"title_subtitle", "45011f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d"},
        {"title_times", "45020000000a0000004600000014"},
        {"title_hide", "4503"},
        {"title_reset", "4504"},
        {"header_footer",
         "471f7b2274657874223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d0b7b2274657874223a"
         "22227d"},
        {"chunk_data_with_block_entities", "2100000004000000050100000109"},
        {"update_block_entity", "350000004008000003090a0000010001610500"},
        {"update_block_entity_empty", "3500000040080000030100"},
        {"block_action", "24000002810000000a010236"},
        {"update_sign",
         "3300000001180000000c7b2274657874223a2261227d0c7b2274657874223a2262227d1f7b2274657874"
         "223a2268656c6c6f222c22636f6c6f72223a22676f6c64227d0b7b2274657874223a22227d"},
    };
    // The packed position in spawn_position shows how to check an entry by hand: ffffffc100000001
    // has 26 bits of x, 12 of y and 26 of z, which gives -1, 64 and 1.
    return table;
}

// Returns a copy of the hex for a label, or an empty string when the table has no such label. A
// missing entry therefore raises no error here; it shows up later, when an encoding, which has at
// least its id byte, is compared with the empty text. Labels must match exactly, including case
// and underscores.
inline std::string golden_hex(std::string_view label) {
    // Searches with the string_view itself; with a plain std::less<std::string> this call would
    // not compile.
    auto it = clientbound_golden().find(label);
    // Both calls return the same static map, so the iterator and end() belong together and can be
    // compared. The empty std::string() makes the whole expression a new string, so a hit is
    // copied out of the table.
    return it == clientbound_golden().end() ? std::string() : it->second;
}

}  // namespace orvane::protocol::packets::testing

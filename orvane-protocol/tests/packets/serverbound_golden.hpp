// Golden bytes (packet id VarInt and payload) of the serverbound, handshake
// and login cases, as minecraft-protocol 1.8.9 serialises them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orvane::protocol::packets::testing {

// Maps a case label to the hex text of its packet, id first, for comparison with encoded or
// peer-written bytes. peer_cases looks up each of its labels here, so a new or renamed case needs
// a matching key. The texts are lower case, as to_hex writes them, and contain no spaces; long
// ones are split into adjacent literals that the compiler joins.
inline std::string serverbound_golden_hex(std::string_view label) {
    // Built once, on the first call, and shared by later ones. std::less<> lets find compare a
    // string_view with the keys directly; with the default comparison the label would first have
    // to be made into a std::string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"handshake", "002f10706c61792e6578616d706c652e6e657463dd02"},
        {"login_start", "00055374657665"},
        {"encryption_response", "0105010203040500"},
        {"login_disconnect", "000e7b2274657874223a22427965227d"},
        {"encryption_request", "0100043082012204deadbeef"},
        {"login_success",
         "022431323334353637382d396162632d646566302d313233342d35363738396162636465663005537465"
         "7665"},
        {"set_compression", "03ffffffff0f"},
        {"keep_alive", "00f9ffffff0f"},
        {"chat", "010f2f647a206a6f696e20e4bda0e5a5bd"},
        {"use_entity_attack", "022a01"},
        {"use_entity_interact", "022a00"},
        {"use_entity_interact_at", "0203023f0000003fc00000be800000"},
        {"on_ground", "0301"},
        {"position", "043ff80000000000004050000000000000c03420000000000000"},
        {"look", "0543348000c2b4000001"},
        {"position_look", "06bff0000000000000400000000000000040080000000000004080000040a0000001"},
        {"digging", "0702ffffffc3fc00000101"},
        {"block_placement", "080000028103fffff601002340000e0a0000010001610500080f00"},
        {"block_placement_empty_hand", "08ffffffffffffffffffffff000000"},
        {"held_item_change", "090008"},
        {"animation", "0a"},
        {"entity_action", "0b2a0300"},
        {"entity_action_jump", "0b2a055a"},
        {"steer_vehicle", "0c3f7ae148bf7ae14803"},
        {"close_window", "0dff"},
        {"click_window", "0e01002401004d04000105000000"},
        {"confirm_transaction", "0f00fffb01"},
        {"creative_inventory", "10ffff000105000000"},
        {"abilities", "13063d4ccccd3dcccccd"},
        {"tab_complete", "14062f67616d656d00"},
        {"tab_complete_block", "14042f747020010000014018000007"},
        {"settings", "15057a685f434e0c01017f"},
        {"client_status", "1600"},
        {"client_status_stats", "1601"},
        {"plugin_message", "17084d437c4272616e6407766e696c6c61"},
        {"spectate", "18123456789abcdef0123456789abcdef0"},
        {"resource_pack",
         "192830313233343536373839616263646566303132333435363738396162636465663031323334353637"
         "03"},
    };
    auto it = table.find(label);
    // An unknown label gives an empty text instead of an error. No entry in the table is empty,
    // since each begins with a packet id, so a caller can tell a missing label from a packet
    // without fields such as animation, which is "0a".
    return it == table.end() ? std::string() : it->second;
}

}  // namespace orvane::protocol::packets::testing

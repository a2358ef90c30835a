// The built-in NPC skins and the choice of an NPC's skin.
//
// The table below is replaceable data: each entry has the form the session
// service issues (a Base64 textures document and a Base64 512-byte signature),
// but these documents and signatures were made here and are not signed by the
// service, so clients that check signatures show the default skin for them.
// Replace the entries with service-issued ones; `skin_value` and
// `skin_signature` in the lobby file give NPCs real skins meanwhile.
#include "orvane/lobby/npc_skins.hpp"

#include <cstdint>

namespace orvane::lobby {

namespace {

constexpr std::array<BuiltinSkin, 4> table = {{
    {"blaze",
     "ewogICJ0aW1lc3RhbXAiIDogMTc2Njc5MzYwMDAwMCwKICAicHJvZmlsZUlkIiA6ICI5MDg0OTk0MzQy"
     "MTg2YzU0MmU3NWIyZmM1MjQxYzU0NyIsCiAgInByb2ZpbGVOYW1lIiA6ICJPcnZhbmVOcGNfYmxhemUi"
     "LAogICJzaWduYXR1cmVSZXF1aXJlZCIgOiB0cnVlLAogICJ0ZXh0dXJlcyIgOiB7CiAgICAiU0tJTiIg"
     "OiB7CiAgICAgICJ1cmwiIDogImh0dHA6Ly90ZXh0dXJlcy5taW5lY3JhZnQubmV0L3RleHR1cmUvYzU0"
     "MzUzMDBjZmQ5NGM3ODhmNmI3NTVkNDcyYmMzOWFhOTcyNWMwYTVhZDJlYWMyMzllODM1YmQ0YWY3ODY5"
     "OSIKICAgIH0KICB9CiAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgfQ==",
     "I9vcgaGZauQrTCpzOI1Hci6yfk6HlF/qPY96YG0z215yb8aFkd3d/xzW162UqoGkF/WNXsIUgC/OXTsK"
     "n0/V0dDtEljFJkAdWsHiIRCsafxWcOIyIQRQBm6Vk/p4sNY+bC7odFPWLDnfCicXRRc7RGAfv0aolF6H"
     "KbOXc7BRyAoeVdH8Xxexj6cwxsGU6tgJnPxUbiLulldd3fvWArcnw8iMhFkKUVfd8V+087qSdE5a03CD"
     "N6weI7trcvt2dyS2RVSWti85wBUqku8wLzo5vVwfOKJv4BzDi3r0OQO9KTu5VXUyNvsXfyna2nv7CO1+"
     "twpGHgLbF7gsaJoLV030W/LgN5yJKfik76dFQJxZ/elHtm6TPh4Cc45meiK37dRMC22H37IAKE3JxUF9"
     "HSDO00B4JSTUbjXlbgYUrwgDxKemh9omZfytfgWvbDPVHt6QV3NF6btNblwEZzMCTpyzsv3kKYlg9ZQx"
     "MKUANSqbazrK/59e2TlVskw9a5x3d8yD4puNcsug6VRCBryfI0js+d/FfowtxeISQxpazBFjknNP1yb7"
     "VZAd1IzxIaLQJfyYAoXuV+LWR3SYagEI0O9tVoAzeWcPQiUekwlFso2lxe/J5iCjrD8o3YO7wpVw1sqy"
     "vxX4vfVFL9m5vHAHgx808AlalqVAEqGyrU/s8NmTkIA="},
    {"phoenix",
     "ewogICJ0aW1lc3RhbXAiIDogMTc2Njc5MzYwMDAwMCwKICAicHJvZmlsZUlkIiA6ICJiM2Q5Nzc0NmRi"
     "YjQ1ZTkyZGMwODNkYjIwNWUxZmQxNCIsCiAgInByb2ZpbGVOYW1lIiA6ICJPcnZhbmVOcGNfcGhvZW5p"
     "eCIsCiAgInNpZ25hdHVyZVJlcXVpcmVkIiA6IHRydWUsCiAgInRleHR1cmVzIiA6IHsKICAgICJTS0lO"
     "IiA6IHsKICAgICAgInVybCIgOiAiaHR0cDovL3RleHR1cmVzLm1pbmVjcmFmdC5uZXQvdGV4dHVyZS9j"
     "N2JmZmJhMmQyODg2N2RiZmJkN2YxMWQ5ZmEzMzk4MWFhYTM5ZDBmN2JkZmI4N2U5Mzg5NzQxYjYzOTFm"
     "YzBiIgogICAgfQogIH0KICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgfQ==",
     "YH4xCWzfIQ3sfcOVjVrggKEsxfrjpd/R1vq80XB/5vG4iF50/caroWlFKZt7WBjGhR1vboDkU7i2TEOo"
     "LzmTXo6wpuBniNiQ6X0m/8TIudddhQEitJfasiWQybDV3FWMdmSuHHKXyVizG5PLSFddL5w5yYbh/w+h"
     "ahzRg8zwnQU6E17PK3kbadhH9XqxSBFtbJAsCuZeQgQFxBnzQsdaN2w52e68Ll+tSikCLJOR3dI1reSc"
     "hwQ/gWVbjpf0RWaYSuzypp+iZ1xPAcMuu9v2v6l4zh7krK3XBO6N1FAwOln/8ah0f3ajBbk8O9mKlFfG"
     "avVHqEgWOeRvTGij9k2KOCGmPlv3a/HxYssCJJbX4W8F3uJjghSrccVOeL+L0iuB2eV3TFySFDzeJPE6"
     "9PQNwQu+8K/4ih0Pt6yzcRveMSrHn3Vd7NVY7EoLdTG+6WwA6M7n+RUKiqXFoXC3goXDlAf/U7wJcTOs"
     "Hctcie7lPVJWbO3WClibpJEEgmH5gPmDjO8hQFrvUWgHQN10p/2UZuI++dlC4baRVNq7za8AGhA1yu9S"
     "DZYu/VJXlOpQqTCu9AKDR8zTlln/Z4eQP+fSGN715AwdXDYm7zQ6vcqrQL8s0NXDzvT9ysYk1lIVSvtC"
     "jnm2r5XEElO0SAdlnqwwyYs+m2r3RpxV0a9buFxNH1E="},
    {"nova",
     "ewogICJ0aW1lc3RhbXAiIDogMTc2Njc5MzYwMDAwMCwKICAicHJvZmlsZUlkIiA6ICIxYTljOTFmNmUw"
     "MzEwZDRmNTViN2VlN2YyMmMyYzlkZiIsCiAgInByb2ZpbGVOYW1lIiA6ICJPcnZhbmVOcGNfbm92YSIs"
     "CiAgInNpZ25hdHVyZVJlcXVpcmVkIiA6IHRydWUsCiAgInRleHR1cmVzIiA6IHsKICAgICJTS0lOIiA6"
     "IHsKICAgICAgInVybCIgOiAiaHR0cDovL3RleHR1cmVzLm1pbmVjcmFmdC5uZXQvdGV4dHVyZS9lMDQ4"
     "NzBkOGI3N2FlN2M5N2ViYTQ4M2M1YzRhMGZkY2RlMWE5NGRjMTNlNzZlNDA4ZmM0MDBjNzdiMjdhNjA0"
     "IgogICAgfQogIH0KICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgfQ==",
     "0VxkLZ9yzMbb53tyfKs3EvuUw4+3asFm91Zr1Mb6cmkhuwtumIn9nfw5YuowF69b2e7Zklg5SqDUO9Vq"
     "phUDlTYKYrBw8NDBTucxvSisAHZDXmG436Facm67LUc+fDqIi6YB7Cf27TUHJ3aW+c3vyjsgbF6P3bCu"
     "FLzg9jlkdIfWZqZAs/H6014foa7hqYoQZueo6uohaCR9cpCBkS1hCRvYhRljPY2Y3YW8+uB0NFP+5UjP"
     "6RbMItg5eSD5AO4uItakdVAyyhBVXY6581iMtYi6Aa05vWNivM76XTekxyp0Wqq0q+jkCr9/u7f2WfFx"
     "p9druDpFmXm7khYDC/mMBNWmdUYPUee6TDZhR1DAqx+dCrwvxN8e1UDTEr7mcAXUtTtytTW+ejIV6rof"
     "taJ03RM9GNOBdoOzqJqW0CNCAE7UhDg/G+s+1YW6zrRsGRv/sb1P/rDGrtiyvKdGtZh2P2TSei2z9lH2"
     "2Db6UsyU86xz6xF8f1OWeORm/UExmHuurvJEOPa85HCM6ht+EBbRIIhvqx5xjZYn2//rENTwfaawt6J+"
     "hBF3OHP4baCLBf/PZxthoGGVzqJk3mJON6bMGFAyUH4vQWbc9EszHt42Uj5HEEDqO77Nn1JSLsHE1dGi"
     "LzNEq0ifJjoT8uoyLjI7s8ZFrdcH4+eYPh6SBonFhtc="},
    {"rusher",
     "ewogICJ0aW1lc3RhbXAiIDogMTc2Njc5MzYwMDAwMCwKICAicHJvZmlsZUlkIiA6ICIyNjE5YmZlMjJi"
     "MzNiMDc2MGUxMTE2YjEwZjY1YmZmMSIsCiAgInByb2ZpbGVOYW1lIiA6ICJPcnZhbmVOcGNfcnVzaGVy"
     "IiwKICAic2lnbmF0dXJlUmVxdWlyZWQiIDogdHJ1ZSwKICAidGV4dHVyZXMiIDogewogICAgIlNLSU4i"
     "IDogewogICAgICAidXJsIiA6ICJodHRwOi8vdGV4dHVyZXMubWluZWNyYWZ0Lm5ldC90ZXh0dXJlLzZl"
     "NzMwNDE2Y2Y3YTIwODE5Y2Q3ZTYyMmRkOTBkYTJhOGU1NTkyMDkyNTM5Zjk0NjgxNGNlYzc3YmY1ZWEz"
     "NjQiCiAgICB9CiAgfQogICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg"
     "ICAgICAgICAgICAgICAgICAgfQ==",
     "d9BsyDFXxc+1dvp5Er82QdBQgPOxwTH9erCbEIw4xa1PxJjsWiCPdsy/Kj5jfelLrhe1MozdNVO9eiE0"
     "6Mf5GvAeQuatUCTItwNKWHrAnbzykoj324IUl6ZIYLrDfozondJQ5LyLj2Ld7duxbqTN5o9pJZZJ9onn"
     "mirRzTB0xgEVB1Xk1ReTwDP1pZhzN71KAbGnEA0msPUEBip2fL71qObFIQSfXSbGx6FF1G+6btwK6jqx"
     "CI4PY74v5r3ydImvLfriQ7L38QV8zZbAOjIAzht+jS896NSRC1xBdvhmABMJOFoazrJLSp/eIY3NfNQs"
     "4STqurCyMW6nvo19RSylF4SxpztDF2XxVhC2G0dOLDMa1E5gPLoqbwxkl9jMeucapq1Kj3uo4eNb6K93"
     "g45O3LC+aAFj+q2uJh64bUOML0E+cZV+2BfponTJpRsfe9PnJKNInjxBcv04hatBhP+iqAy8RfcQCqhL"
     "O++fgpECb1oTAFJYPkr+Bpl4D5aUvUxSLjz+/gA3ZS+J+cI3BDmx9nsxlPrTPxKu4SOv0dt2S0MOtyGP"
     "Cjqx2PAdocByvg/pzq8bQ8Kd1iFhMwNN/apo0uYlJGecKAuqlh7uOY9X3bEbohsa3eTeU1h+I7ApJdjo"
     "GYDTypOfL8h+I+AGLymHPous2hrjuhVET3SazA6siv4="},
}};

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; a broken sequence counts as one
// non-space byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        const auto cont = static_cast<unsigned char>(s[at + i]);
        if ((cont >> 6) != 0x2) return {0xFFFD, 1};
        c = (c << 6) | (cont & 0x3F);
    }
    return {c, n};
}

// Where the code point ending just before `end` starts.
std::size_t start_before(std::string_view s, std::size_t end) {
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) >> 6) == 0x2) --at;
    return at;
}

std::optional<std::pair<std::string, std::string>> entry_for(std::string_view key) {
    for (const auto& e : table)
        if (e.key == key) return std::pair{std::string(e.value), std::string(e.signature)};
    return std::nullopt;
}

bool has_non_space(const std::optional<std::string>& text) {
    return text && !trim_unicode(*text).empty();
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    while (!text.empty()) {
        const auto [c, n] = decode_at(text, 0);
        if (!is_unicode_space(c)) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t at = start_before(text, text.size());
        const auto [c, n] = decode_at(text, at);
        if (at + n != text.size() || !is_unicode_space(c)) break;
        text.remove_suffix(n);
    }
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

const std::array<BuiltinSkin, 4>& builtin_npc_skins() {
    return table;
}

std::optional<std::pair<std::string, std::string>> lookup_builtin_npc_skin(std::string_view key) {
    const std::string wanted = ascii_lower(trim_unicode(key));
    for (const auto& e : table)
        if (e.key == wanted) return std::pair{std::string(e.value), std::string(e.signature)};
    return std::nullopt;
}

ResolvedSkin resolve_lobby_npc_skin(std::string_view npc_id,
                                    const std::optional<std::string>& skin_name,
                                    const std::optional<std::string>& skin_value,
                                    const std::optional<std::string>& skin_signature) {
    if (has_non_space(skin_value))
        return {skin_value, has_non_space(skin_signature) ? skin_signature : std::nullopt};
    std::optional<std::pair<std::string, std::string>> found;
    if (skin_name) {
        const std::string name = ascii_lower(trim_unicode(*skin_name));
        if (name.empty() || name == "none") return {};
        found = lookup_builtin_npc_skin(name);
    } else if (npc_id == "dz_solo" || npc_id == "dz_quick_join") {
        found = entry_for(builtin_skin_keys[0]);
    } else if (npc_id == "dz_doubles" || npc_id == "dz_stats") {
        found = entry_for(builtin_skin_keys[1]);
    } else if (npc_id == "dz_quads" || npc_id == "dz_shop") {
        found = entry_for(builtin_skin_keys[2]);
    } else if (npc_id == "dz_rush") {
        found = entry_for(builtin_skin_keys[3]);
    }
    if (!found) return {};
    return {std::move(found->first), std::move(found->second)};
}

}  // namespace orvane::lobby

// Each built-in map against what its description states: block count,
// extents, distinct ids, generator points, the first team's record, the
// stated per-block counts and cells, and the symmetry of its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

using primitives::FacingPoint;
using types::BlockPos;

// An expected number of blocks at or below the arena's top. With meta -1 all metadata values of
// the id are added up; otherwise only the exact state counts, so {68, 3, 2} asks for two blocks of
// state 68 * 16 + 3 = 1091.
struct Count {
    std::uint16_t id;
    int meta;  // -1: any
    std::size_t count;
};
// One canvas position with its full expected state, id and metadata together. A state of 0 checks
// that the cell is empty, as with {0, 70, 0} in zevivade.
struct Cell {
    BlockPos pos;
    BlockState state;
};
// What the first team's record must hold. foot and head are the bed's cells, and front is compared
// with the team's approach_end.
struct TeamRecord {
    FacingPoint spawn, shop, upgrade;
    Point3 forge;
    BlockPos foot, head, front;
};
// How one team's base is carried onto another's: by 180 degrees, by 90 degrees, or by a plain
// shift along x with no rotation.
enum class Turn { Half, Quarter, Translation };

struct MapCase {
    std::string_view slug;
    std::size_t blocks;
    // Ordered x min, x max, y min, y max, z min, z max. The test takes the y pair from the built
    // world's own fields and measures the x and z pairs from its blocks.
    std::array<int, 6> extents;  // x, y, z ranges
    int ids;                     // -1 when the description gives none
    // Compared as vectors, so the order in which a map lists its generators is part of the
    // expectation.
    std::vector<Point3> diamonds, emeralds;
    TeamRecord red;
    std::vector<Count> counts;
    std::vector<Cell> cells;
    Turn turn;
};

const std::vector<MapCase>& cases() {
    // Rows are filled in MapCase field order. States are packed as id * 16 + metadata, so (159 <<
    // 4) | 9 is 2553. The NPC yaws can be checked by hand: five blocks beside and one behind the
    // spawn, a yaw of 68.2 aims one block in front of it, since atan(5/2) is 68.2 degrees. Where
    // the offset is four blocks, atan(4/2) gives 63.4.
    static const std::vector<MapCase> k = {
        {"oasis_duel",
         9645,
         {-55, 55, 52, 83, -52, 37},
         24,
         {{-41.5, 66, -3.5}, {42.5, 66, -3.5}},
         {{-8.5, 65, 6.5}, {9.5, 65, 6.5}},
         {{-23.5, 65, -44.5, 0},
          {-18.5, 65, -45.5, 68.2F},
          {-28.5, 65, -45.5, -68.2F},
          {-23.5, 65, -48.5},
          {-24, 65, -39},
          {-24, 65, -38},
          {-24, 64, -32}},
         {{26, -1, 4},
          {54, -1, 2},
          {130, -1, 2},
          {176, -1, 4},
          {140, -1, 4},
          {68, 3, 2},
          {9, -1, 20}},
         {{{4, 72, 2}, (159 << 4) | 9},
          {{-4, 72, 10}, (159 << 4) | 9},
          {{4, 64, 2}, (24 << 4) | 1},
          {{0, 64, 6}, 169 << 4},
          {{24, 66, -51}, (68 << 4) | 3}},
         Turn::Translation},
        {"twin_keeps",
         12852,
         {-59, 59, 51, 82, -58, 58},
         26,
         {{33.5, 66, -18.5}, {-32.5, 66, 19.5}},
         {{-7.5, 65, 0.5}, {8.5, 65, 0.5}},
         {{0.5, 65, -50.5, 0},
          {5.5, 65, -51.5, 68.2F},
          {-4.5, 65, -51.5, -68.2F},
          {0.5, 65, -54.5},
          {0, 65, -45},
          {0, 65, -44},
          {0, 64, -39}},
         {{26, -1, 4}, {54, -1, 2}, {130, -1, 2}, {176, -1, 4}, {68, -1, 2}, {101, -1, 24}},
         {{{4, 72, -58}, 176 << 4},
          {{0, 79, 0}, 85 << 4},
          {{-1, 74, 5}, (5 << 4) | 1},
          {{0, 79, -6}, (44 << 4) | 5},
          {{0, 79, 6}, (44 << 4) | 5}},
         Turn::Half},
        {"glacier_rift",
         12509,
         {-49, 49, 49, 86, -58, 58},
         -1,
         {{32.5, 66, -19.5}, {-31.5, 66, 20.5}},
         {{-7.5, 65, 0.5}, {8.5, 65, 0.5}},
         {{0.5, 65, -50.5, 0},
          {5.5, 65, -51.5, 68.2F},
          {-4.5, 65, -51.5, -68.2F},
          {0.5, 65, -54.5},
          {0, 65, -45},
          {0, 65, -44},
          {0, 64, -39}},
         {{26, -1, 4}, {54, -1, 2}, {130, -1, 2}, {176, -1, 4}, {68, -1, 2}, {17, 1, 84}},
         {{{0, 85, 0}, 169 << 4}},
         Turn::Half},
        {"crimson_sanctum",
         11933,
         {-59, 59, 50, 86, -59, 59},
         -1,
         {{35.5, 66, -18.5}, {-34.5, 66, 19.5}},
         {{-6.5, 65, 0.5}, {7.5, 65, 0.5}},
         {{0.5, 65, -51.5, 0},
          {5.5, 65, -52.5, 68.2F},
          {-4.5, 65, -52.5, -68.2F},
          {0.5, 65, -55.5},
          {0, 65, -46},
          {0, 65, -45},
          {0, 64, -40}},
         {{26, -1, 4}, {54, -1, 2}, {130, -1, 2}, {144, -1, 4}, {68, -1, 2}, {138, -1, 2}},
         {{{35, 75, -19}, 138 << 4}, {{-35, 75, 19}, 138 << 4}, {{6, 67, -54}, (144 << 4) | 1}},
         Turn::Half},
        {"zevivade",
         20813,
         {-78, 78, 50, 90, -78, 78},
         24,
         {{44.5, 66, -43.5}, {44.5, 66, 44.5}, {-43.5, 66, 44.5}, {-43.5, 66, -43.5}},
         {{11.5, 65, -10.5}, {11.5, 65, 11.5}, {-10.5, 65, 11.5}, {-10.5, 65, -10.5}},
         {{0.5, 65, -70.5, 0},
          {5.5, 65, -71.5, 68.2F},
          {-4.5, 65, -71.5, -68.2F},
          {0.5, 65, -74.5},
          {0, 65, -65},
          {0, 65, -64},
          {0, 64, -59}},
         {{26, -1, 8}, {54, -1, 4}, {130, -1, 4}, {176, -1, 8}, {68, -1, 4}, {138, -1, 23}},
         {{{3, 65, -74}, (54 << 4) | 3},
          {{-3, 65, -74}, (130 << 4) | 3},
          {{0, 66, -77}, (68 << 4) | 3},
          {{0, 65, 0}, 138 << 4},
          {{0, 66, 0}, (95 << 4) | 10},
          {{0, 70, 0}, 0},
          {{0, 84, 0}, 49 << 4},
          {{0, 89, 0}, 138 << 4},
          {{0, 90, 0}, 138 << 4},
          {{0, 72, -11}, (156 << 4) | 2},
          {{0, 72, -10}, 155 << 4}},
         Turn::Quarter},
        {"sky_citadel",
         23280,
         {-78, 78, 51, 88, -78, 78},
         21,
         {{44.5, 66, -43.5}, {44.5, 66, 44.5}, {-43.5, 66, 44.5}, {-43.5, 66, -43.5}},
         {{11.5, 65, -10.5}, {11.5, 65, 11.5}, {-10.5, 65, 11.5}, {-10.5, 65, -10.5}},
         {{0.5, 65, -70.5, 0},
          {5.5, 65, -71.5, 68.2F},
          {-4.5, 65, -71.5, -68.2F},
          {0.5, 65, -74.5},
          {0, 65, -65},
          {0, 65, -64},
          {0, 64, -59}},
         {{26, -1, 8}, {54, -1, 4}, {130, -1, 4}, {176, -1, 8}, {63, -1, 0}, {68, -1, 0}},
         {{{0, 88, 0}, (95 << 4) | 4},
          {{7, 65, -3}, 41 << 4},
          {{7, 74, -3}, 155 << 4},
          {{7, 75, -3}, 41 << 4},
          {{0, 85, 0}, 169 << 4},
          {{0, 80, 0}, 0},
          {{6, 71, -74}, 176 << 4}},
         Turn::Quarter},
        {"amber_bastion",
         24181,
         {-76, 76, 51, 88, -76, 76},
         25,
         {{43.5, 66, -42.5}, {43.5, 66, 43.5}, {-42.5, 66, 43.5}, {-42.5, 66, -42.5}},
         {{11.5, 65, -10.5}, {11.5, 65, 11.5}, {-10.5, 65, 11.5}, {-10.5, 65, -10.5}},
         {{0.5, 65, -68.5, 0},
          {5.5, 65, -69.5, 68.2F},
          {-4.5, 65, -69.5, -68.2F},
          {0.5, 65, -72.5},
          {0, 65, -63},
          {0, 65, -62},
          {0, 64, -56}},
         {{11, 0, 40},
          {26, -1, 8},
          {54, -1, 4},
          {130, -1, 4},
          {176, -1, 8},
          {68, -1, 4},
          {62, -1, 4},
          {145, -1, 12}},
         {{{4, 65, -75}, (62 << 4) | 3},
          {{-4, 65, -75}, 145 << 4},
          {{5, 63, 0}, 11 << 4},
          {{4, 63, 0}, 49 << 4},
          {{0, 64, 0}, 124 << 4},
          {{0, 86, 0}, 124 << 4},
          {{0, 88, 0}, 89 << 4}},
         Turn::Quarter},
        {"emerald_ruins",
         26547,
         {-78, 78, 50, 85, -78, 78},
         -1,
         {{44.5, 66, -43.5}, {44.5, 66, 44.5}, {-43.5, 66, 44.5}, {-43.5, 66, -43.5}},
         {{7.5, 65, -6.5}, {7.5, 65, 7.5}, {-6.5, 65, 7.5}, {-6.5, 65, -6.5}},
         {{0.5, 65, -70.5, 0},
          {5.5, 65, -71.5, 68.2F},
          {-4.5, 65, -71.5, -68.2F},
          {0.5, 65, -74.5},
          {0, 65, -65},
          {0, 65, -64},
          {0, 64, -59}},
         {{26, -1, 8}, {54, -1, 4}, {130, -1, 4}},
         {{{3, 65, -74}, (54 << 4) | 3}, {{-3, 65, -74}, (130 << 4) | 3}, {{0, 84, 0}, 133 << 4}},
         Turn::Quarter},
        {"crystal_caverns",
         24412,
         {-78, 78, 49, 88, -78, 78},
         -1,
         {{44.5, 66, -43.5}, {44.5, 66, 44.5}, {-43.5, 66, 44.5}, {-43.5, 66, -43.5}},
         {{11.5, 65, -10.5}, {11.5, 65, 11.5}, {-10.5, 65, 11.5}, {-10.5, 65, -10.5}},
         {{0.5, 65, -70.5, 0},
          {5.5, 65, -71.5, 68.2F},
          {-4.5, 65, -71.5, -68.2F},
          {0.5, 65, -74.5},
          {0, 65, -65},
          {0, 65, -64},
          {0, 64, -59}},
         {{176, -1, 8}, {68, -1, 4}},
         {{{6, 66, -64}, 176 << 4},
          {{64, 66, 6}, (176 << 4) | 4},
          {{0, 66, -77}, (68 << 4) | 3},
          {{77, 66, 0}, (68 << 4) | 4},
          {{0, 66, 77}, (68 << 4) | 2},
          {{-77, 66, 0}, (68 << 4) | 5}},
         Turn::Quarter},
        {"venetian_canals",
         22731,
         {-78, 78, 51, 89, -78, 78},
         -1,
         {{44.5, 66, -43.5}, {44.5, 66, 44.5}, {-43.5, 66, 44.5}, {-43.5, 66, -43.5}},
         {{10.5, 65, -9.5}, {10.5, 65, 10.5}, {-9.5, 65, 10.5}, {-9.5, 65, -9.5}},
         {{0.5, 65, -70.5, 0},
          {5.5, 65, -71.5, 68.2F},
          {-4.5, 65, -71.5, -68.2F},
          {0.5, 65, -74.5},
          {0, 65, -65},
          {0, 65, -64},
          {0, 64, -59}},
         {{9, -1, 188}, {140, -1, 44}, {68, -1, 4}},
         {{{0, 66, -77}, (68 << 4) | 3}, {{77, 66, 0}, (68 << 4) | 4}},
         Turn::Quarter},
        {"sunspire",
         23384,
         {-73, 73, 51, 86, -73, 73},
         26,
         {{0.5, 66, -47.5}, {48.5, 66, 0.5}, {0.5, 66, 48.5}, {-47.5, 66, 0.5}},
         {{10.5, 65, -9.5}, {10.5, 65, 10.5}, {-9.5, 65, 10.5}, {-9.5, 65, -9.5}},
         {{-29.5, 65, -66.5, 0},
          {-24.5, 65, -67.5, 68.2F},
          {-34.5, 65, -67.5, -68.2F},
          {-29.5, 65, -70.5},
          {-30, 65, -61},
          {-30, 65, -60},
          {-30, 64, -55}},
         {{26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {68, -1, 8},
          {140, -1, 16},
          {57, -1, 4},
          {133, -1, 4},
          {95, 1, 24},
          {95, 4, 26},
          {138, -1, 1},
          {9, -1, 8}},
         {{{0, 86, 0}, 138 << 4},
          {{0, 64, 0}, 89 << 4},
          {{2, 64, -2}, 89 << 4},
          {{3, 73, 0}, 89 << 4},
          {{0, 65, 3}, 0},
          {{1, 67, -4}, 0}},
         Turn::Quarter},
        {"frostfjord",
         27670,
         {-74, 74, 50, 86, -74, 74},
         27,
         {{0.5, 66, -46.5}, {47.5, 66, 0.5}, {0.5, 66, 47.5}, {-46.5, 66, 0.5}},
         {{10.5, 65, -9.5}, {10.5, 65, 10.5}, {-9.5, 65, 10.5}, {-9.5, 65, -9.5}},
         {{-28.5, 65, -66.5, 0},
          {-23.5, 65, -67.5, 68.2F},
          {-33.5, 65, -67.5, -68.2F},
          {-28.5, 65, -70.5},
          {-29, 65, -61},
          {-29, 65, -60},
          {-29, 64, -56}},
         {{176, 0, 4},
          {176, 4, 4},
          {176, 8, 4},
          {176, 12, 4},
          {26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {169, -1, 175},
          {101, -1, 20},
          {188, -1, 16},
          {139, -1, 8},
          {9, -1, 0},
          {68, -1, 0},
          {63, -1, 0}},
         {{{0, 86, 0}, (95 << 4) | 3},
          {{0, 64, 0}, 169 << 4},
          {{0, 68, 0}, 169 << 4},
          {{0, 84, 0}, 80 << 4},
          {{0, 72, 3}, 101 << 4}},
         Turn::Quarter},
        {"coral_atoll",
         26133,
         {-77, 77, 51, 83, -77, 77},
         26,
         {{41.5, 66, 17.5}, {-16.5, 66, 41.5}, {-40.5, 66, -16.5}, {17.5, 66, -40.5}},
         {{12.5, 65, 5.5}, {-4.5, 65, 12.5}, {-11.5, 65, -4.5}, {5.5, 65, -11.5}},
         {{0.5, 65, -70.5, 0},
          {4.5, 65, -71.5, 63.4F},
          {-3.5, 65, -71.5, -63.4F},
          {0.5, 65, -73.5},
          {0, 65, -64},
          {0, 65, -63},
          {0, 64, -60}},
         {{26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {68, -1, 8},
          {140, -1, 16},
          {176, -1, 16},
          {9, -1, 44},
          {57, -1, 4},
          {133, -1, 4},
          {41, -1, 16},
          {42, -1, 8}},
         {},
         Turn::Quarter},
        {"jade_pagoda",
         20327,
         {-79, 79, 50, 88, -79, 79},
         27,
         {{41.5, 66, 17.5}, {-16.5, 66, 41.5}, {-40.5, 66, -16.5}, {17.5, 66, -40.5}},
         {{12.5, 65, 5.5}, {-4.5, 65, 12.5}, {-11.5, 65, -4.5}, {5.5, 65, -11.5}},
         {{0.5, 65, -70.5, 0},
          {4.5, 65, -71.5, 63.4F},
          {-3.5, 65, -71.5, -63.4F},
          {0.5, 65, -73.5},
          {0, 65, -64},
          {0, 65, -63},
          {0, 64, -60}},
         {{26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {140, -1, 16},
          {57, -1, 4},
          {133, -1, 4},
          {42, -1, 8},
          {41, -1, 85},
          {63, -1, 0},
          {68, -1, 0},
          {176, -1, 0}},
         {{{0, 88, 0}, 41 << 4}, {{2, 72, -1}, 164 << 4}},
         Turn::Quarter},
        {"ember_caldera",
         28993,
         {-74, 74, 50, 86, -74, 74},
         24,
         {{0.5, 66, -47.5}, {48.5, 66, 0.5}, {0.5, 66, 48.5}, {-47.5, 66, 0.5}},
         {{7.5, 65, -6.5}, {7.5, 65, 7.5}, {-6.5, 65, 7.5}, {-6.5, 65, -6.5}},
         {{-28.5, 65, -66.5, 0},
          {-23.5, 65, -67.5, 68.2F},
          {-33.5, 65, -67.5, -68.2F},
          {-28.5, 65, -70.5},
          {-29, 65, -61},
          {-29, 65, -60},
          {-29, 64, -56}},
         {{11, -1, 145}, {26, -1, 16}, {54, -1, 8}, {130, -1, 8}, {144, -1, 16}, {114, -1, 40}},
         {},
         Turn::Quarter},
        {"sakura_shrine",
         25752,
         {-73, 73, 51, 85, -73, 73},
         31,
         {{0.5, 66, -48.5}, {49.5, 66, 0.5}, {0.5, 66, 49.5}, {-48.5, 66, 0.5}},
         {{10.5, 65, -9.5}, {10.5, 65, 10.5}, {-9.5, 65, 10.5}, {-9.5, 65, -9.5}},
         {{-29.5, 65, -66.5, 0},
          {-24.5, 65, -67.5, 68.2F},
          {-34.5, 65, -67.5, -68.2F},
          {-29.5, 65, -70.5},
          {-30, 65, -61},
          {-30, 65, -60},
          {-30, 64, -56}},
         {{9, -1, 16},
          {140, -1, 20},
          {63, -1, 8},
          {169, -1, 16},
          {156, -1, 40},
          {38, 7, 4},
          {171, 6, 4},
          {26, -1, 16},
          {54, -1, 8},
          {130, -1, 8}},
         {},
         Turn::Quarter},
        {"windmill_vale",
         26346,
         {-76, 76, 51, 86, -76, 76},
         -1,
         {{41.5, 66, 17.5}, {-16.5, 66, 41.5}, {-40.5, 66, -16.5}, {17.5, 66, -40.5}},
         {{12.5, 65, 5.5}, {-4.5, 65, 12.5}, {-11.5, 65, -4.5}, {5.5, 65, -11.5}},
         {{0.5, 65, -70.5, 0},
          {4.5, 65, -71.5, 63.4F},
          {-3.5, 65, -71.5, -63.4F},
          {0.5, 65, -73.5},
          {0, 65, -64},
          {0, 65, -63},
          {0, 64, -60}},
         {{26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {63, -1, 8},
          {140, -1, 8},
          {57, -1, 4},
          {133, -1, 4},
          {41, -1, 17},
          {42, -1, 8},
          {35, -1, 168},
          {89, -1, 111},
          {9, -1, 46}},
         {{{0, 86, 0}, 89 << 4},
          {{12, 71, 8}, 98 << 4},
          {{-3, 65, -13}, 38 << 4},
          {{39, 74, 19}, 35 << 4}},
         Turn::Quarter},
        {"clockwork_foundry",
         23550,
         {-70, 70, 52, 85, -70, 70},
         -1,
         {{0.5, 66, -45.5}, {46.5, 66, 0.5}, {0.5, 66, 46.5}, {-45.5, 66, 0.5}},
         {{10.5, 65, -9.5}, {10.5, 65, 10.5}, {-9.5, 65, 10.5}, {-9.5, 65, -9.5}},
         {{-27.5, 65, -62.5, 0},
          {-22.5, 65, -63.5, 68.2F},
          {-32.5, 65, -63.5, -68.2F},
          {-27.5, 65, -66.5},
          {-28, 65, -57},
          {-28, 65, -56},
          {-28, 64, -51}},
         {{26, -1, 16},
          {54, -1, 8},
          {130, -1, 8},
          {68, -1, 8},
          {62, -1, 8},
          {145, -1, 8},
          {139, -1, 8},
          {57, -1, 4},
          {133, -1, 4},
          {152, -1, 50},
          {191, -1, 64},
          {101, -1, 3784}},
         {{{0, 85, 0}, 101 << 4},
          {{0, 64, 0}, 124 << 4},
          {{4, 76, -7}, 42 << 4},
          {{3, 76, -7}, 41 << 4},
          {{0, 76, -7}, (5 << 4) | 5},
          {{0, 71, -14}, 124 << 4},
          {{0, 81, 0}, 0}},
         Turn::Quarter},
    };
    return k;
}

struct Built {
    BuiltArenaWorld world;
};
const BuiltArenaWorld& built(std::string_view slug) {
    // Keeps each built map for the rest of the process, so the two parameterized tests share one
    // build when they run together. References handed out stay valid because inserting into a
    // std::map moves no existing entry. std::less<> lets find take the string_view without making
    // a string.
    static std::map<std::string, BuiltArenaWorld, std::less<>> cache;
    auto it = cache.find(slug);
    // The slug must be one that builds, as the result is dereferenced at once.
    if (it == cache.end()) it = cache.emplace(std::string(slug), *build_raw_world_data(slug)).first;
    return it->second;
}

// (x, z) -> (-z, x) on block cells, k quarter turns.
BlockPos turn_cell(BlockPos p, int k) {
    // The braces read all of the old p before the assignment, so no temporary is needed. A cell at
    // x 3, z -5 goes to (5, 3) after one turn and to (-3, 5) after two.
    for (int i = 0; i < k; ++i) p = {-p.z, p.y, p.x};
    return p;
}
// Turns the block cell that holds the point and then puts the fraction back, because turning the
// raw coordinates would land in a neighbouring cell. The point (0.5, -50.5) lies in cell (0, -51),
// which turns to (51, 0) and gives (51.5, 0.5); a raw turn would give (50.5, 0.5).
Point3 turn_point(Point3 p, int k) {
    const BlockPos c =
        turn_cell({static_cast<int>(std::floor(p.x)), 0, static_cast<int>(std::floor(p.z))}, k);
    // The fractions stay on their own axes through the turn. That makes no difference while both
    // are equal, as with the .5 positions in the table.
    const double fx = p.x - std::floor(p.x), fz = p.z - std::floor(p.z);
    return {c.x + fx, p.y, c.z + fz};
}
// Each quarter turn adds 90 degrees, which agrees with turn_cell: yaw 0 looks along +z, and one
// turn takes +z to -x, which is yaw 90. The loop brings the sum back to 180 or less, so 68.2 after
// two turns is 248.2 and becomes -111.8.
float turn_yaw(float yaw, int k) {
    double y = yaw + 90.0 * k;
    while (y > 180) y -= 360;
    return static_cast<float>(y);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MapCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.slug;
}

class MapTable : public ::testing::TestWithParam<MapCase> {};

// Nearly all checks are EXPECTs, so a single run shows every figure that moved after a change to a
// map.
TEST_P(MapTable, MatchesItsDescription) {
    const MapCase& c = GetParam();
    const BuiltArenaWorld& w = built(c.slug);
    EXPECT_EQ(arena_block_count(w), c.blocks);
    // Starting inverted lets the first block set both ends. A canvas with no counted block would
    // keep these values and fail the extents check.
    int x0 = 1 << 30, x1 = -(1 << 30), z0 = 1 << 30, z1 = -(1 << 30);
    std::set<std::uint16_t> ids;
    std::map<std::uint16_t, std::size_t> by_id;
    std::map<BlockState, std::size_t> by_state;
    for (const auto& [p, s] : w.canvas.blocks()) {
        // Blocks above the arena's top are left out of the ranges, ids and counts. The single
        // cells checked further down are read straight from the canvas and have no such limit.
        if (p.y > w.max_arena_y) continue;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z),
        z1 = std::max(z1, p.z);
        // The shift leaves the id without its metadata: 1091 >> 4 is 68. by_state keeps the full
        // number for the counts that name a metadata value.
        ids.insert(static_cast<std::uint16_t>(s >> 4));
        ++by_id[static_cast<std::uint16_t>(s >> 4)];
        ++by_state[s];
    }
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ((std::array<int, 6>{x0, x1, w.min_island_y, w.max_arena_y, z0, z1}), c.extents);
    if (c.ids >= 0) {
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(c.ids));
    }
    EXPECT_EQ(w.diamond_generators, c.diamonds);
    EXPECT_EQ(w.emerald_generators, c.emeralds);
    for (const Count& k : c.counts) {
        // operator[] gives 0 for an id or state that never occurred, so a row such as {63, -1, 0}
        // can require that a block is absent.
        const std::size_t got =
            k.meta < 0 ? by_id[k.id] : by_state[static_cast<BlockState>((k.id << 4) | k.meta)];
        EXPECT_EQ(got, k.count) << "id " << k.id << " meta " << k.meta;
    }
    for (const Cell& cell : c.cells)
        EXPECT_EQ(w.canvas.get_pos(cell.pos), cell.state) << cell.pos.to_debug_string();
    // An ASSERT, because front on an empty vector is undefined.
    ASSERT_FALSE(w.teams.empty());
    const BuiltTeam& red = w.teams.front();
    EXPECT_EQ(red.color, "red");
    EXPECT_EQ(red.spawn, c.red.spawn);
    EXPECT_EQ(red.shop_npc, c.red.shop);
    EXPECT_EQ(red.upgrade_npc, c.red.upgrade);
    EXPECT_EQ(red.forge, c.red.forge);
    EXPECT_EQ(red.bed_foot, c.red.foot);
    EXPECT_EQ(red.bed_head, c.red.head);
    EXPECT_EQ(red.approach_end, c.red.front);
    // The team holds its origin both directly and inside its frame, and the two copies have to
    // agree.
    EXPECT_EQ(red.origin_x, red.frame.origin_x);
    EXPECT_EQ(red.origin_z, red.frame.origin_z);
    // Colours follow the team's index, so a two-team map uses red and blue. The list has eight
    // entries, which is the most teams this loop can check.
    static constexpr std::string_view kColors[] = {"red",  "blue",  "green", "yellow",
                                                   "aqua", "white", "pink",  "gray"};
    for (std::size_t i = 0; i < w.teams.size(); ++i) EXPECT_EQ(w.teams[i].color, kColors[i]);
}

// Team records, pads and bases repeat under the turn the layout names.
TEST_P(MapTable, RepeatsUnderItsTurn) {
    const MapCase& c = GetParam();
    const BuiltArenaWorld& w = built(c.slug);
    const std::size_t n = w.teams.size();
    // The turn that takes team i to its partner, in quarters. Translation also gets 1 here, but
    // leaves the loop before the value is used.
    const int quarters = c.turn == Turn::Half ? 2 : 1;
    // The distance in the team list between a base and its image. Eight teams stand two to a
    // quarter, so the step is 8 / 4 = 2 and team 7 maps to (7 + 2) % 8 = 1; with four teams the
    // step is 1.
    const std::size_t step = c.turn == Turn::Half ? 1 : n / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const BuiltTeam& a = w.teams[i];
        const BuiltTeam& b = w.teams[(i + step) % n];
        // The second base is the first one moved 48 blocks along x, so in oasis_duel a bed foot at
        // x -24 repeats at 24 and the spawn at -23.5 repeats at 24.5. One comparison covers the
        // pair, hence the break.
        if (c.turn == Turn::Translation) {
            EXPECT_EQ(w.teams[1].bed_foot, w.teams[0].bed_foot.offset(48, 0, 0));
            EXPECT_EQ(w.teams[1].spawn.x, w.teams[0].spawn.x + 48);
            break;
        }
        // Positions are compared exactly, since whole numbers and halves survive the turn without
        // rounding. The yaw gets a tolerance because 68.2 has no exact binary form and passes
        // through double and back to float.
        auto same = [&](const FacingPoint& p, const FacingPoint& q) {
            const Point3 t = turn_point({p.x, p.y, p.z}, quarters);
            EXPECT_EQ(t, (Point3{q.x, q.y, q.z})) << c.slug << " team " << i;
            EXPECT_NEAR(turn_yaw(p.yaw, quarters), q.yaw, 1e-3) << c.slug << " team " << i;
        };
        same(a.spawn, b.spawn);
        same(a.shop_npc, b.shop_npc);
        same(a.upgrade_npc, b.upgrade_npc);
        EXPECT_EQ(turn_point(a.forge, quarters), b.forge);
        EXPECT_EQ(turn_cell(a.bed_foot, quarters), b.bed_foot);
        EXPECT_EQ(turn_cell(a.bed_head, quarters), b.bed_head);
    }
    // The turn carries each diamond generator onto the place of another one, so the lists would
    // match only in a different order. Sets drop the order and ask that the whole group map onto
    // itself. A shifted layout has no such turn and is left out.
    if (c.turn != Turn::Translation) {
        std::set<std::tuple<double, double, double>> d, t;
        for (const auto& p : w.diamond_generators) d.emplace(p.x, p.y, p.z);
        for (const auto& p : w.diamond_generators) {
            const Point3 q = turn_point(p, quarters);
            t.emplace(q.x, q.y, q.z);
        }
        EXPECT_EQ(d, t);
    }
    // Every base holds the same blocks in its own frame from its top up, apart
    // from metadata (team colours, facings) and the hashed cells of trees.
    std::set<std::uint16_t> hashed{18, 106, 161};
    // These ids are passed over for this map alone; on the other maps a difference in them still
    // counts.
    if (c.slug == "sakura_shrine") hashed.insert({95, 35, 159});
    // Round base islands pattern their tops in world axes.
    const int first_v = c.slug == "jade_pagoda" ? 1 : 0;
    // Each base is compared with the first one only, which is enough: bases that all match the
    // first also match one another.
    const auto& f0 = w.teams[0].frame;
    for (std::size_t i = 1; i < n; ++i) {
        const auto& fi = w.teams[i].frame;
        std::size_t differ = 0;
        // The same u, v and ww in two frames mean the same spot seen from each team, so no turning
        // is needed and shifted layouts are covered too. From v = 0 the box holds 21 * 21 * 21 =
        // 9261 cells per base.
        for (int u = -10; u <= 10; ++u)
            for (int v = first_v; v <= 20; ++v)
                for (int ww = -10; ww <= 10; ++ww) {
                    const std::uint16_t a =
                        static_cast<std::uint16_t>(f0.get(w.canvas, u, v, ww) >> 4);
                    const std::uint16_t b =
                        static_cast<std::uint16_t>(fi.get(w.canvas, u, v, ww) >> 4);
                    // Skipped when either side holds such an id, because a hashed cell may be
                    // filled in one base and empty in the other.
                    if (hashed.contains(a) || hashed.contains(b)) continue;
                    differ += a != b ? 1 : 0;
                }
        // Differences are summed and checked once per base, so a changed base gives one failure
        // with a count and not thousands of messages.
        EXPECT_EQ(differ, 0u) << c.slug << " base " << i;
    }
}

// The slug names each case, which lets a filter pick a single map. It is copied into a std::string
// because GoogleTest expects that type from a name function, while the table holds string views.
INSTANTIATE_TEST_SUITE_P(BuiltIn, MapTable, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return std::string(param_info.param.slug); });

}  // namespace
}  // namespace orvane::world::original_maps

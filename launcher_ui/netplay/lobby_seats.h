// The lobby room's seat tables: one row a seat, with drag handles to move players between
// seats and between the player and spectator tables, statuses, latency and kick.
#pragma once

#include <cstdint>

#include "launcher/net/lobby_snapshot.h"

struct LauncherModel;
struct LauncherTheme;

// One table's seats, built by the room from the snapshot.
struct LobbySeatTable {
    const LobbyMember* members;
    const uint8_t* occupied;
    int count;
    int base; // global seat number of row 0
    uint8_t spectator;
    const char* prefix; // "P" or "S"
};

struct LobbySeatContext {
    LauncherModel* m;
    const LauncherTheme* theme;
    const OstrelLauncherCNetplay* table;
    const LobbySnapshot* snap;
    const LobbySeatTable* tables;
    int table_count;
    float line_height;
};

// Draws rows first..end-1 of tables[index]; false when the table was not drawn.
bool draw_lobby_seats(const LobbySeatContext* ctx, const char* id, const char* title, int index, int first, int end);
// A payload of the dragged row's global seat number dropped on a row of tables[index]:
// moves, swaps or refuses, with the outcome in the status line.
void lobby_seat_drop(const LobbySeatContext* ctx, int dragged_seat, int index, int row);
// Whether the local player may drag the row.
bool lobby_seat_draggable(const LobbySeatContext* ctx, int index, int row);
// The slot-1 memory-card test: a card is in slot 1 and is not known to be unreadable.
bool lobby_slot1_card_usable(const LauncherModel* m);

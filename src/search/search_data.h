// The searcher: everything one search owns and passes explicitly to each node. Its limits (what
// the search may do), its progress (the clock as last read), its result and principal variation,
// its statistics, the position searched, the move stack, the tables of picker states and killers
// by ply, counter moves, history and the node counts; and its life cycle, from creation through
// entering and leaving each node. Only the transposition table, the evaluation caches and the
// stop flag are shared between searchers.
#pragma once

#include <cstdint>

#include "board/heap.h"
#include "board/types.h"

struct Position;
struct SearchStatus; // the state of a node's move picker (search/next.h)
struct KillerEntry;  // the killer moves of a ply (search/next.h)

constexpr int MaxPly = 64; // entries of the status and killer tables (plies 0..63)
// A node this deep scores as a draw: its children would run past the tables.
constexpr int PlyLimit = MaxPly - 1;

// The kinds of search (SearchLimits::mode).
enum : int { Searching = 1, Pondering = 2, Puzzling = 3, Analyzing = 4, Interrupted = 5 };

constexpr int MaxSearchMoves = 256;
constexpr int BestLineSize = 2048;
constexpr int MaxPVMoves = 128;

// What one search may do. Times are centisecond stamps of the program's clock.
struct SearchLimits {
    // Searching for a move obeys the clock and the node limit; pondering, puzzling over the
    // opponent's move and analysing end only by input (or at their depth). Input switches a
    // pondering search to Searching on a ponder hit and any search to Interrupted when it drops
    // the result.
    int mode = Searching;
    int max_iterations = PlyLimit; // iterations run while their depth is below this
    int depth_limit = 0;           // a search for a move or pondering stops after this iteration
    uint32_t node_limit = 0;       // a search for a move stops after this many nodes (0: none)
    // Search a single legal move like any other (a depth, time or node count was asked for).
    bool single_move = false;
    bool fixed_time = false;    // a fixed time per move, used to its end
    int search_moves_count = 0; // when > 0 the root searches only these moves
    int multipv = 1;            // principal variations searched and shown, best first
    move_t search_moves[MaxSearchMoves];
    unsigned int start = 0;       // when the search began
    unsigned int clock_start = 0; // where the soft limit counts from: the start, or a ponder hit
    unsigned int soft = 0;        // no new iteration after this
    unsigned int soft2 = 0;       // with a fixed time per move, the stop for a settled search
    unsigned int hard = 0;        // the search stops at once after this
};

// The running state of the clock checks.
struct SearchProgress {
    unsigned int now = 0;      // the clock as last read
    int nodes_per_check = 0;   // nodes between clock checks: about a tenth of a second
    bool posting = false;      // thinking lines go out (after the first second, or analysing)
    bool done_at_root = false; // the result stands: a ponder hit ends the search at once
};

// The search's answer and its principal variation.
struct RootResult {
    move_t best_move = 0;
    move_t ponder_move = 0;       // the predicted reply (0: none)
    int score = 0;                // the best move's, side to move's view
    int depth = 0;                // the iteration the principal variation comes from
    char line[BestLineSize] = {}; // the principal variation in numbered SAN
    move_t pv[MaxPVMoves] = {};   // and as moves from the searched position
    int pv_length = 0;
};

// What the search did, for the statistics after it.
struct SearchStats {
    uint32_t hash_probes = 0, hash_hits = 0; // transposition table, full-width nodes
    uint32_t check_ext = 0, double_check_ext = 0, discovered_check_ext = 0, single_reply_ext = 0;
    uint32_t recapture_ext = 0, passed_pawn_ext = 0, zugzwang_ext = 0;
    unsigned int fail_high_time =
        0; // seconds into the search of the last new best move at the root
};

struct SearchData {
    Position *position;
    SearchStatus *current;
    SearchStatus *status_table;
    KillerEntry *killer;
    KillerEntry *killer_table;
    heap_t heap;
    int *data_heap; // ordering scores, parallel to heap->data
    unsigned int data_heap_size;
    unsigned int counter_tab[2][4096];
    int history_tab[2][4096]; // quiet move ordering, kept within +-16384
    // Counts the changes of history_tab: a picker whose quiet moves were scored at another count
    // reads their scores again. Whatever writes history_tab during a search increments it.
    uint32_t history_version;
    int pv_save[MaxPly];
    uint16_t ply;
    bool master;      // reads the clock and the input (the main thread's searcher)
    bool helper;      // a helper thread's: no output, no input, stops when the main searcher stops
    int thread_index; // 0 for the main thread, 1.. for the helpers
    uint32_t nodes_cnt;
    uint32_t qnodes_cnt;
    uint32_t check_nodes_cnt;
    // The move the next node entered at ply excluded_ply leaves out (the singular-extension test
    // of a hash move searches its own node once more without it).
    move_t excluded;
    uint16_t excluded_ply;
    uint16_t depth;
    uint16_t nrootmoves;
    uint16_t movenum;
    uint16_t seldepth; // deepest ply the search reached
    SearchStats stats;
    SearchProgress progress;
    SearchLimits limits; // after the fields the nodes use, with the result's long arrays
    RootResult root;
};

// A cleared searcher of p under default limits; ends the program when memory runs out.
SearchData *CreateSearchData(Position *p);
void FreeSearchData(SearchData *sd);

// One ply deeper: the next picker state (at its first phase), killers and move-stack section.
void EnterNode(SearchData *sd);
void LeaveNode(SearchData *sd);

// Training positions for the evaluation network from self-play: "velk --datagen FILE ...". Games
// start from a few random legal moves and go on with every move searched at a fixed depth or node
// count; each kept position becomes one line "FEN;score;result" appended to FILE, the score in
// centipawns and the result (1, 0.5 or 0) both from the side to move's view.
#pragma once

#include <cstdint>
#include <string>

struct Position;

struct DatagenSettings {
    std::string file;
    long games = 100;
    int depth = 7;        // fixed depth of every search, unless nodes is set
    uint32_t nodes = 0;   // else the depth grows until one search takes at least this many nodes
    uint64_t seed = 0;    // 0: drawn from the clock and the process id
    int random_plies = 8; // random opening moves (one more in half the games: both colours start)
};

// Reads the words after "--datagen" (argv[at]): the file, then key=value words in any order
// (games, depth, nodes, seed, random). False, after one message naming the bad word, otherwise.
bool ReadDatagenArguments(int argc, char **argv, int at, DatagenSettings *settings);

// The FEN of a position, with the half-move clock and the move number.
std::string PositionFEN(const Position *p);

// Plays the games and appends their positions, whole games at a time, so that a run killed at any
// point leaves only complete lines (a line cut short by an earlier kill is dropped at the start).
// Expects the start-up tables to be built; returns the exit status.
int RunDatagen(const DatagenSettings &settings);

// The command-line form: start-up tables, then RunDatagen.
int DatagenFromCommandLine(int argc, char **argv, int at);

// The XBoard protocol beyond its first version: feature negotiation and the protocol's commands,
// the interface's limits on the engine's searches (node rate, excluded root moves), and the
// replies to lines that are neither a command nor a legal move.
#pragma once

#include <cstdint>

struct Position;

// Handlers (rows of the command table).
void Protover(char *args);
void Ping(char *args);
void SetBoard(char *args);
void SetMoveTime(char *args); // "st SECONDS"
void SetDepth(char *args);    // "sd DEPTH"
void SetMemory(char *args);   // "memory MEGABYTES"
void SetCores(char *args);    // "cores N" (the console's "cpu N", "threads N"): search threads
void Remove(char *args);      // takes back the last two plies
void Hint(char *args);
void Result(char *args);      // the game is over: no move of it comes out any more
void DrawOffered(char *args); // "draw": the opponent offers a draw
void PlayOther(char *args);   // the engine takes the side not on move
void XBoardBook(char *args);  // "bk": the book moves in the protocol's format
void NoOperation(char *args); // words of the protocol that need no action
void Accepted(char *args);    // "accepted FEATURE": the interface takes a feature
void Rejected(char *args);    // "rejected FEATURE"
void SetNps(char *args);      // "nps NODES": the engine's clock counts nodes, not seconds
void Exclude(char *args);     // "exclude MOVE" or "exclude all": root moves left out
void Include(char *args);     // "include MOVE" or "include all": root moves taken back in
void EgtPath(char *args);     // "egtpath gaviota DIR"
void Variant(char *args);
void XBoardOption(char *args); // "option NAME=VALUE": an option the feature line announced     //
                               // "variant normal|fischerandom": the rules of the next game

// The rate of "nps" (0: the wall clock rules); it holds until the next game.
extern long NodeRate;
// Under a node rate, the nodes the next search for a move of p may use (0 without one).
uint32_t NodeBudget(const Position *p);

// Lets the next search of p see only the root moves the interface did not exclude (through the
// search's list of root moves); false when the interface excluded every legal move. Exclusions
// hold for the position they were given in.
bool RestrictRootMoves(Position *p);
bool RootMovesExcluded(const Position *p); // some, or all, moves of p are excluded
// A new game: no node rate, no exclusions.
void ForgetInterfaceLimits();

// The reply to a word that is neither a command nor a legal move: "Illegal move: X" when it reads
// as a move, otherwise "Error (unknown command): X" under an XBoard interface and
// "Unknown command: X" at the console.
void RejectWord(const char *word, bool as_move);

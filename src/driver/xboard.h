// The XBoard protocol beyond its first version: feature negotiation and the protocol's commands,
// and the replies to lines that are neither a command nor a legal move.
#pragma once

// Handlers (rows of the command table).
void Protover(char *args);
void Ping(char *args);
void SetBoard(char *args);
void SetMoveTime(char *args); // "st SECONDS"
void SetDepth(char *args);    // "sd DEPTH"
void SetMemory(char *args);   // "memory MEGABYTES"
void Remove(char *args);      // takes back the last two plies
void Hint(char *args);
void Result(char *args);      // the game is over: no move of it comes out any more
void DrawOffered(char *args); // "draw": the opponent offers a draw
void PlayOther(char *args);   // the engine takes the side not on move
void XBoardBook(char *args);  // "bk": the book moves in the protocol's format
void NoOperation(char *args); // words of the protocol that need no action

// Under an XBoard interface, the reply to a word that is neither a command nor a legal move:
// "Illegal move: X" when it reads as a move, "Error (unknown command): X" otherwise.
void RejectWord(const char *word, bool as_move);

/*
 * Cuts a copy of the text at semicolons into operations, and each of these into opcode and
 * operands. Move lists are parsed as SAN against the position into the returned struct, while
 * "fmvn" changes the position itself, setting its first ply from the number and the side to move.
 */
#include "db/epd.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/print.h"
#include "base/text.h"
#include "board/notation.h"
#include "board/position.h"

namespace {
bool Listed(const move_t *list, int count, move_t move) {
    for (int i = 0; i < count; i++)
        if (list[i] == move) return true;
    return false;
}

// A move written twice is listed and reported once.
void ReadMoveList(Position *p, char *words, move_t *list, const char *report) {
    int count = 0;
    char *cursor = words;
    while (char *word = NextToken(&cursor, " \t\r\n")) {
        // At most 63 moves are stored, so the closing zero lands in slot 63 at the latest, the
        // array's last.
        if (count >= MaxEpdMoves) break;
        move_t move = ParseSAN(p, word);
        if (!move || Listed(list, count, move)) continue;
        char san[16];
        Print(0, report, SAN(p, move, san));
        list[count++] = move;
    }
    list[count] = 0;
}
} // namespace

EpdOperations ReadEpdOperations(Position *p, const char *text) {
    EpdOperations ops;
    std::string copy(text ? text : ""); // cut up in place
    char *cursor = copy.data();
    for (int examined = 0; examined < 14; examined++) {
        char *operation = NextToken(&cursor, ";");
        if (!operation) break;
        char *rest = operation;
        char *opcode = NextToken(&rest, " \t\r\n");
        if (!opcode) continue;
        // Without operands, rest becomes the opcode's terminating zero, an empty string that
        // strtol reads as 0.
        if (!rest) rest = opcode + std::strlen(opcode);
        if (std::strcmp(opcode, "bm") == 0)
            ReadMoveList(p, rest, ops.best, "best move is %s\n");
        else if (std::strcmp(opcode, "fmvn") == 0)
            p->first_ply = FirstPly(std::strtol(rest, nullptr, 10), p->turn);
        else if (std::strcmp(opcode, "am") == 0)
            ReadMoveList(p, rest, ops.avoid, "bad move is %s\n");
    }
    return ops;
}

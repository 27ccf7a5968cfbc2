#include "driver/testsuite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/print.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "board/display.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/epd.h"
#include "db/input_file.h"
#include "db/pgn.h"
#include "search/search.h"
#include "search/search_io.h"

namespace {

bool ListHas(const int *list, move_t move) {
    for (; *list; list++)
        if (*list == move) return true;
    return false;
}

// Points for the LCT II rating by the time a solution took.
int LCTPoints(unsigned int t) {
    if (t <= 9) return 30;
    if (t <= 29) return 25;
    if (t <= 89) return 20;
    if (t <= 179) return 15;
    if (t <= 389) return 10;
    if (t <= 600) return 5;
    return 0;
}

// Reads up to the end of the current line; answers whether there was anything before it.
bool SkipRestOfLine(FILE *in) {
    int c = fgetc(in);
    if (c == EOF || c == '\n') return false;
    while (c != EOF && c != '\n')
        c = fgetc(in);
    return true;
}

bool BlankLine(const char *line) {
    for (; *line; line++)
        if (*line != ' ' && *line != '\t' && *line != '\n' && *line != '\r') return false;
    return true;
}

// True when the operations of an EPD line (after its four fields) hold the opcode.
bool HasOperation(const char *line, const char *opcode) {
    const char *c = line;
    for (int field = 0; field < 4; field++) {
        c += strspn(c, " \t");
        c += strcspn(c, " \t\r\n");
    }
    size_t len = strlen(opcode);
    while (*c) {
        c += strspn(c, " \t;");
        if (strncmp(c, opcode, len) == 0 && (c[len] == '\0' || strchr(" \t\r\n;", c[len])))
            return true;
        c += strcspn(c, ";"); // the rest of this operation
    }
    return false;
}

// A problem can be judged when it names a best move that is legal here, or, without a "bm"
// operation, an avoid move that is.
bool HasUsableSolution(const char *line, const EpdOperations &ops) {
    return ops.best[0] || (ops.avoid[0] && !HasOperation(line, "bm"));
}

// The unsolved problems so far, written anew after each problem through a temporary file: the
// old record stays until a suite has run, and an interrupted run keeps what it found.
class UnsolvedRecord {
  public:
    void Add(const char *line, bool add_line_end) {
        text_ += line;
        if (add_line_end) text_ += '\n';
    }
    void Write() {
        ReplacementFile rf;
        bool ok = OpenReplacement(&rf, Name, "w");
        if (ok && fwrite(text_.data(), 1, text_.size(), rf.f) != text_.size())
            NoteReplacementError(&rf);
        if (ok) ok = CommitReplacement(&rf);
        if (!ok && !reported_) Print(0, "Can't write %s: %s\n", Name, strerror(errno));
        reported_ |= !ok;
    }

  private:
    static constexpr char Name[] = "nsolved.epd";
    std::string text_;
    bool reported_ = false;
};

// The engine's own kind of search, so the clock's limits apply whatever ran before.
move_t SearchProblem(Position *p) {
    SearchMode = Searching;
    return Iterate(p).move;
}

} // namespace

void ScoreProblem(SuiteScore *score, bool solved, unsigned int seconds) {
    score->problems++;
    if (solved) {
        score->solved++;
        score->btav += int(seconds < 900 ? seconds : 900);
        score->lctval += LCTPoints(seconds);
    } else {
        score->btav += 900;
    }
}

int BT2630(const SuiteScore &score) {
    return score.problems ? 2630 - score.btav / score.problems : 2630;
}

int LCT2(const SuiteScore &score) {
    return score.lctval;
}

int BS2830(const SuiteScore &score) {
    int units = score.btav / 1020;
    return 2830 - units * units;
}

bool ProblemSolved(move_t move, const int *best_moves, const int *avoid_moves) {
    if (best_moves[0]) return ListHas(best_moves, move);
    if (avoid_moves[0]) return !ListHas(avoid_moves, move);
    return false;
}

void Test(char *fname) {
    if (!fname) {
        Print(0, "Usage: test <filename>\n");
        return;
    }
    FILE *in = OpenInputFile(fname);
    if (!in) return;

    SuiteScore score;
    UnsolvedRecord unsolved;
    int skipped = 0;   // lines that are not positions: neither solved nor unsolved problems
    int no_answer = 0; // positions without a best move to judge the search by
    char line[256];
    while (fgets(line, sizeof line, in)) {
        // One problem per line: the tail of an overlong line is not another problem.
        size_t len = strlen(line);
        bool full = len == sizeof line - 1 && line[len - 1] != '\n';
        bool truncated = full && SkipRestOfLine(in);
        if (BlankLine(line)) continue;
        Print(0, "Problem %d:\n", score.problems + skipped + no_answer + 1);
        if (truncated)
            Print(0, "The line is longer than %d characters: the rest is ignored.\n",
                  int(sizeof line - 1));
        const char *operations = nullptr;
        Position *p = CreatePositionFromEPD(line, &operations);
        if (!p) {
            skipped++;
            Print(0, "Not a position: skipped, not counted.\n");
            Print(0, "-----------------------------------------------\n\n");
            continue;
        }
        const EpdOperations ops = ReadEpdOperations(p, operations);
        if (!HasUsableSolution(line, ops)) {
            no_answer++;
            Print(0, "No usable best move: skipped, not counted.\n");
            Print(0, "-----------------------------------------------\n\n");
            FreePosition(p);
            continue;
        }
        ShowPosition(p);
        move_t move = SearchProblem(p);
        bool solved = move && ProblemSolved(move, ops.best, ops.avoid);
        if (solved) {
            Print(0, "solved!\n");
        } else {
            Print(0, "not solved!\n");
            unsolved.Add(line, full); // a cut line's end was read apart from it
        }
        ScoreProblem(&score, solved, solved ? LastFailHighTime : 0);
        unsolved.Write();
        Print(0, "solved %d out of %d  (BT2630 = %d, LCT2 = %d, BS2830 = %d)\n", score.solved,
              score.problems, BT2630(score), LCT2(score), BS2830(score));
        Print(0, "-----------------------------------------------\n\n");
        FreePosition(p);
    }
    if (ferror(in)) Print(0, "Can't read %s: %s\n", fname, strerror(errno));
    if (skipped) Print(0, "Lines that are not positions: %d (skipped)\n", skipped);
    if (no_answer) Print(0, "Positions without a usable best move: %d (skipped)\n", no_answer);
    if (score.problems == 0) Print(0, "No problem in %s: nsolved.epd is unchanged.\n", fname);
    fclose(in);
}

void Anno(char *args) {
    char *cursor = args;
    const char *fname = NextToken(&cursor, " \n\r");
    if (!fname) {
        Print(0, "Usage: anno <file> [w|b|wb]\n");
        return;
    }
    const char *which = NextToken(&cursor, " \n\r");
    int side = -1;
    if (which && strcmp(which, "w") == 0) side = White;
    if (which && strcmp(which, "b") == 0) side = Black;
    RunAnnotate(fname, side);
}

void RunAnnotate(const char *fname, int side) {
    FILE *in = OpenInputFile(fname);
    if (!in) return;
    ResetPGNReader();
    PGNHeader header;
    char token[16];
    while (ScanHeader(in, &header) == 0) {
        Position *p = InitialPosition();
        while (ScanMove(in, token, sizeof token) == 0) {
            move_t move = ParseSAN(p, token);
            if (!move) continue;
            ShowPosition(p);
            char san[16];
            Print(0, "%s(%d): ", p->turn == White ? "White" : "Black", MoveNumber(p));
            Print(0, "%s\n", SAN(p, move, san));
            if (side < 0 || side == p->turn) SearchProblem(p);
            DoMove(p, move);
        }
        FreePosition(p);
    }
    fclose(in);
}

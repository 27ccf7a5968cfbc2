/*
 * Plays games of the engine against itself and turns their quiet positions into lines of training
 * text appended to a file. DatagenFromCommandLine parses the words, builds the engine's tables and
 * calls RunDatagen, which mends the file's end, opens it and loops over games. One Generator
 * serves the whole run, so its random stream and move heap carry on from game to game. PlayGame
 * holds a game's positions in memory until the result is known, then returns them as text that
 * RunDatagen writes in one go. Scores are in millipawns until they are stored as samples.
 */
#include "driver/datagen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "base/scores.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/hashtable.h"
#include "search/search_io.h"
#include "search/start.h"

namespace {

constexpr const char *Usage =
    "usage: velk --datagen FILE [games=N] [depth=N | nodes=N] [seed=S] [random=PLIES]\n";

// Games that neither end nor get adjudicated by then are drawn.
constexpr int MaxGamePlies = 400;
// A game is won once the searches of both sides agree, this many plies in a row, that one side
// stands this well (millipawns); drawn once the score stays this near zero after the opening.
constexpr int WinScore = 10000;
constexpr int WinPlies = 6;
constexpr int DrawScore = 150;
// With the run starting at ply 60, the earliest draw by score comes at ply 71, the twelfth such
// ply.
constexpr int DrawPlies = 12;
constexpr int DrawFromPly = 60;
// An opening whose random moves left one side this far ahead (millipawns) teaches little.
constexpr int OpeningScore = 3000;
// Each process's own tables: four processes run beside other work.
constexpr int64_t DatagenHashBytes = 16 << 20;

// The whole text must be the number: "7x" stops at the x and an empty text converts nothing, so
// both fail. errno is cleared first because strtol reports overflow only through it. On failure
// *value keeps what it had.
bool ReadNumber(const char *text, long low, long high, long *value) {
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end || errno || v < low || v > high) return false;
    *value = v;
    return true;
}

// Keeps the last complete line: a run killed in the middle of a write leaves a piece of one.
bool DropPartialLine(const std::string &file) {
    struct stat st;
    // A new file, or a pipe or device that has no last line to look at.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    FILE *f = fopen(file.c_str(), "rb");
    if (!f) return true; // the open for appending reports it
    if (fseek(f, 0, SEEK_END) != 0) {
        fclose(f);
        return false;
    }
    long size = ftell(f);
    long keep = size;
    char c = '\n';
    // Walks back byte by byte until the byte before keep is a line feed. For "ab\ncd" keep goes
    // from 5 to 3, so 2 bytes are cut; a file without any line feed is emptied.
    while (keep > 0) {
        if (fseek(f, keep - 1, SEEK_SET) != 0 || fread(&c, 1, 1, f) != 1) {
            fclose(f);
            return false;
        }
        if (c == '\n') break;
        keep--;
    }
    fclose(f);
    if (keep == size) return true;
    Print(0, "Dropping an incomplete last line of %s (%ld bytes)\n", file.c_str(), size - keep);
    // A failure here leaves errno for the message RunDatagen prints.
    return truncate(file.c_str(), keep) == 0;
}

// A position waiting for its game's result. The side to move is kept because the result is known
// from White's view and has to be turned for Black.
struct Sample {
    std::string fen;
    int score; // centipawns, side to move's view
    int turn;
};

// Owns the move heap, which the destructor frees, so copying is forbidden: two copies would free
// it twice. The settings are held by reference and must outlive the object.
class Generator {
  public:
    explicit Generator(const DatagenSettings &settings)
        : settings_(settings), rng_(settings.seed), heap_(AllocateHeap()) {}
    ~Generator() { FreeHeap(heap_); }
    Generator(const Generator &) = delete;
    Generator &operator=(const Generator &) = delete;

    // One game's lines (empty when the opening was thrown away); *result is White's score.
    std::string PlayGame(double *result);

  private:
    FixedDepthOutcome Search(Position *p);
    Position *RandomOpening(int plies);

    const DatagenSettings &settings_;
    std::mt19937_64 rng_;
    heap_t heap_;
};

// With a node budget, the iteration that first reaches it supplies the result. For nodes=5000, a
// depth 6 search of 3000 nodes is followed by depth 7, and if that takes 8000 its move and score
// are used. A mate score ends the deepening early, and depth 30 ends it in any case.
FixedDepthOutcome Generator::Search(Position *p) {
    if (!settings_.nodes) return SearchFixedDepth(p, settings_.depth);
    // Each deeper search starts from the table the shallower ones filled, so the iterations are
    // nearly the price of one search of the last depth.
    FixedDepthOutcome o{};
    for (int depth = 1; depth <= 30; depth++) {
        o = SearchFixedDepth(p, depth);
        if (o.nodes >= settings_.nodes || IsMateScore(o.score)) break;
    }
    return o;
}

// The caller owns the returned position and must free it. Null means that the random moves ended
// the game.
Position *Generator::RandomOpening(int plies) {
    Position *p = InitialPosition();
    for (int i = 0; i < plies; i++) {
        // Empties the heap section before each generation, so that the new list begins at start,
        // from where the random index below counts.
        heap_->current_section->end = heap_->current_section->start;
        const int n = LegalMoves(p, heap_);
        // Leaving here also keeps the remainder below from dividing by zero.
        if (n == 0) break;
        const move_t m = heap_->data[heap_->current_section->start + rng_() % unsigned(n)];
        DoMove(p, m);
    }
    if (GameEnd(p)) {
        FreePosition(p);
        return nullptr;
    }
    return p;
}

double ResultOf(const char *end) {
    if (strncmp(end, "1-0", 3) == 0) return 1.0;
    if (strncmp(end, "0-1", 3) == 0) return 0.0;
    return 0.5;
}

// The loop plays and collects samples, and a second pass writes them once white_result is settled.
// Leaving the loop without setting white_result makes the game a draw.
std::string Generator::PlayGame(double *result) {
    const int plies = settings_.random_plies + int(rng_() & 1);
    Position *p = RandomOpening(plies);
    if (!p) return "";
    // Keeps entries from the previous game out of this game's searches.
    ClearTranspositionTable();
    std::vector<Sample> samples;
    double white_result = 0.5;
    int win_run = 0, loss_run = 0, draw_run = 0; // plies in a row, White's view
    // Plies count from the end of the random opening, not from the initial position.
    for (int ply = 0;; ply++) {
        if (const char *end = GameEnd(p)) {
            white_result = ResultOf(end);
            break;
        }
        if (ply >= MaxGamePlies) break;
        const FixedDepthOutcome o = Search(p);
        if (!o.best) break;
        // The search scores from the side to move's view; the adjudication below needs one fixed
        // view across alternating plies.
        const int white = p->turn == White ? o.score : -o.score;
        // Only the first search judges the opening; a later lead of this size is ordinary play.
        // *result stays untouched on this return.
        if (ply == 0 && (white > OpeningScore || white < -OpeningScore)) {
            FreePosition(p);
            return "";
        }
        // Comes before the sampling, so a position with a mate score is not recorded.
        if (IsMateScore(o.score)) {
            white_result = white > 0 ? 1.0 : 0.0;
            break;
        }
        // Positions in check, or whose best move carries a TacticalMoves flag, are left out of the
        // samples, but the game goes on through them.
        const bool quiet = !InCheck(p, p->turn) && !(o.best & TacticalMoves);
        // Integer division turns millipawns into centipawns, cutting toward zero: 1234 becomes
        // 123.
        if (quiet) samples.push_back({PositionFEN(p), o.score / 10, p->turn});
        // One score short of the bound resets the run. As the sides alternate, six plies in a row
        // are three searches by each side.
        win_run = white >= WinScore ? win_run + 1 : 0;
        loss_run = white <= -WinScore ? loss_run + 1 : 0;
        draw_run =
            ply >= DrawFromPly && white <= DrawScore && white >= -DrawScore ? draw_run + 1 : 0;
        if (win_run >= WinPlies || loss_run >= WinPlies) {
            // The two runs cannot both be above zero, since one score cannot meet both bounds, so
            // win_run alone tells who won.
            white_result = win_run ? 1.0 : 0.0;
            break;
        }
        if (draw_run >= DrawPlies) break;
        DoMove(p, o.best);
    }
    FreePosition(p);
    *result = white_result;
    std::string lines;
    char tail[48];
    for (const Sample &s : samples) {
        // A White win gives 1 to samples with White to move and 0 to those with Black to move; a
        // draw stays 0.5 for both. These values are exact in a double, so the equality tests below
        // are reliable.
        const double r = s.turn == White ? white_result : 1.0 - white_result;
        snprintf(tail, sizeof tail, ";%d;%s\n", s.score, r == 1.0 ? "1" : r == 0.0 ? "0" : "0.5");
        lines += s.fen;
        lines += tail;
    }
    // A game without a single quiet position also gives empty text, which RunDatagen counts as a
    // failed try.
    return lines;
}

} // namespace

std::string PositionFEN(const Position *p) {
    char squares[64];
    for (int sq = 0; sq < 64; sq++) {
        // The sign of a cell is the colour and its absolute value indexes PieceName; Black's
        // letters are shifted to lower case, and 0 marks an empty square.
        const int cell = p->piece[sq];
        const char c = PieceName[cell > 0 ? cell : -cell];
        squares[sq] = cell == 0 ? 0 : cell > 0 ? c : char(c - 'A' + 'a');
    }
    // Room for 64 squares, 7 slashes and the terminator.
    char placement[72];
    PlacementText(squares, placement);
    char castle[8];
    CastlingField(p, castle);
    char ep[3] = "-";
    if (p->en_passant) {
        ep[0] = char('a' + SquareFile(p->en_passant));
        ep[1] = char('1' + SquareRank(p->en_passant));
        ep[2] = '\0';
    }
    char fen[128];
    snprintf(fen, sizeof fen, "%s %c %s %s %d %d", placement, p->turn == White ? 'w' : 'b', castle,
             ep, int(p->act_log->irrev_count), MoveNumber(p));
    return fen;
}

// A first word containing '=' is taken for a setting, meaning that the file name is missing. On
// failure *settings may already be partly changed.
bool ReadDatagenArguments(int argc, char **argv, int at, DatagenSettings *settings) {
    if (at + 1 >= argc || strchr(argv[at + 1], '=')) {
        Print(0, "%s", Usage);
        return false;
    }
    settings->file = argv[at + 1];
    bool depth_given = false;
    for (int i = at + 2; i < argc; i++) {
        const char *word = argv[i];
        const char *eq = strchr(word, '=');
        // A word without '=' becomes a key with an empty value, which the number checks refuse.
        const std::string key = eq ? std::string(word, size_t(eq - word)) : word;
        const char *value = eq ? eq + 1 : "";
        long v = 0;
        bool ok = false;
        if (key == "games") {
            ok = ReadNumber(value, 1, 1000000000L, &v);
            settings->games = v;
        } else if (key == "depth") {
            ok = ReadNumber(value, 1, 30, &v);
            settings->depth = int(v);
            depth_given = true;
        } else if (key == "nodes") {
            ok = ReadNumber(value, 1, 100000000L, &v);
            settings->nodes = uint32_t(v);
        } else if (key == "seed") {
            char *end = nullptr;
            errno = 0;
            const unsigned long long s = strtoull(value, &end, 10);
            // strtoull accepts a minus sign and wraps the value, so "-1" has to be refused
            // separately.
            ok = end != value && !*end && !errno && *value != '-';
            settings->seed = s;
        } else if (key == "random") {
            ok = ReadNumber(value, 0, 40, &v);
            settings->random_plies = int(v);
        } else {
            Print(0, "Unknown datagen setting %s\n%s", word, Usage);
            return false;
        }
        if (!ok) {
            Print(0, "Datagen setting not understood: %s\n%s", word, Usage);
            return false;
        }
    }
    // Checked after the loop because the words come in any order. depth_given is needed since
    // depth has a default, while nodes is nonzero only when set.
    if (depth_given && settings->nodes) {
        Print(0, "Datagen takes depth= or nodes=, not both\n%s", Usage);
        return false;
    }
    return true;
}

int RunDatagen(const DatagenSettings &settings) {
    // A private copy, so that a drawn seed can be filled in; it is declared before the generator
    // that refers to it.
    DatagenSettings s = settings;
    if (!s.seed) s.seed = (uint64_t(time(nullptr)) << 20) ^ uint64_t(getpid());
    // Must come before the first append, or a new line would be joined to the leftover piece.
    if (!DropPartialLine(s.file)) {
        Print(0, "Cannot repair %s: %s\n", s.file.c_str(), strerror(errno));
        return 1;
    }
    FILE *out = fopen(s.file.c_str(), "ab");
    if (!out) {
        Print(0, "Cannot open %s: %s\n", s.file.c_str(), strerror(errno));
        return 1;
    }
    if (s.nodes)
        Print(0, "Datagen: %ld games, %u nodes a move, seed %llu, %d random plies, to %s\n",
              s.games, s.nodes, static_cast<unsigned long long>(s.seed), s.random_plies,
              s.file.c_str());
    else
        Print(0, "Datagen: %ld games, depth %d, seed %llu, %d random plies, to %s\n", s.games,
              s.depth, static_cast<unsigned long long>(s.seed), s.random_plies, s.file.c_str());
    const int verbosity = Verbosity;
    Generator generator(s);
    long positions = 0, games = 0, tries = 0;
    double points = 0;
    const unsigned int begin = GetTime();
    int status = 0;
    while (games < s.games) {
        Verbosity = 0; // the searches' own lines stay quiet
        double result = 0.5;
        const std::string lines = generator.PlayGame(&result);
        Verbosity = verbosity;
        if (lines.empty()) {
            // Random openings can end the game or lose a piece; a long run of them means the
            // setting leaves nothing to play.
            if (++tries > 1000 + 10 * games) {
                Print(0, "Datagen: no playable opening with %d random plies\n", s.random_plies);
                status = 1;
                break;
            }
            continue;
        }
        // One write and a flush per game: a kill leaves at most the game being played unwritten.
        if (fwrite(lines.data(), 1, lines.size(), out) != lines.size() || fflush(out) != 0) {
            Print(0, "Cannot write %s: %s\n", s.file.c_str(), strerror(errno));
            status = 1;
            break;
        }
        games++;
        points += result;
        // Each sample ends in one line feed, so counting them counts positions.
        for (char c : lines)
            positions += c == '\n';
        if (games % 100 == 0 || games == s.games) {
            const double secs = (GetTime() - begin) / 100.0;
            Print(0,
                  "Datagen: %ld games, %ld positions, White scored %.1f%%, %.0f positions/hour\n",
                  games, positions, 100.0 * points / double(games),
                  secs > 0 ? positions * 3600.0 / secs : 0.0);
        }
    }
    // Closing can still report a write error; an earlier failure keeps its own message and status.
    if (fclose(out) != 0 && status == 0) {
        Print(0, "Cannot write %s: %s\n", s.file.c_str(), strerror(errno));
        status = 1;
    }
    return status;
}

// Exit status 2 means bad arguments, found before any table is built; 1 is a failed run and 0 a
// finished one.
int DatagenFromCommandLine(int argc, char **argv, int at) {
    DatagenSettings settings;
    if (!ReadDatagenArguments(argc, argv, at, &settings)) return 2;
    InitEngine(DatagenHashBytes);
    return RunDatagen(settings);
}

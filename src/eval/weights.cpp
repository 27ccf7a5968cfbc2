/*
 * Ties the name of each evaluation weight to the address and length of its variable, and drives
 * every file operation from that table. SaveWeights and LoadWeights share a line format of a name
 * followed by its values, while WriteWeightsSource prints the same variables as C++ definitions.
 * Values live in the variables themselves, so a successful load changes what the evaluation reads
 * from then on. Both writers go through WriteFile, and the loader resolves names with FindWeight
 * and numbers with ParseInt. The count in a table entry must equal the extent of its array,
 * because the loops here run on it.
 */
#include "eval/weights.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/replace_file.h"

// clang-format off
const Weight WeightTable[] = {
    {"Value", Value, 7, true, "material"},
    {"ScaleUp", ScaleUp, 32, true, "phase"},
    {"ScaleDown", ScaleDown, 32, true, "phase"},
    {"CrampingPawn", &CrampingPawn, 1, false, "pawns"},
    {"PawnStorm", &PawnStorm, 1, false, "pawns"},
    {"PawnAdvanceOpening", PawnAdvanceOpening, 8, true, "pawns"},
    {"PawnAdvanceMiddlegame", PawnAdvanceMiddlegame, 8, true, "pawns"},
    {"PawnAdvanceEndgame", PawnAdvanceEndgame, 8, true, "pawns"},
    {"DoubledPawn", &DoubledPawn, 1, false, "pawns"},
    {"BackwardPawn", &BackwardPawn, 1, false, "pawns"},
    {"HiddenBackwardPawn", &HiddenBackwardPawn, 1, false, "pawns"},
    {"PawnDuo", &PawnDuo, 1, false, "pawns"},
    {"PawnMajority", &PawnMajority, 1, false, "pawns"},
    {"IsolatedPawn", IsolatedPawn, 8, true, "pawns"},
    {"ScaleOpenFiles", ScaleOpenFiles, 5, true, "king"},
    {"ScaleHalfOpenFilesMine", ScaleHalfOpenFilesMine, 5, true, "king"},
    {"ScaleHalfOpenFilesYours", ScaleHalfOpenFilesYours, 5, true, "king"},
    {"PassedPawn", PassedPawn, 8, true, "passed"},
    {"PassedPawnBlocked", PassedPawnBlocked, 8, true, "passed"},
    {"PassedPawnConnected", PassedPawnConnected, 8, true, "passed"},
    {"DistantPassedPawn", DistantPassedPawn, 35, true, "passed"},
    {"CoveredPassedPawn6th", &CoveredPassedPawn6th, 1, false, "passed"},
    {"CoveredPassedPawn7th", &CoveredPassedPawn7th, 1, false, "passed"},
    {"RookBehindPasser", &RookBehindPasser, 1, false, "passed"},
    {"PawnOutrunsKing", &PawnOutrunsKing, 1, false, "passed"},
    {"PassedOwnKingDistance", PassedOwnKingDistance, 8, true, "passed"},
    {"PassedEnemyKingDistance", PassedEnemyKingDistance, 8, true, "passed"},
    {"PassedFreePath", PassedFreePath, 8, true, "passed"},
    {"PassedSafePath", PassedSafePath, 8, true, "passed"},
    {"KnightPos", KnightPos, 64, true, "pst"},
    {"KnightOutpost", KnightOutpost, 64, true, "pst"},
    {"BishopPos", BishopPos, 64, true, "pst"},
    {"RookPos", RookPos, 64, true, "pst"},
    {"QueenPos", QueenPos, 64, true, "pst"},
    {"KnightKingProximity", &KnightKingProximity, 1, false, "pieces"},
    {"KnightBlocksCPawn", &KnightBlocksCPawn, 1, false, "pieces"},
    {"BishopPair", BishopPair, 9, true, "pieces"},
    {"BishopMobility", &BishopMobility, 1, false, "mobility"},
    {"BishopKingProximity", &BishopKingProximity, 1, false, "pieces"},
    {"BishopTrapped", &BishopTrapped, 1, false, "pieces"},
    {"RookMobility", &RookMobility, 1, false, "mobility"},
    {"KnightMobility", &KnightMobility, 1, false, "mobility"},
    {"QueenMobility", &QueenMobility, 1, false, "mobility"},
    {"RookOnOpenFile", &RookOnOpenFile, 1, false, "pieces"},
    {"RookOnSemiOpenFile", &RookOnSemiOpenFile, 1, false, "pieces"},
    {"RookKingProximity", &RookKingProximity, 1, false, "pieces"},
    {"RookConnected", &RookConnected, 1, false, "pieces"},
    {"RookOn7thRank", &RookOn7thRank, 1, false, "pieces"},
    {"QueenKingProximity", &QueenKingProximity, 1, false, "pieces"},
    {"KingBlocksRook", &KingBlocksRook, 1, false, "pieces"},
    {"KingPosMiddlegame", KingPosMiddlegame, 64, true, "king"},
    {"KingPosEndgame", KingPosEndgame, 64, true, "king"},
    {"KingPosEndgameKingSide", KingPosEndgameKingSide, 64, true, "king"},
    {"KingPosEndgameQueenSide", KingPosEndgameQueenSide, 64, true, "king"},
    {"QueenPosDevelopment", QueenPosDevelopment, 64, true, "development"},
    {"Development", &Development, 1, false, "development"},
    {"PawnDevelopmentBlocked", &PawnDevelopmentBlocked, 1, false, "development"},
    {"KingZoneAttackers", KingZoneAttackers, 8, true, "king"},
    {"KingZoneAttacks", &KingZoneAttacks, 1, false, "king"},
    {"NoPawnsScale", &NoPawnsScale, 1, false, "scaling"},
    {"ThreatByPawnMiddlegame", ThreatByPawnMiddlegame, 6, true, "threats"},
    {"ThreatByPawnEndgame", ThreatByPawnEndgame, 6, true, "threats"},
    {"ThreatByMinorMiddlegame", ThreatByMinorMiddlegame, 6, true, "threats"},
    {"ThreatByMinorEndgame", ThreatByMinorEndgame, 6, true, "threats"},
    {"ThreatByRookMiddlegame", ThreatByRookMiddlegame, 6, true, "threats"},
    {"ThreatByRookEndgame", ThreatByRookEndgame, 6, true, "threats"},
    {"ThreatByKingMiddlegame", ThreatByKingMiddlegame, 6, true, "threats"},
    {"ThreatByKingEndgame", ThreatByKingEndgame, 6, true, "threats"},
    {"HangingMiddlegame", HangingMiddlegame, 6, true, "threats"},
    {"HangingEndgame", HangingEndgame, 6, true, "threats"},
    {"SafeCheck", SafeCheck, 6, true, "threats"},
    {"KingAttackerWeight", KingAttackerWeight, 6, true, "threats"},
    {"KingDangerCheck", KingDangerCheck, 6, true, "threats"},
    {"KingDangerSquare", &KingDangerSquare, 1, false, "threats"},
    {"KingDangerBase", &KingDangerBase, 1, false, "threats"},
    {"KingDangerNoQueen", &KingDangerNoQueen, 1, false, "threats"},
};
// clang-format on
const int WeightTableSize = sizeof WeightTable / sizeof WeightTable[0];

// Scans the table in order for an exact, case-sensitive match. The answer points into the static
// table, so it stays valid for the whole run and must not be freed.
const Weight *FindWeight(const char *name) {
    for (const Weight &w : WeightTable)
        if (strcmp(w.name, name) == 0) return &w;
    return nullptr;
}

namespace {

// Writes through a temporary file renamed over the target once it is complete; a device such as
// /dev/null is written in place.
template <class Body> bool WriteFile(const char *file, Body body) {
    ReplacementFile rf;
    // A failed open returns before body runs, so body can take rf.f as ready for writing. The
    // result of body is not looked at; success is what CommitReplacement answers.
    if (!OpenReplacement(&rf, file, "w")) return false;
    body(rf.f);
    return CommitReplacement(&rf);
}

// Reads a whole integer word; false for anything else or a value outside the int range.
bool ParseInt(const char *word, int *value) {
    char *end = nullptr;
    const long v = strtol(word, &end, 10);
    // Rejects a word without digits (end has not moved) and one with trailing characters, such as
    // "12x". The limit is one thousand million either way, which fits an int. strtol saturates on
    // overflow, and its extremes lie beyond that limit even where long has 32 bits, so errno need
    // not be read.
    if (end == word || *end || v < -1000000000L || v > 1000000000L) return false;
    *value = int(v);
    return true;
}

} // namespace

// Writes the weights in table order with their current values, one line each; BishopPair, with a
// count of 9, gives a line of ten words. LoadWeights accepts this layout unchanged.
bool SaveWeights(const char *file) {
    return WriteFile(file, [](FILE *f) {
        for (const Weight &w : WeightTable) {
            fprintf(f, "%s", w.name);
            for (int i = 0; i < w.count; i++)
                fprintf(f, " %d", w.values[i]);
            fprintf(f, "\n");
        }
    });
}

// Works in two passes: the first parses the whole text into lines, the second copies the values
// out, and it starts only if nothing was rejected. Weights the file does not name keep their
// values. A file that cannot be opened answers -1, whereas an empty one, or one with nothing but
// comments, answers 0.
int LoadWeights(const char *file) {
    FILE *f = fopen(file, "r");
    if (!f) return -1;
    struct Line {
        const Weight *weight;
        std::vector<int> values;
    };
    std::vector<Line> lines;
    bool ok = true;
    std::string text;
    // c is an int so that the byte 0xFF stays distinct from EOF.
    for (int c; (c = fgetc(f)) != EOF;)
        text += char(c);
    fclose(f);
    size_t at = 0;
    while (ok && at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline. The next start then becomes text.size() + 1, which
        // also ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> words;
        // strtok overwrites the separators in line, a private copy, and the words are copied out
        // of it before it goes. Counting "\r" as a separator lets files with CRLF line ends load.
        for (char *w = strtok(line.data(), " \t\r"); w; w = strtok(nullptr, " \t\r"))
            words.push_back(w);
        // A "#" starts a comment only at the first word. Further along the line it counts as a
        // value and makes the line fail.
        if (words.empty() || words[0][0] == '#') continue;
        Line l{FindWeight(words[0].c_str()), {}};
        // The null test must come first, since an unknown name has no count to compare with. The
        // name itself is one of the words, hence the minus one: a table of 8 needs 9 words.
        ok = l.weight && int(words.size()) - 1 == l.weight->count;
        for (size_t i = 1; ok && i < words.size(); i++) {
            int v = 0;
            ok = ParseInt(words[i].c_str(), &v);
            l.values.push_back(v);
        }
        lines.push_back(l);
    }
    // Up to here no weight has been touched, so leaving now keeps the old set intact.
    if (!ok) return -1;
    // Lines are applied in file order, so when a name is repeated its last line wins. The index is
    // within l.values because the word count was checked against the same count.
    for (const Line &l : lines)
        for (int i = 0; i < l.weight->count; i++)
            l.weight->values[i] = l.values[i];
    // Counts lines rather than distinct names: a weight listed twice adds two.
    return int(lines.size());
}

bool WriteWeightsSource(const char *file) {
    return WriteFile(file, [](FILE *f) {
        fprintf(f, "// Compiled defaults of the evaluation weights, written by WriteWeightsSource "
                   "(\"tune\n"
                   "// --write-source\"): change them with the tuner, or by hand here keeping the "
                   "layout.\n#include \"eval/weights.h\"\n\n// clang-format off\n");
        for (const Weight &w : WeightTable) {
            // The table flag decides the form, not the count, because the definition must agree
            // with the extern declaration in the header: "int X" and "int X[1]" are different
            // types.
            if (!w.table) {
                fprintf(f, "int %s = %d;\n", w.name, w.values[0]);
            } else if (w.count <= 9) {
                // Short tables, up to the nine values of BishopPair, go on one line with commas
                // between the values.
                fprintf(f, "int %s[%d] = {", w.name, w.count);
                for (int i = 0; i < w.count; i++)
                    fprintf(f, "%s%d", i ? ", " : "", w.values[i]);
                fprintf(f, "};\n");
            } else {
                fprintf(f, "int %s[%d] = {\n", w.name, w.count);
                // Eight values to a row, so a table of 64 squares shows one rank per row. The
                // row's first value gets the indent, and a newline follows the eighth value or the
                // last one: the 35 values of DistantPassedPawn make four full rows and one of
                // three.
                for (int i = 0; i < w.count; i++)
                    fprintf(f, "%s %5d,%s", i % 8 ? "" : "   ", w.values[i],
                            i % 8 == 7 || i == w.count - 1 ? "\n" : "");
                fprintf(f, "};\n");
            }
        }
        fprintf(f, "// clang-format on\n");
    });
}

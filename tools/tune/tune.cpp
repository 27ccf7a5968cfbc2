// Texel tuning of the evaluation weights: fits the logistic link K between the static score and
// the target, then moves each weight by local search while the mean squared error of the
// predicted targets falls. Positions come from "FEN;result" or "FEN;result;score" lines (result
// 1.0, 0.5 or 0.0 and score in centipawns, both from White's view; tools/tune/label_positions.py
// adds the scores); only quiet ones are kept: side to move not in check and the quiescence search
// returning the static score.
//
// The target is the result, or with --lambda L > 0 the blend L * E(score) + (1 - L) * result,
// where E turns the labelled score into an expected result through its own logistic link, fitted
// on the results (the labeller's scale is not ours). K is then fitted against that same target,
// the error the weights are moved to lower, so L = 0 is plain result fitting and L = 1 fits the
// scores alone. With L > 0 the error against the results alone is printed too, before and after,
// so runs stay comparable with result-only ones; lines without a score are left out.
//
//   velk_tune [options] DATA...
//     --positions N     quiet positions to keep (default 500000), spread over the input
//     --threads N       evaluation threads (default 6)
//     --groups LIST     weight groups to tune, comma separated (default
//                       pst,pieces,mobility,pawns,passed,king,development,scaling,threats; see
//                       eval/weights.h)
//     --passes N        local search passes over all weights (default 4; 0: print the errors of
//                       the present weights, e.g. on held-out data)
//     --lambda L        weight of the labelled score in the target, 0..1 (default 0)
//     --max-table N     leave out tables of more than N entries (64: tune the square tables too)
//     --minutes M       stop starting new passes after M minutes (default 40)
//     --load FILE       start from a weight file
//     --out FILE        write the tuned weights there (default tuned_weights.txt)
//     --keep FILE       write the lines of the quiet positions kept there and exit (to label
//                       only those)
//     --write-source F  write the current (or --load-ed) weights as the compiled defaults source
//                       and exit
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/print.h"
#include "base/replace_file.h"
#include "board/magic.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/score.h"
#include "eval/weights.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_data.h"
#include "search/start.h"

namespace {

struct Sample {
    Position position; // a copy without its game log: the evaluation reads only the board
    AtkFrame tables;   // and the attack tables, which position points to once loading is done
    float result;
    float target; // what the error is measured against: the result, or blended with the score
    int score;    // the labelled score in millipawns from White's view, 0 if none
};

struct Options {
    size_t positions = 500000;
    int threads = 6;
    std::string groups = "pst,pieces,mobility,pawns,passed,king,development,scaling,threats";
    int passes = 4;
    int max_table = 64;
    double minutes = 40;
    double lambda = 0;
    std::string load, out = "tuned_weights.txt", write_source, keep;
    std::vector<std::string> data;
};

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Side to move not in check, and the quiescence search finds nothing better than standing pat.
bool Quiet(Position *p) {
    if (InCheck(p, p->turn)) return false;
    InitScore(p);
    SearchData *sd = CreateSearchData(p);
    const int q = Quies(sd, -Infinity, Infinity);
    FreeSearchData(sd);
    return q == ScorePosition(p);
}

std::vector<Sample> LoadSamples(const Options &o) {
    std::vector<std::string> lines;
    for (const std::string &file : o.data) {
        std::ifstream in(file);
        if (!in) fprintf(stderr, "cannot read %s\n", file.c_str());
        for (std::string line; std::getline(in, line);)
            if (line.find(';') != std::string::npos) lines.push_back(line);
    }
    // Every k-th line, so the sample spans all files and games; a few extra for the filter.
    const size_t want = o.positions * 3 / 2;
    const size_t step = lines.size() > want ? lines.size() / want : 1;
    std::vector<Sample> samples;
    size_t read = 0, rejected = 0, unlabelled = 0;
    ReplacementFile kept;
    FILE *keep = nullptr;
    if (!o.keep.empty()) {
        if (!OpenReplacement(&kept, o.keep.c_str(), "w")) {
            fprintf(stderr, "cannot write %s: %s\n", o.keep.c_str(), strerror(errno));
            return {};
        }
        keep = kept.f;
    }
    for (size_t i = 0; i < lines.size() && samples.size() < o.positions; i += step) {
        const std::string &line = lines[i];
        const size_t semi = line.find(';'), semi2 = line.find(';', semi + 1);
        const double result = atof(line.c_str() + semi + 1);
        const bool labelled = semi2 != std::string::npos;
        // A blended target needs the score: lines without one would pull towards the result.
        if (o.lambda > 0 && !labelled) {
            unlabelled++;
            continue;
        }
        // Centipawns to millipawns, mates cut to 20 pawns where the link is flat anyway.
        const int score =
            labelled ? 10 * std::clamp(atoi(line.c_str() + semi2 + 1), -2000, 2000) : 0;
        Position *p = CreatePositionFromEPD(line.substr(0, semi).c_str());
        read++;
        if (!p) continue;
        if (Quiet(p)) {
            Sample s;
            memcpy(&s.position, p, sizeof(Position));
            s.position.game_log = s.position.act_log = nullptr;
            s.position.frames = nullptr;
            s.tables = *Attacks(p);
            s.result = s.target = float(result);
            s.score = score;
            samples.push_back(s);
            if (keep) fprintf(keep, "%s\n", line.c_str());
        } else {
            rejected++;
        }
        FreePosition(p);
    }
    printf("%zu lines, %zu read, %zu not quiet, %zu positions kept\n", lines.size(), read, rejected,
           samples.size());
    if (unlabelled) printf("%zu lines without a score left out\n", unlabelled);
    if (keep && !CommitReplacement(&kept))
        fprintf(stderr, "cannot write %s: %s\n", o.keep.c_str(), strerror(errno));
    for (Sample &s : samples) // the vector no longer moves its elements
        UseFrame(&s.position, &s.tables);
    return samples;
}

// Static score of every sample from White's view, each position its own root.
void Scores(const std::vector<Sample> &samples, int threads, std::vector<int> *out) {
    out->resize(samples.size());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            EvalTrace trace;
            for (size_t i = t; i < samples.size(); i += threads) {
                SetRootTables(&samples[i].position);
                (*out)[i] = TraceScoreForWhite(&samples[i].position, &trace);
            }
        });
    }
    for (std::thread &th : pool)
        th.join();
}

double Sigmoid(double k, int score) {
    return 1.0 / (1.0 + std::exp(-k * score * (std::log(10.0) / 4000.0)));
}

double Error(const std::vector<Sample> &samples, const std::vector<int> &scores, double k,
             bool on_result) {
    double e = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        const double d =
            (on_result ? samples[i].result : samples[i].target) - Sigmoid(k, scores[i]);
        e += d * d;
    }
    return e / double(samples.size());
}

// The error of the present weights, scored and summed on the threads.
double Error(const std::vector<Sample> &samples, int threads, double k) {
    std::vector<double> sums(threads, 0.0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            EvalTrace trace;
            double e = 0;
            for (size_t i = t; i < samples.size(); i += threads) {
                SetRootTables(&samples[i].position);
                const double d = samples[i].target -
                                 Sigmoid(k, TraceScoreForWhite(&samples[i].position, &trace));
                e += d * d;
            }
            sums[t] = e;
        });
    }
    for (std::thread &th : pool)
        th.join();
    double e = 0;
    for (const double s : sums)
        e += s;
    return e / double(samples.size());
}

// K minimising the error of the given scores against the results or the targets, by
// golden-section search.
double FitK(const std::vector<Sample> &samples, const std::vector<int> &scores, bool on_result) {
    double a = 0.1, b = 3.0;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 40; i++) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (Error(samples, scores, c, on_result) < Error(samples, scores, d, on_result)) {
            b = d;
        } else {
            a = c;
        }
    }
    return (a + b) / 2;
}

// The error against the results alone (K refitted), which keeps blended runs comparable with
// runs against the results.
void PrintResultError(const std::vector<Sample> &samples, const std::vector<int> &scores) {
    const double k = FitK(samples, scores, true);
    printf("error against the results %.6f (K %.4f)\n", Error(samples, scores, k, true), k);
}

bool InGroups(const std::string &groups, const char *group) {
    const std::string list = "," + groups + ",";
    return list.find("," + std::string(group) + ",") != std::string::npos;
}

// Entries the evaluation never reads: pawns on the first and last ranks, threats against no
// piece or against a pawn by a pawn, safe checks by no piece or by a pawn.
bool Unused(const Weight &w, int i) {
    const bool pawn_rank = !strcmp(w.name, "PassedPawn") || !strcmp(w.name, "PassedPawnBlocked") ||
                           !strcmp(w.name, "PassedPawnConnected") ||
                           !strcmp(w.name, "PassedFreePath") || !strcmp(w.name, "PassedSafePath");
    if (pawn_rank) return i == 0 || i == 7;
    if (!strncmp(w.name, "ThreatByPawn", 12) || !strcmp(w.name, "SafeCheck") ||
        !strcmp(w.name, "KingAttackerWeight") || !strcmp(w.name, "KingDangerCheck"))
        return i <= Pawn;
    if (!strncmp(w.name, "ThreatBy", 8) || !strncmp(w.name, "Hanging", 7)) return i == 0;
    return false;
}

// Step sizes: coarse for large table entries, fine for small weights, one sixteenth for scales.
int StepFor(const Weight &w, int i) {
    if (strstr(w.name, "Scale")) return 1;
    const int v = std::abs(w.values[i]);
    return v >= 200 ? 20 : v >= 40 ? 10 : 5;
}

// Sixteenths stay within 0..16, and the shelter scales within what the pawn cache can hold.
bool InRange(const Weight &w, int v) {
    if (strstr(w.name, "Files")) return v >= 0 && v <= 30;
    if (strstr(w.name, "Scale")) return v >= 0 && v <= 16;
    return true;
}

int ParseOptions(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--positions" && more) {
            o->positions = strtoul(argv[++i], nullptr, 10);
        } else if (a == "--threads" && more) {
            o->threads = atoi(argv[++i]);
        } else if (a == "--groups" && more) {
            o->groups = argv[++i];
        } else if (a == "--passes" && more) {
            o->passes = atoi(argv[++i]);
        } else if (a == "--max-table" && more) {
            o->max_table = atoi(argv[++i]);
        } else if (a == "--minutes" && more) {
            o->minutes = atof(argv[++i]);
        } else if (a == "--load" && more) {
            o->load = argv[++i];
        } else if (a == "--out" && more) {
            o->out = argv[++i];
        } else if (a == "--lambda" && more) {
            o->lambda = std::clamp(atof(argv[++i]), 0.0, 1.0);
        } else if (a == "--keep" && more) {
            o->keep = argv[++i];
        } else if (a == "--write-source" && more) {
            o->write_source = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            return 1;
        } else {
            o->data.push_back(a);
        }
    }
    if (o->threads < 1) o->threads = 1;
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (ParseOptions(argc, argv, &o)) return 2;
    Verbosity = 0;
    InitEngine(1 << 20); // small caches: the quiet test clears them for every position
    if (!o.load.empty() && LoadWeights(o.load.c_str()) < 0) {
        fprintf(stderr, "cannot load weights from %s\n", o.load.c_str());
        return 1;
    }
    if (!o.write_source.empty()) return WriteWeightsSource(o.write_source.c_str()) ? 0 : 1;
    if (o.data.empty()) {
        fprintf(stderr, "usage: velk_tune [options] DATA...\n");
        return 2;
    }

    const double start = Now();
    std::vector<Sample> samples = LoadSamples(o);
    if (samples.empty()) return 1;
    if (!o.keep.empty()) return 0;
    printf("filtered in %.0f s\n", Now() - start);
    if (o.lambda > 0) {
        // The labelled scores become expected results through their own link to the results.
        std::vector<int> labels;
        for (const Sample &s : samples)
            labels.push_back(s.score);
        const double ks = FitK(samples, labels, true);
        for (Sample &s : samples)
            s.target = float(o.lambda * Sigmoid(ks, s.score) + (1 - o.lambda) * s.result);
        printf("labelled scores: K = %.4f, error against the results %.6f\n", ks,
               Error(samples, labels, ks, true));
    }
    std::vector<int> scores;
    Scores(samples, o.threads, &scores);
    const double k = FitK(samples, scores, false);
    const double before = Error(samples, o.threads, k);
    printf("K = %.4f, error before %.6f (lambda %.2f)\n", k, before, o.lambda);
    if (o.lambda > 0) PrintResultError(samples, scores);
    fflush(stdout);

    double best = before;
    for (int pass = 0; pass < o.passes && Now() - start < o.minutes * 60; pass++) {
        int changed = 0;
        for (int wi = 0; wi < WeightTableSize; wi++) {
            const Weight &w = WeightTable[wi];
            if (!InGroups(o.groups, w.group) || w.count > o.max_table) continue;
            for (int i = 0; i < w.count; i++) {
                if (Unused(w, i)) continue;
                if (Now() - start > o.minutes * 60) break;
                const int old = w.values[i], step = StepFor(w, i);
                // One step either way; a step that helps is repeated while it goes on helping.
                int best_value = old;
                for (const int delta : {step, -step}) {
                    for (int v = old + delta, n = 0; n < 8 && InRange(w, v); v += delta, n++) {
                        w.values[i] = v;
                        const double e = Error(samples, o.threads, k);
                        if (e >= best) break;
                        best = e;
                        best_value = v;
                    }
                    if (best_value != old) break;
                }
                w.values[i] = best_value;
                if (best_value != old) changed++;
            }
        }
        printf("pass %d: %d weights changed, error %.6f, %.0f s\n", pass + 1, changed, best,
               Now() - start);
        fflush(stdout);
        SaveWeights(o.out.c_str());
        if (!changed) break;
    }
    printf("error before %.6f, after %.6f (K %.4f, %zu positions)\n", before,
           Error(samples, o.threads, k), k, samples.size());
    if (o.lambda > 0) {
        Scores(samples, o.threads, &scores);
        PrintResultError(samples, scores);
    }
    return SaveWeights(o.out.c_str()) ? 0 : 1;
}

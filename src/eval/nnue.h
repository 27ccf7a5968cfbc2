// The evaluation network: reading its file, the accumulators kept for the positions a game and
// its search visit, and the network's score. The classical evaluation (score.h) stays whole
// beside it; score.cpp decides which of the two the search gets.
#pragma once

#include <cstdint>
#include <string>

struct Position;

// The shipped network, looked for like the other shipped data.
inline constexpr char DefaultNetworkFile[] = "velk.nnue";

// The file's layout (little-endian): "VELKNNUE", version, inputs, hidden size H, output buckets
// B (uint32 each); int16 feature weights [768][H] (feature-major) and biases [H]; int16 output
// weights [B][2H] (the side to move's half first) and int32 output biases [B]; a uint32 length
// and that many bytes of description; the FNV-1a 64-bit hash of all the bytes before it.
constexpr uint32_t NetworkVersion = 1;
constexpr int NetworkInputs = 768;
constexpr int NetworkMinHidden = 16, NetworkMaxHidden = 1024, NetworkMaxBuckets = 32;
constexpr int NetworkQA = 255, NetworkQB = 64;

// Reads a network file; a name that does not open in the working directory is looked for among
// the shipped data. On success the network replaces the loaded one; on failure no network stays
// loaded (the classical evaluation runs) and *error says why, starting with the name.
bool LoadNetwork(const char *name, std::string *error);
void UnloadNetwork();
bool NetworkLoaded();

// "velk.nnue, 768 -> 2 x 256 -> 1" for the loaded network, "" without one.
std::string NetworkSummary();
// The text the file carries on how it was made.
std::string NetworkDescription();

// Whether the search's evaluation is the network; only a loaded network can be switched on, and
// unloading switches it off. Returns whether the network is now on.
bool SetNetworkOn(bool on);
bool NetworkOn();

// Mixed into the keys of the score cache: 0 for the classical evaluation, a value of its own for
// each network file, so that no evaluation finds another's scores and a switch clears nothing.
extern uint64_t NetworkCacheSalt;

// The choice of evaluation that the start-up keys, the console and the UCI options make: the
// network file (DefaultNetworkFile until one is named) and whether the search uses it.
void ChooseNetworkFile(const char *name);
void ChooseNetwork(bool on);
const std::string &ChosenNetworkFile();
bool NetworkChosen();
// Loads the chosen file unless it is the one loaded and not named again since, then switches the
// network on or off as chosen (off when it cannot be loaded). Returns "" or why the file cannot be
// used.
std::string ApplyNetworkChoice();

// The network's score of p in centipawns from the side to move's view (a network must be
// loaded). The accumulators come from the nearest position kept for this thread.
int NetworkScore(const Position *p);

// The same computed from the board alone, keeping nothing.
int NetworkScoreFromScratch(const Position *p);

// The accumulators of p (White's perspective and Black's, NetworkHidden() values each) as the
// search's evaluation gets them, and as computed from the board alone: the two are always equal.
void KeptAccumulators(const Position *p, int16_t *white, int16_t *black);
void FreshAccumulators(const Position *p, int16_t *white, int16_t *black);

// The hidden size of the loaded network (0 without one).
int NetworkHidden();

// The input feature of a piece of colour c, kind k (0 pawn .. 5 king) on square s, for the
// perspective of side view: own pieces first, Black's board turned upside down.
constexpr int FeatureIndex(int view, int c, int k, int s) {
    return ((c == view ? 0 : 1) * 6 + k) * 64 + (view == 0 ? s : s ^ 56);
}

// FNV-1a 64-bit of a byte range, continuing from h (the file's checksum).
constexpr uint64_t FnvOffset = 0xcbf29ce484222325ULL;
uint64_t Fnv1a64(const unsigned char *data, size_t size, uint64_t h = FnvOffset);

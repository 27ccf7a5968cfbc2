#include "search/threads.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board/position.h"
#include "eval/cache.h"
#include "eval/score.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_data.h"
#include "search/search_io.h"

int SearchThreads = 1;

namespace {

constexpr int MaxThreads = 256;

struct Helper {
    std::thread thread;
    SearchData *sd;
    Position *position;
};

std::vector<Helper> Helpers;
int Running = 0; // helpers running now
int Counted = 0; // helpers of the latest search, whose nodes HelperNodes sums
// Each helper's count on a cache line of its own: the main thread reads them all.
struct alignas(64) Count {
    std::atomic<uint32_t> nodes;
};
Count Published[MaxThreads];

void RunHelper(SearchData *sd) {
    // Without caches of its own the helper leaves the search to the others.
    if (AllocateThreadCaches()) {
        SetRootTables(sd->position); // the evaluation's root tables are each thread's own
        BeginThreadHashCounts();
        IterateInt(sd);
        EndThreadHashCounts();
        FreeThreadCaches();
    }
    PublishNodes(sd->thread_index, sd->nodes_cnt + sd->qnodes_cnt);
}

} // namespace

int MaxSearchThreads() {
    const unsigned int cores = std::thread::hardware_concurrency();
    if (cores < 1) return 1;
    return cores < unsigned(MaxThreads) ? int(cores) : MaxThreads;
}

int SetSearchThreads(int n) {
    const int most = MaxSearchThreads();
    SearchThreads = n < 1 ? 1 : n > most ? most : n;
    return SearchThreads;
}

void StartHelpers(const SearchData *main) {
    StopHelpers();
    // "quit" ends the program from inside a search: the helpers stop before anything they use
    // is destroyed.
    static const bool stopped_at_exit = atexit(StopHelpers) == 0;
    (void)stopped_at_exit;
    for (int i = 1; i < MaxThreads; i++)
        Published[i].nodes.store(0, std::memory_order_relaxed);
    for (int i = 1; i < SearchThreads; i++) {
        Position *p = ClonePosition(main->position);
        SearchData *sd = CreateSearchData(p);
        sd->limits = main->limits;
        sd->limits.mode = Analyzing; // no clock of its own
        sd->progress.nodes_per_check = main->progress.nodes_per_check;
        sd->master = false;
        sd->helper = true;
        sd->thread_index = i;
        Helpers.push_back({std::thread(RunHelper, sd), sd, p});
    }
    Running = Counted = static_cast<int>(Helpers.size());
}

void StopHelpers() {
    if (Helpers.empty()) return;
    const int was = AbortSearch.exchange(1);
    for (Helper &h : Helpers) {
        h.thread.join();
        FreeSearchData(h.sd);
        FreePosition(h.position);
    }
    Helpers.clear();
    Running = 0;
    AbortSearch = was;
}

int HelpersRunning() {
    return Running;
}

uint32_t HelperNodes() {
    uint32_t sum = 0;
    // The helpers of this search: a thread count changed meanwhile counts from the next one.
    for (int i = 1; i <= Counted; i++)
        sum += Published[i].nodes.load(std::memory_order_relaxed);
    return sum;
}

void PublishNodes(int thread_index, uint32_t nodes) {
    Published[thread_index].nodes.store(nodes, std::memory_order_relaxed);
}

#include "search_fixture.h"

namespace search_test {

FixedDepthResult SearchToDepth(Position *p, int depth) {
    Quiet quiet;
    const int saved_mode = SearchMode;
    const int saved_max = MaxSearchDepth;
    SearchMode = Analyzing;  // no clock-driven stops
    MaxSearchDepth = depth + 1;
    AbortSearch = 0;
    TotalNodes = 0;
    StartTime = CurTime = WallTimeStart = GetTime();
    SoftLimit = SoftLimit2 = HardLimit = StartTime;
    InitScore(p);
    AgeHashTable();
    SearchDataPtr sd(CreateSearchData(p));
    sd->master = false;
    IterateInt(sd.get());
    FixedDepthResult r;
    r.best = sd->best_move;
    r.score = RootScore;
    r.nodes = sd->nodes_cnt;
    r.qnodes = sd->qnodes_cnt;
    const uint32_t ext[7] = {ChkExt, DblExt, DiscExt, SingExt, RCExt, PPExt, ZZExt};
    for (int i = 0; i < 7; i++) r.extensions[i] = ext[i];
    SearchMode = saved_mode;
    MaxSearchDepth = saved_max;
    return r;
}

}  // namespace search_test

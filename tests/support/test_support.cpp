#include "test_support.h"

#include <fstream>
#include <sstream>

#include "board/init.h"
#include "board/random.h"
#include "driver/utils.h"
#include "endgame/recog.h"
#include "search/hashtable.h"

void InitEngineForTests() {
    // Start-up tables are added here as their modules are built.
    InitMoves();
    InitAll();
    HashInit();
    int verbosity = Verbosity;
    Verbosity = 0; // the default-size tables, without the sizes line
    AllocateHT();
    Verbosity = verbosity;
    RecogInit();
}

std::string SharedData(const std::string &name) {
    return std::string(VELK_SHARED_DIR) + "/data/" + name;
}

std::vector<std::string> PerftPositions() {
    std::ifstream in(SharedData("perft.epd"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line.substr(0, line.find(';')));
    return lines;
}

std::vector<std::string> EpdPositions(const std::string &name) {
    std::vector<std::string> fens;
    std::ifstream in(SharedData(name));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string board, side, castle, ep;
        if (words >> board >> side >> castle >> ep)
            fens.push_back(board + " " + side + " " + castle + " " + ep);
    }
    return fens;
}

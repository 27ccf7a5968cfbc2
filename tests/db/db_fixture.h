// Runs each database test in a fresh working directory with no shipped databases in reach,
// and with the in-memory databases dropped before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include <vector>

#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookcheck.h"
#include "db/bookup.h"
#include "db/eco.h"
#include "db/learn.h"
#include "db/pgn.h"
#include "db/polyglot.h"
#include "db/tree.h"

// Plays SAN moves from the start; every move must be legal.
inline Position *Play(const std::vector<std::string> &moves) {
    Position *p = InitialPosition();
    for (const std::string &m : moves) {
        move_t move = ParseSAN(p, m.c_str());
        EXPECT_NE(move, 0) << m;
        if (move) DoMove(p, move);
    }
    return p;
}

// The ways a database file gets spoilt, for tables of cases: bits flipped (one of them in the
// first record's key size, so that the damage shows), the last byte cut off, random bytes of the
// same length, nothing at all.
struct Spoil {
    const char *what;
    std::string (*apply)(const std::string &file);
};

inline const std::vector<Spoil> &Spoils() {
    static const std::vector<Spoil> spoils = {
        {"flipped bits",
         [](const std::string &f) {
             std::string b = f;
             b[4] = char(b[4] ^ 0x08);
             b[b.size() - 3] = char(b[b.size() - 3] ^ 0x01);
             return b;
         }},
        {"cut by one byte", [](const std::string &f) { return f.substr(0, f.size() - 1); }},
        {"random bytes",
         [](const std::string &f) {
             std::mt19937 rng(7);
             std::string b(f.size(), '\0');
             for (char &c : b)
                 c = char(rng());
             return b;
         }},
        {"zero length", [](const std::string &) { return std::string(); }},
    };
    return spoils;
}

class DbTest : public ::testing::Test {
  public:
    static void Write(const std::string &name, const std::string &text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string Read(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string &name) { return access(name.c_str(), F_OK) == 0; }
    // A small "Eco.db" in the working directory that classifies 1. e4 and 1. d4: the book
    // builder needs one.
    static void WriteEcoDb() {
        Write("eco.txt", "[B00 King's Pawn]\n1. e4\n[A40 Queen's Pawn]\n1. d4\n");
        testing::internal::CaptureStdout();
        ParseEcoPgn(const_cast<char *>("eco.txt"));
        testing::internal::GetCapturedStdout();
        CloseEco();
    }

  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
        char templ[] = "/tmp/velk-db-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        saved_dirs_[0] = DatabaseDirectories[0];
        saved_dirs_[1] = DatabaseDirectories[1];
        DatabaseDirectories[0] = DatabaseDirectories[1] = nullptr;
        DropDatabases();
    }
    void TearDown() override {
        DropDatabases();
        DatabaseDirectories[0] = saved_dirs_[0];
        DatabaseDirectories[1] = saved_dirs_[1];
        EXPECT_EQ(chdir(old_dir_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    static void DropDatabases() {
        CloseBook();
        SetPolyglotBook(nullptr);
        CloseBookCheck();
        CloseEco();
        CloseLearnDB();
    }
    std::string dir_;

  private:
    char old_dir_[4096];
    const char *saved_dirs_[2];
};

// Self-test of the configuration document reader, run by the "--test" option.
#pragma once

struct YamlSelfTest {
    const char *name;
    bool (*run)(); // prints what failed and answers false
};

extern const YamlSelfTest YamlSelfTests[];
extern const int YamlSelfTestCount;

// Runs every case; answers the number of failed cases.
int TestAllYaml();

// The "--test" option: runs the self-test and ends the program with status 0 when every case
// passed, 1 otherwise.
[[noreturn]] void RunAllTests();

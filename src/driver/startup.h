// Program start-up: configuration file, command-line options, banner.
#pragma once

#include <cstdint>

extern char EGTBPath[1024];       // tablebase directories, from the "tbpath" key
extern bool AutoSave;             // rewrite the running game after every step
extern char AutoSaveFileName[64]; // chosen by "new"
// The hash size asked for by "ht=" and "-ht" (the last one read decides); allocated once both
// are read, before the banner.
extern int64_t HashRequest;

// The whole start-up in its fixed order, then the state machine; returns main's exit status.
int StartUp(int argc, char **argv);

// Reads ".velkrc" (else "Velk.ini") in the working directory: "key=value" lines with the keys
// ht, tbpath, cpu, autosave, resign, polybook, evalfile and nnue; "#" starts a comment line. Every
// other non-blank line is reported as not understood, one message per line.
void ProcessRCFile();
void ProcessOptions(int argc, char **argv);
void ShowVersion();
// "Evaluation: network <file, shape> ..." or "Evaluation: classical ...", the banner's line.
void PrintEvaluationChoice(const char *indent);

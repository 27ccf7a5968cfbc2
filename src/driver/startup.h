// Program start-up: configuration file, command-line options, banner.
#pragma once

extern char EGTBPath[1024];       // tablebase directories, from the "tbpath" key
extern bool AutoSave;             // rewrite the running game after every step
extern char AutoSaveFileName[64]; // chosen by "new"

// The whole start-up in its fixed order, then the state machine; returns main's exit status.
int StartUp(int argc, char **argv);

void ProcessRCFile();
void ProcessOptions(int argc, char **argv);
void ShowVersion();

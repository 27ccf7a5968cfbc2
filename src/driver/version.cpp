/*
 * Holds the fixed texts shown to the user: the start-up banner, the two halves of the licence and
 * the command-line help. The include is needed for linking as well as for the names: a const array
 * at namespace scope is local to its file unless an extern declaration comes first, and the header
 * supplies it.
 */
#include "driver/version.h"

// The name and version here are a second copy of VelkName, which goes out in the XBoard feature
// line, so change both together.
const char BannerText[] =
    "Velk 0.9.6-pre AB, a chess engine and workbench\n"
    "    Copyright (c) 2026 The Velk developers\n"
    "    MIT licence: type \"warranty\" and \"distribution\" for its terms.\n";

// The header declares this array without a size, so other files must rely on the terminating null;
// sizeof works only here, after the definition.
const char WarrantyText[] =
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n"
    "\n";

const char DistributionText[] =
    "\n"
    "Copyright (c) 2026 The Velk developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n";

// Defaults such as 64m and depth 9 are plain text here, so a change in the code that applies them
// does not reach this help. Descriptions start after 19 characters; an entry too long for that,
// like --datagen, puts its description on the next line at the same indent.
const char UsageText[] =
    "Usage: velk [options]\n"
    "\n"
    "Options:\n"
    "  -ht <size>       hash tables in total: 64m (the default), 256m, 512k, ...\n"
    "  --bench [depth]  search the benchmark positions to a fixed depth (default 9) and print\n"
    "                   the node count, the search signature\n"
    "  --datagen FILE [games=N] [depth=N | nodes=N] [seed=S] [random=PLIES]\n"
    "                   self-play training positions appended to FILE as FEN;score;result\n"
    "  --test           run the configuration reader's self-test and exit\n"
    "  --help, -h       print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Start-up file: \".velkrc\", else \"Velk.ini\", in the working directory; one key=value\n"
    "per line, \"#\" at the start of a line for a comment; the command line overrides it:\n"
    "  ht=<size>        hash tables in total, as -ht\n"
    "  tbpath=<dirs>    tablebase directories (default TB)\n"
    "  autosave=true    save the running game after every move (added to the book next start)\n"
    "  polybook=<file>  also play from a Polyglot opening book (.bin); Book.db is asked first\n"
    "  resign=off       never resign under an interface (default: resign lost games)\n"
    "  evalfile=<file>  the evaluation network (default velk.nnue, among the shipped data)\n"
    "  nnue=on          evaluate with the network (default off: the classical evaluation)\n"
    "  cpu=<n>          search threads, 1 (the default) to the number of cores\n"
    "\n"
    "At the console \"help\" lists the commands; \"xboard\" switches to the XBoard protocol.\n";

// The engine's options that UCI, XBoard and the console set alike, each from its own command:
// their ranges and the checks of the values given.
#pragma once

// The principal variations a search shows, best first, from an option's text (1 to 64); false
// (nothing changed) for any other text.
bool SetMultiPV(const char *text);

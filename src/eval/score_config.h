// The evaluation's weights read from a configuration document ("conf").
#pragma once

// Loads the piece values from knight.value, bishop.value, rook.value and queen.value, and every
// other weight of the weight table under its own name: one number for a single weight, a bracket
// list of all its numbers for a table (the names and numbers of a weight file). An unknown name or
// a bad value is reported by name and skipped; the other entries still apply. True when a value
// was stored: material sums and cached scores made before are then stale.
bool ReadScoringConfig(const char *file_name);

// Piece values read from a configuration document ("conf").
#pragma once

// Loads knight.value, bishop.value, rook.value and queen.value from the file into Value[].
// True when a value was stored: material sums and cached scores made before are then stale.
bool ReadScoringConfig(const char *file_name);

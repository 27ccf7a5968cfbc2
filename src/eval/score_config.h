// Piece values read from a configuration document ("conf").
#pragma once

// Loads knight.value, bishop.value, rook.value and queen.value from the file into Value[].
void ReadScoringConfig(const char *file_name);

// Program name, banner and licence texts.
#pragma once

// The engine's name as announced to interfaces and written into saved games.
inline constexpr char VelkName[] = "Velk 0.9.6-pre AB";

extern const char BannerText[];
extern const char WarrantyText[];     // the disclaimer paragraph of the licence
extern const char DistributionText[]; // the permission paragraphs of the licence
// "velk --help": the options and the start-up file's keys.
extern const char UsageText[];

#pragma once

// The rows of the table: each figure measured, judged against its goal and formatted. What is
// measured comes in as the raw figures of game_runs.h, output_figures.h and pacing_figures.h.

#include <vector>

#include "bench_table.h"
#include "game_runs.h"
#include "games/game_entries.h"
#include "output_figures.h"
#include "pace_design.h"
#include "pacing_figures.h"

namespace quorble::bench {

// The game's pacing code in this process: speedCount, a step and a pass, a squash frame's delay.
void pacingRows(Table& table, const PacingFigures& pacing);
// Every game (each run at each level) against the design at the speedCount measured in this
// process under the same load: its median frame period within the tolerance. The games' own
// periods go to the notes.
void paceRows(Table& table, const GameEntry& game, double speedCount, const PaceSet& set,
              const char* load, double tolerance);
// speedCount x pass length as the binary shows it, from each game's level 1 and level 3 frame
// periods (paces: by the games' table).
void passLengthRow(Table& table, const std::vector<PaceSet>& paces);
void outputRow(Table& table, const char* game, const OutputFigures& out);
void f8AtMenuRow(Table& table, const Latencies& latencies);
void f8InRallyRow(Table& table, const Latencies& latencies);
void escInRallyRow(Table& table, const std::vector<double>& escTimes, double speedCount);
void keyToLevelScreenRow(Table& table, const Latencies& latencies);
void startUpRow(Table& table, const Latencies& latencies, const std::vector<double>& echoStarts);
void costRows(Table& table, const CostFigures& cost);

}  // namespace quorble::bench

// Drawing ODDSGAP's table as an SVG chart: White's score per rating
// difference as points sized by their number of games, the predicted score
// as a line, with axes, grid and labels.
#pragma once

#include <string>
#include <vector>

#include "gap_table.h"

namespace gapchart {

/// The whole SVG document for `rows`. Every row with games gives one point
/// (a circle of class "game"), its area in proportion to its games, the
/// largest row drawn at the largest radius; rows without games give none.
/// The predicted score of every row makes the line. The horizontal axis
/// spans the rows' differences (at least -400 to +400), the vertical one 0
/// to 100 percent.
std::string renderSvg(const std::vector<GapRow>& rows);

}  // namespace gapchart

// GAPCHART: draws the table ODDSGAP prints (from a file or standard input)
// as an SVG chart.
#pragma once

#include <string>

namespace gapchart {

/// Reads the table from `input` ("-" for standard input) and writes the
/// chart to `output` ("-" for standard output). Messages go to standard
/// error; returns the exit status.
int drawChart(const std::string& input, const std::string& output);

/// The whole program: arguments as main receives them; returns the exit status.
int run(int argc, char** argv);

}  // namespace gapchart

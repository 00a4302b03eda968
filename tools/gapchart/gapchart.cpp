#include "gapchart.h"

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "gap_table.h"
#include "svg_chart.h"

namespace gapchart {

namespace {

void printUsage(FILE* out) {
  std::fprintf(out,
               "Syntax: GAPCHART [table [chart.svg]]\n"
               "where \"table\" is the table ODDSGAP wrote (\"-\" or none: standard input)\n"
               "and \"chart.svg\" is the chart to write (\"-\" or none: standard output)\n\n"
               "ODDSGAP MAINBASE.CBF | GAPCHART > oddsgap.svg\n");
}

// fread returns 0 both at the end and on an error, so ferror tells the two apart. On false, text
// holds what came before the error.
bool readAll(FILE* file, std::string& text) {
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return !std::ferror(file);
}

}  // namespace

int drawChart(const std::string& input, const std::string& output) {
  const bool fromStdin = input == "-";
  FILE* in = fromStdin ? stdin : std::fopen(input.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "Cannot open file %s\n", input.c_str());
    return 1;
  }
  std::string text;
  const bool read = readAll(in, text);
  if (!fromStdin) std::fclose(in);
  const char* inputName = fromStdin ? "standard input" : input.c_str();
  if (!read) {
    std::fprintf(stderr, "Cannot read %s\n", inputName);
    return 1;
  }

  const GapTable table = parseGapTable(text);
  if (table.badLine != 0) {
    std::fprintf(stderr, "Line %d of %s is not a row of ODDSGAP's table\n", table.badLine,
                 inputName);
    return 1;
  }
  if (table.rows.empty()) {
    std::fprintf(stderr, "No rows in %s\n", inputName);
    return 1;
  }

  const std::string svg = renderSvg(table.rows);
  const bool toStdout = output == "-";
  FILE* out = toStdout ? stdout : std::fopen(output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "Cannot open output file %s\n", output.c_str());
    return 1;
  }
  bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  // The flush or close stands first in the condition so that it runs even after a short fwrite.
  // Buffered data may fail to reach its target only at this point.
  written = (toStdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "Cannot write %s\n", toStdout ? "the chart to standard output"
                                                       : output.c_str());
    return 1;
  }
  unsigned long long games = 0, points = 0;
  for (const GapRow& row : table.rows) {
    games += row.games;
    // Adds 1 for a row with games, so points matches the number of circles renderSvg draws.
    points += row.games != 0;
  }
  std::fprintf(stderr, "%zu rows, %llu points, %llu games charted\n", table.rows.size(), points,
               games);
  return 0;
}

int run(int argc, char** argv) {
  if (const auto answered = gamebase::answerHelpOrVersion(argc, argv, "GAPCHART", printUsage))
    return *answered;
  // "-h" or "--help" followed by more arguments is a mistake.
  if (argc > 3 || (argc > 1 && (std::strcmp(argv[1], "-h") == 0 ||
                                std::strcmp(argv[1], "--help") == 0))) {
    printUsage(stderr);
    return 1;
  }
  return drawChart(argc > 1 ? argv[1] : "-", argc > 2 ? argv[2] : "-");
}

}  // namespace gapchart

/*
 * Builds the SVG text by appending elements to one string in the order they are painted:
 * background, grid and axes, predicted line, circles, legend, each over what came before.
 * renderSvg first goes through all rows for the range of differences and the largest and total
 * games, since the scale and the radii depend on them. One Scale then gives the coordinates for
 * the axes, the line and the circles, which keeps them aligned.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace gapchart {

namespace {

// The drawing area inside the picture, in SVG user units.
constexpr double kWidth = 860, kHeight = 520;
constexpr double kLeft = 70, kRight = 30, kTop = 50, kBottom = 60;
// 860 - 70 - 30 = 760 units wide; the height below is 520 - 50 - 60 = 410.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr double kSmallestRadius = 1.5, kLargestRadius = 9;

// printf into a std::string; numbers come out in the C locale's form.
void add(std::string& out, const char* format, ...) {
  // One call adds at most 511 characters and vsnprintf cuts off the rest, so long runs such as the
  // polyline's points are added piece by piece.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
}

// Maps data to picture units. With the default range, difference 0 lies at 70 + 400 / 800 * 760 =
// 450. renderSvg only ever widens the range, so it does not shrink to zero width, which x could
// not divide by.
struct Scale {
  int low = -400, high = 400;
  double x(double difference) const {
    return kLeft + (difference - low) / double(high - low) * kPlotWidth;
  }
  static double y(double percent) {
    // SVG's y grows downwards, so 100 percent lies at 50, 0 percent at 460, and 50 percent at 50 +
    // 0.5 * 410 = 255. The clamp puts values outside 0 to 100 on the plot's edge.
    return kTop + (100 - std::clamp(percent, 0.0, 100.0)) / 100 * kPlotHeight;
  }
};

void drawAxes(std::string& out, const Scale& scale) {
  out += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (int p = 0; p <= 100; p += 10)
    add(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, Scale::y(p),
        kLeft + kPlotWidth, Scale::y(p));
  // Grid lines and labels every 100 points, from the first multiple of 100
  // inside the range.
  const int first = scale.low >= 0 ? (scale.low + 99) / 100 * 100 : -(-scale.low / 100 * 100);
  // A low end of -450 gives first = -400, as the integer division drops the odd 50 towards zero.
  for (int d = first; d <= scale.high; d += 100)
    if (d >= scale.low)
      add(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", scale.x(d), kTop,
          scale.x(d), kTop + kPlotHeight);
  out += "</g>\n";

  out += "<g class=\"axes\" stroke=\"#000000\" stroke-width=\"1\">\n";
  add(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, kTop + kPlotHeight,
      kLeft + kPlotWidth, kTop + kPlotHeight);
  add(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, kTop, kLeft,
      kTop + kPlotHeight);
  out += "</g>\n";

  out += "<g class=\"labels\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
  for (int p = 0; p <= 100; p += 10)
    add(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d%%</text>\n", kLeft - 6,
        Scale::y(p) + 4, p);
  // Zero has its own format because %+d would print it as "+0".
  for (int d = first; d <= scale.high; d += 100)
    if (d >= scale.low)
      add(out, d == 0 ? "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n"
                      : "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%+d</text>\n",
          scale.x(d), kTop + kPlotHeight + 18, d);
  add(out,
      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">"
      "Rating difference (White's rating minus Black's)</text>\n",
      kLeft + kPlotWidth / 2, kHeight - 14);
  add(out,
      "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
      "White's score</text>\n",
      kTop + kPlotHeight / 2);
  add(out,
      "<text x=\"%.1f\" y=\"26\" text-anchor=\"middle\" font-size=\"16\">"
      "White's score per rating difference</text>\n",
      kWidth / 2);
  out += "</g>\n";
}

void drawLegend(std::string& out, uint64_t games) {
  const double x = kLeft + 16, y = kTop + 18;
  out += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"12\">\n";
  add(out,
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" "
      "stroke-width=\"2\"/>\n",
      x, y, x + 24, y);
  add(out, "<text x=\"%.1f\" y=\"%.1f\">predicted score</text>\n", x + 32, y + 4);
  add(out,
      "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"#2c6fbb\" fill-opacity=\"0.6\" "
      "stroke=\"#1b4f8a\"/>\n",
      x + 12, y + 20);
  add(out, "<text x=\"%.1f\" y=\"%.1f\">White's score (area: games; %llu in all)</text>\n",
      x + 32, y + 24, static_cast<unsigned long long>(games));
  out += "</g>\n";
}

}  // namespace

std::string renderSvg(const std::vector<GapRow>& rows) {
  Scale scale;
  uint64_t largest = 0, total = 0;
  for (const GapRow& row : rows) {
    scale.low = std::min(scale.low, row.difference);
    scale.high = std::max(scale.high, row.difference);
    largest = std::max(largest, row.games);
    total += row.games;
  }

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add(out,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
      "viewBox=\"0 0 %.0f %.0f\">\n",
      kWidth, kHeight, kWidth, kHeight);
  out += "<title>White's score per rating difference</title>\n";
  add(out, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", kWidth, kHeight);
  drawAxes(out, scale);

  if (!rows.empty()) {
    out += "<polyline class=\"predicted\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2\" "
           "points=\"";
    for (size_t i = 0; i < rows.size(); ++i)
      add(out, "%s%.1f,%.1f", i == 0 ? "" : " ", scale.x(rows[i].difference),
          Scale::y(rows[i].predicted));
    out += "\"/>\n";
  }

  out += "<g class=\"games\" fill=\"#2c6fbb\" fill-opacity=\"0.6\" stroke=\"#1b4f8a\">\n";
  for (const GapRow& row : rows) {
    // Besides leaving out empty rows, this keeps the division below from meeting a largest of 0,
    // which occurs only when no row has games.
    if (row.games == 0) continue;
    // The square root ties the games to the circle's area rather than its width: a row with a
    // quarter of the largest count gets 1.5 + 7.5 * 0.5 = 5.25, and the largest row gets 9.
    const double radius =
        kSmallestRadius +
        (kLargestRadius - kSmallestRadius) * std::sqrt(double(row.games) / double(largest));
    add(out,
        "<circle class=\"game\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.2f\">"
        "<title>%+d: %.1f%% in %llu games</title></circle>\n",
        scale.x(row.difference), Scale::y(row.score), radius, row.difference, row.score,
        static_cast<unsigned long long>(row.games));
  }
  out += "</g>\n";
  // This also holds when rows is empty, where the polyline is left out too.
  if (total == 0)
    add(out,
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-family=\"sans-serif\" "
        "font-size=\"14\">No game in the table</text>\n",
        kLeft + kPlotWidth / 2, kTop + kPlotHeight * 0.75);
  drawLegend(out, total);
  out += "</svg>\n";
  return out;
}

}  // namespace gapchart

/*
 * Checks renderSvg mainly by parsing its output with a small XML reader, so the tests depend on
 * elements and attributes and not on line layout. The helper table makes 161 rows from two
 * functions of the row number, parsed turns the SVG into a flat list of elements, withClass picks
 * the circles or the line from it, and number reads their coordinates. The reader has a test of
 * its own, since the chart tests would mean little if it accepted malformed text.
 */
#include "svg_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace gapchart {
namespace {

// One element of a parsed document, with its attributes.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// A strict little XML reader, enough for what a chart holds: a declaration,
// elements with quoted attributes, text with entity references, and one root.
// Returns false, with the reason in `error`, for anything that is not
// well-formed; fills `elements` in document order.
bool parseXml(const std::string& xml, std::vector<Element>& elements, std::string& error) {
  // i is the reading position, open the stack of elements not yet closed, and roots counts the
  // elements begun while that stack is empty. Each round takes the text up to the next '<', then
  // one comment, end tag or start tag. Elements are appended, so a caller's earlier entries stay,
  // and on failure those read so far remain.
  size_t i = 0;
  std::vector<std::string> open;
  int roots = 0;
  auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           c == '.';
  };
  // Fails on a bare '<' and on an ampersand that does not begin a known entity: "a & b" has no
  // semicolon after the ampersand and is refused. After "&#", whatever stands before the semicolon
  // passes.
  auto checkText = [&](const std::string& text) {
    for (size_t p = 0; p < text.size(); ++p) {
      if (text[p] == '<') return false;
      if (text[p] != '&') continue;
      const size_t semi = text.find(';', p);
      if (semi == std::string::npos) return false;
      const std::string entity = text.substr(p + 1, semi - p - 1);
      if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" &&
          entity != "apos" && entity.rfind("#", 0) != 0)
        return false;
    }
    return true;
  };
  if (xml.rfind("<?xml ", 0) == 0) {
    i = xml.find("?>");
    if (i == std::string::npos) return error = "unfinished declaration", false;
    i += 2;
  }
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    const std::string text = xml.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (!checkText(text)) return error = "bad text: " + text, false;
    // As text, only spaces and newlines may stand before or after the root.
    if (open.empty() && text.find_first_not_of(" \n") != std::string::npos)
      return error = "text outside the root", false;
    if (lt == std::string::npos) break;
    i = lt + 1;
    if (xml.compare(i, 3, "!--") == 0) {
      i = xml.find("-->", i);
      if (i == std::string::npos) return error = "unfinished comment", false;
      i += 3;
      continue;
    }
    const bool closing = xml[i] == '/';
    if (closing) ++i;
    size_t start = i;
    while (i < xml.size() && isNameChar(xml[i])) ++i;
    const std::string name = xml.substr(start, i - start);
    // This is also what refuses "1 < 2": the text ends at the '<', and the space after it is no
    // name character.
    if (name.empty()) return error = "tag without a name", false;
    if (closing) {
      if (open.empty() || open.back() != name) return error = "mismatched </" + name + ">", false;
      open.pop_back();
      // i may equal the length here; indexing a const string there gives a zero character, which
      // fails the comparison.
      if (xml[i] != '>') return error = "bad end tag " + name, false;
      ++i;
      continue;
    }
    Element element{name, {}};
    while (true) {
      while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
      if (i >= xml.size()) return error = "unfinished tag " + name, false;
      if (xml[i] == '>' || xml.compare(i, 2, "/>") == 0) break;
      start = i;
      while (i < xml.size() && isNameChar(xml[i])) ++i;
      const std::string attribute = xml.substr(start, i - start);
      // Evaluated from left to right: xml[i + 1] is read only when xml[i] is '=', so the index is
      // at most the length.
      if (attribute.empty() || xml[i] != '=' || xml[i + 1] != '"')
        return error = "bad attribute in " + name, false;
      const size_t end = xml.find('"', i + 2);
      if (end == std::string::npos) return error = "unfinished attribute", false;
      const std::string value = xml.substr(i + 2, end - i - 2);
      if (!checkText(value)) return error = "bad attribute value " + value, false;
      // emplace leaves an existing key alone and returns false in second, which reveals a repeated
      // attribute.
      if (!element.attributes.emplace(attribute, value).second)
        return error = "attribute given twice: " + attribute, false;
      i = end + 1;
    }
    if (open.empty() && ++roots > 1) return error = "second root " + name, false;
    elements.push_back(element);
    // An element ending in "/>" does not go on the stack, as no end tag will follow it.
    if (xml[i] == '/') {
      i += 2;
    } else {
      open.push_back(name);
      ++i;
    }
  }
  if (!open.empty()) return error = "unclosed <" + open.back() + ">", false;
  if (roots != 1) return error = "no root", false;
  return true;
}

std::vector<Element> parsed(const std::string& svg) {
  std::vector<Element> elements;
  std::string error;
  // EXPECT lets the function go on and return its elements; ASSERT returns without a value and so
  // needs a void function.
  EXPECT_TRUE(parseXml(svg, elements, error)) << error;
  return elements;
}

std::vector<Element> withClass(const std::vector<Element>& elements, const std::string& name,
                               const std::string& cls) {
  std::vector<Element> found;
  for (const Element& e : elements) {
    auto it = e.attributes.find("class");
    if (e.name == name && it != e.attributes.end() && it->second == cls) found.push_back(e);
  }
  return found;
}

double number(const Element& e, const std::string& attribute) {
  // at throws when the attribute is missing, so a missing one cannot pass as 0.
  return std::strtod(e.attributes.at(attribute).c_str(), nullptr);
}

// A table of ODDSGAP's 161 rows with `games(k)` games in row k and White
// scoring `score(k)` percent.
template <typename Games, typename Score>
std::vector<GapRow> table(Games games, Score score) {
  std::vector<GapRow> rows;
  for (int k = 0; k < 161; ++k) {
    GapRow row;
    row.difference = -400 + 5 * k;
    row.games = games(k);
    row.score = row.games ? score(k) : 0;
    // The Elo expectation in percent: difference 0 gives 50, +400 gives 100 - 100 / 11 = 90.9, and
    // -400 gives 9.1.
    row.predicted = 100 - 100 / (1 + std::pow(10.0, row.difference / 400.0));
    rows.push_back(row);
  }
  return rows;
}

TEST(XmlReader, RefusesWhatIsNotWellFormed) {
  std::vector<Element> elements;
  std::string error;
  for (const char* bad : {"<svg><g></svg></g>", "<svg>", "<svg a=\"1\" a=\"2\"/>",
                          "<svg a=1/>", "<svg>a & b</svg>", "<svg/><svg/>", "<svg>1 < 2</svg>"})
    EXPECT_FALSE(parseXml(bad, elements, error)) << bad;
  EXPECT_TRUE(parseXml("<?xml version=\"1.0\"?>\n<svg><g a=\"&amp;\">x&lt;</g></svg>\n",
                       elements, error))
      << error;
}

TEST(SvgChart, OnePointPerRowWithGamesAndALineThroughEveryRow) {
  // Games in every third row only: the others are empty rows.
  const auto rows = table([](int k) { return k % 3 == 0 ? uint64_t(k + 1) : 0; },
                          [](int k) { return k * 100.0 / 160; });
  const auto elements = parsed(renderSvg(rows));
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements.front().name, "svg");
  EXPECT_EQ(elements.front().attributes.at("xmlns"), "http://www.w3.org/2000/svg");

  const auto points = withClass(elements, "circle", "game");
  ASSERT_EQ(points.size(), 54u);  // rows 0, 3, ..., 159
  const auto lines = withClass(elements, "polyline", "predicted");
  ASSERT_EQ(lines.size(), 1u);
  const std::string& vertices = lines[0].attributes.at("points");
  // Each vertex has one comma, so this counts 161 vertices, the rows without games included.
  EXPECT_EQ(std::count(vertices.begin(), vertices.end(), ','), 161);

  // Left to right by difference, higher scores higher up (smaller y), and
  // the row with the most games drawn largest.
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_GT(number(points[i], "cx"), number(points[i - 1], "cx"));
    EXPECT_LT(number(points[i], "cy"), number(points[i - 1], "cy"));
    // The radii are printed to two decimals, and even the closest pair, 157 and 160 games, still
    // differs: 8.93 and 9.00.
    EXPECT_GT(number(points[i], "r"), number(points[i - 1], "r"));
  }
}

TEST(SvgChart, PointAndLineShareTheirScale) {
  // One row at 0 with White scoring exactly what the model predicts: its
  // point lies on the line.
  const auto rows = table([](int k) { return k == 80 ? uint64_t(7) : 0; },
                          [](int) { return 50.0; });
  const auto elements = parsed(renderSvg(rows));
  const auto points = withClass(elements, "circle", "game");
  ASSERT_EQ(points.size(), 1u);
  const std::string vertices = withClass(elements, "polyline", "predicted")[0].attributes.at(
      "points");
  char expected[64];
  // Formatting the numbers read back with renderSvg's own %.1f gives its text again, here
  // "450.0,255.0".
  std::snprintf(expected, sizeof expected, "%.1f,%.1f", number(points[0], "cx"),
                number(points[0], "cy"));
  EXPECT_NE(vertices.find(expected), std::string::npos) << expected << " in " << vertices;
}

TEST(SvgChart, TableWithoutGamesHasTheLineAndNoPoint) {
  const auto rows = table([](int) { return uint64_t(0); }, [](int) { return 0.0; });
  const std::string svg = renderSvg(rows);
  const auto elements = parsed(svg);
  // The legend's sample circle has no class attribute, so it is not counted.
  EXPECT_TRUE(withClass(elements, "circle", "game").empty());
  EXPECT_EQ(withClass(elements, "polyline", "predicted").size(), 1u);
  EXPECT_NE(svg.find("No game in the table"), std::string::npos);
}

}  // namespace
}  // namespace gapchart

/*
 * Turns numbers, labels and axis ranges into the text and tick values of SVG pictures.
 */
#include "output/svg_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvor {

ByteText decimalText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

ByteText svgCoordinate(double value) { return decimalText(value, 2); }

// Where char is signed, bytes from 0x80 up are negative and so fall under the 0x20 test.
ByteText escapedXml(const ByteText& text) {
  ByteText escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c < 0x20 || c > 0x7E)
      escaped += '?';
    else
      escaped += c;
  }
  return escaped;
}

// A step of 0.05 gives 2, one of 20 gives 0.
int tickDecimals(double step) {
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// Rounding the count keeps the last tick when the division falls just short.
std::vector<double> axisTicks(const Axis& axis) {
  std::vector<double> values;
  const auto count = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  for (int i = 0; i <= count; ++i) values.push_back(axis.low + i * axis.step);
  return values;
}

}  // namespace kelvor

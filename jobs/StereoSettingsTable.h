// The stereo settings of the built-in and the OpenCV matchers, each written
// once as a row: its names on every front end (command-line option, Python
// keyword and property, summary.json key, context-file key, widget label),
// its range, its help texts and its getter and setter on the C interface.
// The `stelox` command's parser and help, the match job's settings copying
// and summary, the Python module's Context properties and MatchJob keywords
// and the demo's tool box read the rows instead of spelling the settings
// again; a new setting is one row here.
//
// Only the public C interface is used, so every deliverable can link this.
#ifndef STELOX_JOBS_STEREOSETTINGSTABLE_H
#define STELOX_JOBS_STEREOSETTINGSTABLE_H

#include "stelox.h"

#include <array>
#include <string>
#include <vector>

namespace SteloxSettings {

enum class Matcher {
  Builtin,
  OpenCv
};

// How a value reads: a switch (0 or 1), a whole number, a real number, one
// of named choices (the C enumeration's value), or the low byte of the code
// of pixels a validation rejects (0 to 255).
enum class Kind {
  OnOff,
  Whole,
  Real,
  Choice,
  Mapping
};

struct Choice {
  const char* name;   // command-line and Python keyword value, summary value
  const char* label;  // widget label
  int value;          // the C enumeration's value
};

// A setting's values: one number in [0], or two for a pair such as the
// disparity range (minimum, maximum). Whole numbers, bytes, floats and
// enumerations are exact in a double.
using Value = std::array<double, 2>;

using Getter = SteloxError (*)(SteloxContext, Value&);
using Setter = SteloxError (*)(SteloxContext, const Value&);

struct Setting {
  const char* key;    // unique; also the Python Context property
  const char* label;  // widget label
  Matcher matcher;
  Kind kind;
  int count;  // values: 1, or 2 for a pair
  // Range of each value as the setter documents it, and a widget's step
  // (2 for odd sizes). An infinite maximum: no upper bound (a widget picks
  // its own).
  double minimum;
  double maximum;
  double step;
  std::vector<Choice> choices;  // Kind::Choice only
  // Command-line option of `stelox match` and `stelox batch`, or nullptr;
  // the names of its values in the help (empty: from the kind or the
  // choices), and its help, lines separated by '\n'.
  const char* option;
  const char* optionValues;
  const char* help;
  const char* keyword;                     // MatchJob and match_files keyword, or nullptr
  std::array<const char*, 2> summaryKeys;  // summary.json key per value, or nullptr
  const char* contextKey;                  // key of the context file the library writes, or nullptr
  const char* doc;                         // Python property doc
  Getter get;
  Setter set;
  // How the match job carries the value to another context: set, unless a
  // wider setter takes every value a calibration may hold.
  Setter copy;
};

// The rows, in the order of the help and the summary. Pairs (count 2) come
// first in that order but are applied after the single values, since their
// bounds depend on them (the narrow configuration's largest disparity on
// the stereo mask): see appliedOrder().
const std::vector<Setting>& stereoSettings();

// The rows to set one after another on a context.
std::vector<const Setting*> appliedOrder();

// The row of that key (or option, or keyword); nullptr when there is none.
const Setting* settingByKey(const std::string& key);
const Setting* settingByOption(const std::string& option);
const Setting* settingByKeyword(const std::string& keyword);

// The names of the option's values in the help: "N", "on|off",
// "band-pass|gradient", "MIN MAX".
std::string optionValues(const Setting& setting);

// The value as summary.json writes it: true/false, a quoted choice name, or
// a number.
std::string summaryText(const Setting& setting, double value);

// The choice of that name, or nullptr.
const Choice* choiceByName(const Setting& setting, const std::string& name);

// "'a' or 'b'" / "a, b or c" lists of the choice names, for messages.
std::string choiceList(const Setting& setting, const char* quote, const char* lastSeparator);

}  // namespace SteloxSettings

#endif

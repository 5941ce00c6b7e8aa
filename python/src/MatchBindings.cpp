// The pair-matching job of `stelox match` and `stelox batch` in Python: the
// same job on the same options writes the same files, whichever front end
// (a shell, a Python thread, a Dask worker) runs it.
#include "MatchBindings.h"

#include "FilePath.h"
#include "MatchJob.h"
#include "PairList.h"

#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace SteloxPython {

namespace py = pybind11;

namespace {

// Failure and any value outside the enumeration both fall out of the switch and become "failure".
// These strings are the kind that stelox.MatchError carries.
const char* kindName(SteloxCli::MatchError::Kind kind)
{
  switch (kind) {
  case SteloxCli::MatchError::Kind::Usage:
    return "usage";
  case SteloxCli::MatchError::Kind::Interrupted:
    return "interrupted";
  case SteloxCli::MatchError::Kind::Failure:
    break;
  }
  return "failure";
}

// A job error carried to Python as stelox.MatchError(kind, message).
struct JobError {
  std::string kind;
  std::string message;
};

// Work is run and a MatchError is rethrown as JobError, which the translator registered in
// addMatchJob turns into stelox.MatchError. Other exceptions pass through unchanged. Because
// work()'s result is returned, one wrapper serves the constructor, run, findPairs and the void
// check.
template <typename Work>
auto translated(Work&& work)
{
  try {
    return work();
  } catch (const SteloxCli::MatchError& error) {
    throw JobError{kindName(error.kind()), error.what()};
  }
}

template <typename T>
std::optional<T> optionalArgument(const py::object& value)
{
  if (value.is_none())
    return std::nullopt;
  return value.cast<T>();
}

// The value of a settings table row's keyword: a bool for a switch, a
// choice's name, a pair of ints, an int or a float.
SteloxSettings::Value keywordValue(const SteloxSettings::Setting& row, const py::object& value)
{
  using SteloxSettings::Kind;
  // The kinds are tested in a fixed order. A switch becomes {1, 0} or {0, 0}. A choice name is
  // replaced by its enumeration value. Single values leave the second slot 0. A failed cast
  // escapes as py::cast_error, which toOptions turns into TypeError.
  if (row.kind == Kind::OnOff)
    return {value.cast<bool>() ? 1.0 : 0.0, 0.0};
  if (row.kind == Kind::Choice) {
    const std::string name = value.cast<std::string>();
    const SteloxSettings::Choice* choice = SteloxSettings::choiceByName(row, name);
    if (!choice)
      throw py::value_error(std::string(row.keyword) + ": expected " + SteloxSettings::choiceList(row, "'", " or ") +
                            ", got '" + name + "'");
    return {static_cast<double>(choice->value), 0.0};
  }
  // Pairs are tested before Real, so a pair is always cast to two ints. For example, a disparity
  // of (0, 64) becomes {0.0, 64.0}.
  if (row.count == 2) {
    const auto pair = value.cast<std::pair<int, int>>();
    return {static_cast<double>(pair.first), static_cast<double>(pair.second)};
  }
  if (row.kind == Kind::Real)
    return {value.cast<double>(), 0.0};
  return {static_cast<double>(value.cast<int>()), 0.0};
}

// Keywords are handled one at a time in the order Python passes them. None is skipped, so the
// MatchOptions default stays. Names are compared down the chain and the first match wins, so a
// table row whose keyword equals an earlier fixed name is never reached.
SteloxCli::MatchOptions toOptions(const py::kwargs& arguments)
{
  SteloxCli::MatchOptions options;
  for (const auto& item : arguments) {
    const std::string key = item.first.cast<std::string>();
    const py::object value = py::reinterpret_borrow<py::object>(item.second);
    if (value.is_none())
      continue;
    try {
      if (key == "context") {
        options.contextFile = value.cast<FilePath>().text;
      } else if (key == "rectified") {
        const auto focalAndBaseline = value.cast<std::pair<double, double>>();
        // This sets only the rectified fields and leaves contextFile as it is.
        options.rectified = true;
        options.focalLength = focalAndBaseline.first;
        options.baseline = focalAndBaseline.second;
      } else if (key == "configuration") {
        const std::string name = value.cast<std::string>();
        if (name != "narrow" && name != "wide")
          throw py::value_error("configuration: expected 'narrow' or 'wide', got '" + name + "'");
        options.configuration = name == "wide" ? SteloxCameraConfigurationWide : SteloxCameraConfigurationNarrow;
      } else if (key == "resolution") {
        const auto size = value.cast<std::pair<int, int>>();
        options.outputRows = size.first;
        options.outputCols = size.second;
      } else if (key == "reference") {
        const std::string name = value.cast<std::string>();
        if (name != "left" && name != "right")
          throw py::value_error("reference: expected 'left' or 'right', got '" + name + "'");
        options.reference = name == "left" ? SteloxCli::Reference::Left : SteloxCli::Reference::Right;
      } else if (key == "algorithm") {
        const std::string name = value.cast<std::string>();
        if (name == SteloxCli::algorithmName(SteloxCli::Algorithm::Builtin))
          options.algorithm = SteloxCli::Algorithm::Builtin;
        else if (name == SteloxCli::algorithmName(SteloxCli::Algorithm::BlockMatching))
          options.algorithm = SteloxCli::Algorithm::BlockMatching;
        else if (name == SteloxCli::algorithmName(SteloxCli::Algorithm::SemiGlobal))
          options.algorithm = SteloxCli::Algorithm::SemiGlobal;
        else
          throw py::value_error("algorithm: expected 'builtin', 'bm' or 'sgbm', got '" + name + "'");
      } else if (key == "recommended") {
        options.recommended = value.cast<bool>();
      } else if (key == "bits") {
        options.bits = value.cast<int>();
      } else if (key == "dense") {
        options.dense = value.cast<bool>();
      } else if (const SteloxSettings::Setting* row = SteloxSettings::settingByKeyword(key)) {
        // Values are stored under the row's key, not its keyword, so options.settings uses the
        // names the table gives every other front end.
        options.settings[row->key] = keywordValue(*row, value);
      } else if (key == "transform") {
        options.transformFile = value.cast<FilePath>().text;
      } else if (key == "outputs") {
        // A given list replaces the default set: the bits start at 0 and each entry's bits are
        // ORed in. An empty list therefore leaves outputs at 0 without an error.
        options.outputs = 0;
        for (const py::handle entry : value) {
          const std::string name = py::str(entry).cast<std::string>();
          // An entry containing a comma is refused instead of being split, so each entry names one
          // output. For example, ["disparity", "cloud"] gives both, while "disparity,cloud" raises
          // ValueError.
          const unsigned bits = name.find(',') == std::string::npos ? SteloxCli::outputsFromNames(name) : 0;
          if (bits == 0)
            throw py::value_error("outputs: unknown output '" + name + "' (" + SteloxCli::kOutputNames + ")");
          options.outputs |= bits;
        }
      } else {
        throw py::type_error("unexpected option '" + key + "'");
      }
    } catch (const py::cast_error&) {
      // A cast failure inside one keyword becomes TypeError naming the keyword and the value's
      // type. For example, resolution="640x480" gives "resolution: wrong type str". ValueErrors
      // raised above are not cast errors and pass through unchanged.
      throw py::type_error(key + ": wrong type " + py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    }
  }
  return options;
}

// Each warning of a run as a stelox.SteloxWarning; the GIL is held.
void warnAll(const std::vector<SteloxCli::MatchWarning>& warnings)
{
  // Runs without warnings skip the module import. If a warnings filter turns a warning into an
  // exception, PyErr_WarnEx returns non-zero, and the exception propagates before the remaining
  // warnings and before run returns its dict.
  if (warnings.empty())
    return;
  const py::object category = py::module_::import("stelox").attr("SteloxWarning");
  for (const SteloxCli::MatchWarning& warning : warnings)
    if (PyErr_WarnEx(category.ptr(), warning.text.c_str(), 1) != 0)
      throw py::error_already_set();
}

// The report's times go under times_ms, and the warnings appear here as text as well as being
// raised by warnAll.
py::dict toDict(const SteloxCli::MatchReport& report)
{
  py::dict times;
  times["load"] = report.times.load;
  times["rectify"] = report.times.rectify;
  times["stereo"] = report.times.stereo;
  times["points"] = report.times.points;
  times["write"] = report.times.write;
  times["total"] = report.times.total;
  py::dict out;
  out["input_size"] = py::make_tuple(report.inputRows, report.inputCols);
  out["output_size"] = py::make_tuple(report.outputRows, report.outputCols);
  out["valid_pixels"] = report.validPixels;
  out["valid_density"] = report.validDensity;
  out["cloud_points"] = report.cloudPoints;
  out["times_ms"] = times;
  out["files"] = report.files;
  py::list warnings;
  for (const SteloxCli::MatchWarning& warning : report.warnings)
    warnings.append(warning.text);
  out["warnings"] = warnings;
  return out;
}

// A job with its lock: a MatchJob's contexts serve one thread at a time.
class PyMatchJob {
public:
  explicit PyMatchJob(const py::kwargs& arguments)
      : m_job(translated([&] { return std::make_unique<SteloxCli::MatchJob>(toOptions(arguments)); }))
  {}

  void check()
  {
    // The GIL is released before the lock is taken, so a thread waiting for another call on this
    // job does not stop other Python threads.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> guard(m_lock);
    translated([&] { m_job->check(); });
  }

  py::dict run(const FilePath& left, const std::optional<FilePath>& right, const FilePath& outputDir)
  {
    SteloxCli::MatchReport report;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> guard(m_lock);
      // The lambda reads only C++ strings, so it runs without the GIL. A missing right side
      // becomes an empty string, which the job takes as one side-by-side file.
      report = translated([&] {
        return m_job->run(SteloxCli::PairFiles{left.text, right ? right->text : std::string()}, outputDir.text);
      });
    }
    // Raising warnings and building the dict both need the GIL, so they happen after the locked
    // section ends.
    warnAll(report.warnings);
    return toDict(report);
  }

private:
  std::unique_ptr<SteloxCli::MatchJob> m_job;
  // The mutex makes PyMatchJob neither copyable nor movable. pybind11 builds it in place, and
  // match_files uses it as a temporary.
  std::mutex m_lock;
};

// The options' doc; the stereo settings' keywords come from the table.
std::string optionsDoc()
{
  // "  the stereo settings KEYWORD, ...", wrapped before column 77.
  std::vector<std::string> words;
  // Each keyword in table order gets a trailing comma, and the last one's comma is then dropped.
  for (const SteloxSettings::Setting& row : SteloxSettings::stereoSettings())
    if (row.keyword)
      words.push_back(std::string(row.keyword) + ",");
  words.back().pop_back();
  std::string keywords = "  the stereo settings";
  std::size_t column = keywords.size();
  for (const std::string& word : words) {
    // A word moves to a new line indented five columns when it would reach past column 76. For
    // example, at column 70 a 7-character word would end at 78, so it starts a new line and the
    // column becomes 5 + 1 + 7 = 13.
    if (column + 1 + word.size() > 76) {
      keywords += "\n     ";
      column = 5;
    }
    keywords += " " + word;
    column += 1 + word.size();
  }
  return R"doc(Options (keyword only, None keeps the default):
  context: calibration or context file, or
  rectified: (focal_length, baseline) for pairs that are already rectified
      (pixels, metres); exactly one of the two;
  configuration: 'narrow' or 'wide'; resolution: (rows, cols) of the output;
  reference: 'left' (default, maps of the left image as OpenCV and the
      Middlebury data have them) or 'right' (the library's own);
  algorithm: 'builtin', 'bm' or 'sgbm'; recommended: the library's
      recommended setting before the settings below; dense: the library's
      recommended dense setting (semi-global aggregation) after it;
)doc" + keywords +
         R"doc(;
      disparity: (minimum, maximum), maximum excluded; prefilter: 'band-pass'
      or 'gradient';
  bits: significant bits of 16-bit images whose files do not state them;
  transform: camera-to-world transform file for cloud.ply;
  outputs: names from rectified, disparity, valid, codes (disparity.pgm),
      colour, depth, cloud, all (default all; summary.json always).
The options are those of `stelox match` and `stelox batch` (--context,
--rectified, --size as resolution, --disparity, ...).)doc";
}

}  // namespace

void addMatchJob(py::module_& module)
{
  // The module must already define MatchError when this runs, or attr throws. The released
  // reference keeps the type alive for the static handle that the translator uses.
  static py::handle errorType = py::object(module.attr("MatchError")).release();
  // Only JobError is handled here: it is rethrown and set as the Python error MatchError(kind,
  // message). Other exceptions escape this translator and are left to other translators.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised)
        std::rethrow_exception(raised);
    } catch (const JobError& error) {
      const py::object instance = errorType(error.kind, error.message);
      PyErr_SetObject(errorType.ptr(), instance.ptr());
    }
  });

  const std::string jobDoc = std::string(R"doc(The pair-matching job of `stelox match` and `stelox batch`.

MatchJob(**options) checks the options (MatchError 'usage' when they
contradict each other); run(left, right, out_dir) matches one pair of image
files into out_dir under the fixed names (rectified-left.png,
rectified-right.png, disparity.png, valid.png, disparity.pgm,
disparity-colour.png, depth.tiff, cloud.ply, summary.json), each file complete
or absent, and returns the report as a dict. A job reuses its contexts for
pairs of one size; calls on one job are serialised, separate jobs run in
parallel.

)doc") + optionsDoc();
  // The constructor takes only keyword arguments, so every option is keyword only, and MatchJob()
  // with none builds a job on the defaults.
  py::class_<PyMatchJob>(module, "MatchJob", jobDoc.c_str())
      .def(py::init<const py::kwargs&>())
      .def("check", &PyMatchJob::check,
           "Loads the calibration and applies every setting once (MatchError before the first pair).")
      .def("run", &PyMatchJob::run, py::arg("left"), py::arg("right"), py::arg("out_dir"),
           "Matches one pair (right None: left is one side-by-side file) into out_dir; returns the report.");

  const std::string matchDoc =
      std::string(R"doc(Matches one pair of image files into out_dir: MatchJob(**options).run(left, right, out_dir).

)doc") +
      optionsDoc();
  // Each call builds a fresh job, so contexts are never reused between calls.
  module.def(
      "match_files",
      [](const FilePath& left, const std::optional<FilePath>& right, const FilePath& outputDir,
         const py::kwargs& options) { return PyMatchJob(options).run(left, right, outputDir); },
      py::arg("left"), py::arg("right"), py::arg("out_dir"), matchDoc.c_str());

  module.def(
      "find_pairs",
      [](const FilePath& folderOrList, bool sideBySide) {
        std::vector<SteloxCli::NamedPair> pairs;
        {
          py::gil_scoped_release release;
          // The search runs without the GIL, and an empty right file name becomes None in the
          // tuple.
          pairs = translated([&] { return SteloxCli::findPairs(folderOrList.text, sideBySide); });
        }
        py::list out;
        for (const SteloxCli::NamedPair& pair : pairs)
          out.append(py::make_tuple(pair.name, pair.files.left,
                                    pair.files.right.empty() ? py::object(py::none()) : py::str(pair.files.right)));
        return out;
      },
      py::arg("folder_or_list"), py::arg("side_by_side") = false,
      R"doc(The pairs `stelox batch` finds in a folder (searched with its subfolders) or a list file:
a list of (name, left, right), name the pair's output folder relative to the
batch's output folder, right None for a side-by-side file.)doc");
}

}  // namespace SteloxPython

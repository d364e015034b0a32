// One whole index run, timed: an installation is laid out in a temporary folder (a monthly
// precipitation series of 200 locations and 600 months by default), Vorseld prepares the run,
// batrun runs "cyclix.bat" and "copycalcselect.bat" with the built Feedix, Quantor and Partix as the
// program files of "kobrast\sub".
//
// Then the same locations are passed once more without batrun, each program started directly
// with the redirections the batch file gives it, so the time of the run splits into Feedix, the
// calculator, Partix and what batrun adds (copies, echo, starting through the batch file). Both
// passes must leave the same index series files.
//
//   index_run_bench [--locations N] [--months M] [--lengths 1,3,6,12] [--runs R]
//
// Times are wall-clock; cpu is user + system time of the started processes, from the kernel.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only locations, months, lengths and runs can be changed by parse; the years stay fixed. With the
// first year 1951 and 600 months the series covers 1951 to 2000, so the calibration period 1961 to
// 1990 lies inside it.
struct Options {
  int locations = 200;
  int months = 600;
  int first_year = 1951;
  int cal_begin = 1961;
  int cal_end = 1990;
  std::vector<int> lengths{1, 3, 6, 12};
  int runs = 3;
};

struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of the child processes
  // Times add field by field, so the per-location runs of one program in a pass sum into one
  // Timing.
  Timing& operator+=(const Timing& t) {
    wall += t.wall;
    cpu += t.cpu;
    return *this;
  }
};

// The built programs are taken from DTK_PROGRAM_DIR with no extension; lay_out copies them under
// the names the batch files use.
std::string program(const char* name) { return std::string(DTK_PROGRAM_DIR) + "/" + name; }

void write_file(const fs::path& p, const std::string& content) {
  // The stream state is checked after the write, so a failed open or a failed write both throw.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string read_file(const fs::path& p) {
  // The stream is not checked: a file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A timeval of 2 s and 500000 µs gives 2.5.
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Starts `exe` in `cwd` with standard input and output from and to the files named (empty: none),
// waits for it and returns its wall and processor time.
Timing run(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd, const std::string& in,
           const std::string& out) {
  // The clock starts before fork, so the wall time includes creating the process and loading the
  // program.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // 126 marks a failed setup and 127 a failed exec; the parent sees a nonzero status and throws.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // Standard error always goes to /dev/null, so a failing program leaves only its exit status.
    int fin = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    int fout = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int ferr = open("/dev/null", O_WRONLY);
    if (fin < 0 || fout < 0 || ferr < 0) _exit(126);
    dup2(fin, 0);
    dup2(fout, 1);
    dup2(ferr, 2);
    // argv[0] is the full path of the program.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  Timing t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // The message shows the raw wait status, so an exit code of 1 appears as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(exe + " ended with status " + std::to_string(status) + " in " + cwd.string());
  }
  return t;
}

// A precipitation series with dry months and a skewed spread of wet ones, the same for every run.
std::string monthly_series(const Options& o) {
  // The first line holds the location numbers 10001 on, separated by blanks; each month line holds
  // the year, the month and the values, also separated by blanks.
  std::string s;
  for (int j = 1; j <= o.locations; ++j) s += (j > 1 ? " " : "") + std::to_string(10000 + j);
  s += "\r\n";
  // The generator starts from a fixed state and goes through locations within a month, so a given
  // --locations and --months always give the same series.
  std::uint32_t state = 12345;
  char buf[32];
  for (int r = 0; r < o.months; ++r) {
    s += std::to_string(o.first_year + r / 12) + " " + std::to_string(r % 12 + 1);
    for (int j = 0; j < o.locations; ++j) {
      state = state * 1664525u + 1013904223u;
      // Only the upper 24 bits of the 32-bit state are used.
      const std::uint32_t u = state >> 8;
      const double x = (u % 1000) / 1000.0;
      // About one value in 17 is a dry month; the others are 400 times x cubed, so small values
      // dominate: x = 0.5 gives 50.0, and the largest, x = 0.999, gives about 398.8.
      const double v = u % 17 == 0 ? 0.0 : 400.0 * x * x * x;
      std::snprintf(buf, sizeof buf, " %.1f", v);
      s += buf;
    }
    s += "\r\n";
  }
  return s;
}

// kobrast holds the series, the parameter files and the programs under sub; kobramund is where
// one_pass reads the results of the batrun pass.
struct Installation {
  fs::path root;
  fs::path kobrast;
  fs::path kobramund;
};

Installation lay_out(const std::string& series) {
  Installation in;
  char templ[] = "/tmp/dtk-index-run-XXXXXX";
  // mkdtemp replaces the Xs in place, so templ then holds the name of the new folder.
  if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
  in.root = templ;
  in.kobrast = in.root / "kobrast";
  in.kobramund = in.root / "kobramund";
  fs::create_directories(in.kobrast / "sub");
  fs::create_directories(in.kobrast / "work");
  fs::create_directories(in.kobramund);
  write_file(in.kobrast / "precmonthly.ser", series);
  write_file(in.kobrast / "tab_char.txt", "\t\r\n");
  // enter.txt is a single line end; the direct pass feeds it as standard input to Feedix and
  // Partix.
  write_file(in.kobrast / "enter.txt", "\r\n");
  for (const char* name : {"spi.par", "spi1.par", "spi2.par", "cyclix.bat", "copycalcselect.bat", "ms_precip.txt",
                           "ms.spi"}) {
    write_file(in.kobrast / name, "\r\n");
  }
  // All 24 spi and wor files are created, whatever lengths are asked for.
  for (int k = 1; k <= 24; ++k) {
    write_file(in.kobrast / ("spi" + std::to_string(k) + ".ser"), "\r\n");
    write_file(in.kobrast / "work" / ("wor" + std::to_string(k) + ".ser"), "\r\n");
  }
  write_file(in.kobrast / "work" / "work.ser", "\r\n");
  const auto exe = fs::copy_options::overwrite_existing;
  fs::copy_file(program("feedix"), in.kobrast / "sub" / "feedix.exe", exe);
  fs::copy_file(program("quantor"), in.kobrast / "sub" / "Quantor.exe", exe);
  fs::copy_file(program("partix"), in.kobrast / "sub" / "partix.exe", exe);
  return in;
}

std::string dialogue(const Options& o) {
  // The answers come one per line with LF endings: locations, calibration begin and end, the
  // number of lengths, then each length; the defaults give 200, 1961, 1990, 4, 1, 3, 6 and 12.
  std::string s = std::to_string(o.locations) + "\n" + std::to_string(o.cal_begin) + "\n" + std::to_string(o.cal_end) +
                  "\n" + std::to_string(o.lengths.size()) + "\n";
  for (int k : o.lengths) s += std::to_string(k) + "\n";
  return s;
}

Timing prepare(const Options& o, const Installation& in) {
  // The answers file lies in root, outside kobrast, and Vorseld's output is discarded.
  write_file(in.root / "answers", dialogue(o));
  return run(program("vorseld"), {}, in.kobrast, (in.root / "answers").string(), "");
}

std::vector<std::string> index_files(const Options& o, const fs::path& folder) {
  std::vector<std::string> files;
  // Files are read in the order of --lengths, so both passes are compared length by length; a
  // missing file compares as empty.
  for (int k : o.lengths) files.push_back(read_file(folder / ("spi" + std::to_string(k) + ".ser")));
  return files;
}

struct Pass {
  // vorseld, batch and copy are single runs; feedix, quantor and partix are sums over the
  // locations; direct is the wall time of the whole direct loop.
  Timing vorseld, batch, copy;
  Timing feedix, quantor, partix, direct;
};

// The run through batrun, then the same locations started directly.
Pass one_pass(const Options& o, const Installation& in) {
  Pass p;
  p.vorseld = prepare(o, in);
  p.batch = run(program("batrun"), {"cyclix.bat"}, in.kobrast, "", "");
  p.copy = run(program("batrun"), {"copycalcselect.bat"}, in.kobrast, "", "");
  // The batrun results are read before the second prepare, which runs Vorseld again in the same
  // installation.
  const std::vector<std::string> through_batrun = index_files(o, in.kobramund);

  // This second Vorseld run is not timed; it prepares kobrast again, and every file in work is
  // then copied into kobrast under the same name.
  prepare(o, in);
  for (const auto& entry : fs::directory_iterator(in.kobrast / "work")) {
    fs::copy_file(entry.path(), in.kobrast / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  // With the defaults the calculator is started as "-bc 1961 -ec 1990 1 3 6 12".
  std::vector<std::string> calculator_args{"-bc", std::to_string(o.cal_begin), "-ec", std::to_string(o.cal_end)};
  for (int k : o.lengths) calculator_args.push_back(std::to_string(k));
  const std::string enter = (in.kobrast / "enter.txt").string();
  // The clock spans the whole loop, so direct.wall also holds the time between the started
  // programs, which the summed times of each program leave out.
  const auto start = std::chrono::steady_clock::now();
  for (int j = 1; j <= o.locations; ++j) {
    p.feedix += run(program("feedix"), {}, in.kobrast, enter, "");
    // The calculator reads ms_precip.txt and writes ms.spi in kobrast.
    p.quantor += run(program("quantor"), calculator_args, in.kobrast, (in.kobrast / "ms_precip.txt").string(),
                     (in.kobrast / "ms.spi").string());
    p.partix += run(program("partix"), {}, in.kobrast, enter, "");
  }
  p.direct.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // cpu is only the sum of the three programs' times, unlike wall.
  p.direct.cpu = p.feedix.cpu + p.quantor.cpu + p.partix.cpu;
  // The direct pass's files are read from kobrast, those of the batrun pass from kobramund.
  if (index_files(o, in.kobrast) != through_batrun) {
    throw std::runtime_error("the direct pass left other index series files than the run through batrun");
  }
  return p;
}

std::vector<int> parse_lengths(const std::string& text) {
  std::vector<int> lengths;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) lengths.push_back(std::stoi(item));
  return lengths;
}

Options parse(int argc, char** argv) {
  Options o;
  // Options come in key-value pairs; a last key without a value is ignored, and values are not
  // range-checked.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--locations") o.locations = std::stoi(value);
    else if (key == "--months") o.months = std::stoi(value);
    else if (key == "--lengths") o.lengths = parse_lengths(value);
    else if (key == "--runs") o.runs = std::stoi(value);
    else throw std::runtime_error("unknown option " + key);
  }
  return o;
}

// v is taken by value so sorting leaves the caller's data alone; with an even count the upper
// middle is taken, the third of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    const std::string series = monthly_series(o);
    std::vector<Pass> passes;
    for (int r = 0; r < o.runs; ++r) {
      // Each run lays out a fresh installation from the same series and removes it after its pass.
      const Installation in = lay_out(series);
      passes.push_back(one_pass(o, in));
      fs::remove_all(in.root);
    }
    // field is a pointer to a Pass member; wall and cpu get their medians separately, so the two
    // may come from different runs.
    auto pick = [&](auto field) {
      std::vector<double> wall, cpu;
      for (const Pass& p : passes) {
        wall.push_back((p.*field).wall);
        cpu.push_back((p.*field).cpu);
      }
      return Timing{median(wall), median(cpu)};
    };
    const double n = o.locations;
    std::printf("index run: %d locations, %d months, %zu run lengths, median of %d runs\n", o.locations, o.months,
                o.lengths.size(), o.runs);
    std::printf("%-34s %10s %10s %14s\n", "", "wall s", "cpu s", "wall ms/loc");
    auto row = [&](const char* what, Timing t, bool per_location) {
      if (per_location) {
        // The last column divides wall time by the locations: 12 s over 200 locations prints
        // 60.00.
        std::printf("%-34s %10.3f %10.3f %14.2f\n", what, t.wall, t.cpu, 1000.0 * t.wall / n);
      } else {
        std::printf("%-34s %10.3f %10.3f\n", what, t.wall, t.cpu);
      }
    };
    const Timing batch = pick(&Pass::batch);
    const Timing direct = pick(&Pass::direct);
    row("vorseld", pick(&Pass::vorseld), false);
    row("batrun cyclix.bat (whole run)", batch, true);
    row("batrun copycalcselect.bat", pick(&Pass::copy), false);
    row("direct: feedix", pick(&Pass::feedix), true);
    row("direct: quantor", pick(&Pass::quantor), true);
    row("direct: partix", pick(&Pass::partix), true);
    row("direct: all three", direct, true);
    // The difference of two medians, so it can come out negative when the two passes are close.
    row("batrun's share (whole - direct)", Timing{batch.wall - direct.wall, batch.cpu - direct.cpu}, true);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "index_run_bench: %s\n", e.what());
    return 1;
  }
}

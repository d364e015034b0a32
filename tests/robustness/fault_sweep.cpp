// The fault sweep over a whole run, and what it checks of every file after every fault.
#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "folders.h"
#include "frame_check.h"
#include "runners.h"
#include "sysio.h"

namespace dtk::testing {

namespace {

// One run's result: exit code and standard streams, the folder's files after it, and how many file
// operations the fault plan counted.
struct FaultRun {
  Outcome outcome;
  Files files;
  // Compared with fail_at: a run that counts fewer operations than that index ended before
  // reaching the fault.
  long calls = 0;
};

// Each run starts from the case's folder in a fresh scratch folder, so no run sees another's
// files; the sweep's fault-free runs pass fail_at 0.
FaultRun run_with(const FaultCase& c, long fail_at, Runner& runner, long short_at = 0) {
  ScratchFolder folder;
  put_files(c.files);
  sysio::FaultPlan plan;
  plan.fail_at = fail_at;
  plan.short_at = short_at;
  // The plan is local, so it is uninstalled on every way out, including an exception from the
  // runner, which is then rethrown; otherwise the I/O layer would keep a pointer to a destroyed
  // object.
  sysio::set_fault_plan(&plan);
  FaultRun r;
  try {
    r.outcome = runner.run(c.body, c.input);
  } catch (...) {
    sysio::set_fault_plan(nullptr);
    throw;
  }
  sysio::set_fault_plan(nullptr);
  r.calls = plan.calls;
  // Taken while the scratch folder still exists, before it goes out of scope at return.
  r.files = snapshot();
  return r;
}

// Pads the unit to two characters: 7 gives " 7", 12 gives "12". named_operation relies on that
// width.
std::string unit_field(int unit) { return unit < 10 ? " " + std::to_string(unit) : std::to_string(unit); }

std::string system_message(const Operation& op) {
  return "An I/O error was detected (system call=" + op.call +
         ", errno=5, system message=\"input/output error\", unit=" + unit_field(op.unit) + ").";
}

// The operation a system failure message names.
bool named_operation(const std::string& line, Operation& op) {
  static const std::string kHead = "An I/O error was detected (system call=";
  if (line.rfind(kHead, 0) != 0) return false;
  const std::size_t comma = line.find(',', kHead.size());
  if (comma == std::string::npos) return false;
  op.call = line.substr(kHead.size(), comma - kHead.size());
  const std::size_t u = line.rfind("unit=");
  // "unit=" (5 characters), a two-character unit and ")." (2) end the line exactly 9 characters
  // after "unit=", so a wider unit or trailing text is refused.
  if (u == std::string::npos || line.size() != u + 9) return false;
  op.unit = std::atoi(line.substr(u + 5, 2).c_str());
  // Rebuilding the message from the parsed call and unit, then comparing whole lines, rejects any
  // other difference, such as another errno or message text.
  return line == system_message(op);
}

// With of = "ab\r\ncd\r\n", the string "ab\r\n" passes; "ab\r" and "ab\r\nc" fail because they do
// not stop at a line end.
bool whole_line_prefix(const std::string& x, const std::string& of) {
  return !x.empty() && x.size() <= of.size() && of.compare(0, x.size(), x) == 0 && x.size() >= 2 &&
         x.compare(x.size() - 2, 2, "\r\n") == 0;
}

// Where an open that writes stands in the operations (1-based indices), and which of its unit's
// writing opens it is.
struct Episode {
  int unit = 0;
  int writing_open = 0;
  // All indices are 1-based positions in the operation list, so 0 means not seen yet.
  std::size_t open = 0;
  std::size_t first_write = 0;
  std::size_t last_write = 0;
  std::size_t close = 0;
};

// The writing opens of every unit, in order.
std::map<int, std::vector<Episode>> writing_opens(const std::vector<Operation>& ops) {
  std::map<int, std::vector<Episode>> by_unit;
  std::map<int, Episode> current;
  for (std::size_t n = 1; n <= ops.size(); ++n) {
    const Operation& op = ops[n - 1];
    Episode& e = current[op.unit];
    // An open starts a fresh episode for its unit, replacing anything pending.
    if (op.call == "open") e = Episode{op.unit, 0, n, 0, 0, 0};
    if (op.call == "write") {
      if (e.first_write == 0) e.first_write = n;
      e.last_write = n;
    }
    // A close counts only after an open, and only opens that wrote get a number. On unit 1, open
    // write close open read close open write close gives writing opens 1 (operations 1 to 3) and 2
    // (operations 7 to 9).
    if (op.call == "close" && e.open != 0) {
      e.close = n;
      if (e.first_write != 0) {
        std::vector<Episode>& list = by_unit[op.unit];
        e.writing_open = static_cast<int>(list.size()) + 1;
        list.push_back(e);
      }
      // Reset, so operations before the next open are not charged to the closed one.
      e = Episode{};
    }
  }
  return by_unit;
}

std::string describe(const Episode& e) {
  return "writing open " + std::to_string(e.writing_open) + " of unit " + std::to_string(e.unit) + " (operations " +
         std::to_string(e.open) + " to " + std::to_string(e.close) + ")";
}

// One output file: its writing opens in the order of the run, and what it holds before the first
// (contents[0]) and after each (contents[k]).
struct History {
  std::vector<Episode> episodes;
  std::vector<std::string> contents;
};

}  // namespace

std::string to_string(const std::vector<Operation>& ops) {
  std::string s;
  for (const Operation& op : ops) s += op.call + "(" + std::to_string(op.unit) + ") ";
  return s;
}

std::vector<Operation> sweep(const FaultCase& c) {
  Runner runner;
  const FaultRun clean = run_with(c, 0, runner);
  EXPECT_EQ(clean.outcome.exit_code, c.exit_code) << clean.outcome.err;
  const std::vector<std::string> first = message_lines(clean.outcome.err);
  EXPECT_EQ(first.empty(), c.exit_code == 0) << clean.outcome.err;
  const long total = clean.calls;

  // The failing runs, and the operation each names.
  std::vector<FaultRun> runs;
  std::vector<Operation> ops;
  for (long n = 1;; ++n) {
    FaultRun r = run_with(c, n, runner);
    // Fewer operations than n means the fault was never met; this must first happen at total + 1.
    if (r.calls < n) {
      EXPECT_EQ(n, total + 1) << "the run met no fault at operation " << n << " of " << total;
      break;
    }
    SCOPED_TRACE("operation " + std::to_string(n));
    EXPECT_EQ(r.outcome.exit_code, 12);
    std::vector<std::string> lines = message_lines(r.outcome.err);
    // After the run's own failure, while the frame closes the files: that message first.
    if (!first.empty() && lines.size() == first.size() + 1 &&
        std::equal(first.begin(), first.end(), lines.begin())) {
      // Drops the messages the fault-free run printed itself, leaving only the system failure
      // added while the frame closed the files.
      lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first.size()));
    }
    Operation op;
    if (lines.size() != 1 || !named_operation(lines[0], op)) {
      ADD_FAILURE() << "standard error is no single system failure:\n" << r.outcome.err;
      // The placeholder keeps ops aligned with runs, so ops[n-1] still belongs to the run that
      // failed operation n.
      op = Operation{"?", 0};
    }
    EXPECT_EQ(r.outcome.out, clean.outcome.out.substr(0, r.outcome.out.size()))
        << "standard output is not what the fault-free run wrote up to there";
    ops.push_back(op);
    runs.push_back(std::move(r));
    // Stops runs that keep meeting faults past total + 1 from looping forever; the size check
    // below then fails.
    if (n > total + 1) {
      ADD_FAILURE() << "more faults met than the fault-free run has operations";
      break;
    }
  }
  EXPECT_EQ(static_cast<long>(ops.size()), total);

  // Every unit's operations lie between its open and its close, and every open is closed.
  std::map<int, bool> open;
  for (const Operation& op : ops) {
    static const std::set<std::string> kCalls = {"open", "read", "write", "lseek", "ftruncate", "close"};
    EXPECT_TRUE(kCalls.count(op.call) == 1) << op.call;
    if (op.call == "open") {
      // std::map's operator[] reads a never-seen unit as closed.
      EXPECT_FALSE(open[op.unit]) << "unit " << op.unit << " opened twice";
      open[op.unit] = true;
    } else {
      EXPECT_TRUE(open[op.unit]) << op.call << " on unit " << op.unit << " while it is not open";
      if (op.call == "close") open[op.unit] = false;
    }
  }
  for (const auto& [unit, is_open] : open) EXPECT_FALSE(is_open) << "unit " << unit << " is never closed";

  // Which file each writing open writes: every one of them is named, and by one file.
  std::map<int, std::vector<Episode>> by_unit = writing_opens(ops);
  std::map<std::pair<int, int>, std::string> named;
  std::map<std::string, History> histories;
  for (const OutputFile& f : c.outputs) {
    // operator[] gives an unknown unit an empty list, so the range check fails for it.
    const auto& list = by_unit[f.unit];
    if (f.writing_open < 1 || static_cast<std::size_t>(f.writing_open) > list.size()) {
      ADD_FAILURE() << f.name << ": unit " << f.unit << " has no writing open " << f.writing_open << " (it has "
                    << list.size() << ")";
      continue;
    }
    if (!named.emplace(std::make_pair(f.unit, f.writing_open), f.name).second) {
      ADD_FAILURE() << describe(list[static_cast<std::size_t>(f.writing_open - 1)]) << " is named twice";
      continue;
    }
    // This check also guards c.files.at(name) below, which would throw for a missing name.
    if (c.files.count(f.name) == 0) {
      ADD_FAILURE() << f.name << " is named as written but is not in the folder";
      continue;
    }
    histories[f.name].episodes.push_back(list[static_cast<std::size_t>(f.writing_open - 1)]);
  }
  for (const auto& [unit, list] : by_unit) {
    for (const Episode& e : list) {
      if (named.count({unit, e.writing_open}) == 0) ADD_FAILURE() << describe(e) << " names no file";
    }
  }
  for (auto& [name, h] : histories) {
    // Sorted by open, so k counts the episodes in run order even when they are on different units.
    std::sort(h.episodes.begin(), h.episodes.end(), [](const Episode& a, const Episode& b) { return a.open < b.open; });
    // contents[k] is what the file holds before episode k, and contents[k+1] what it holds after
    // it.
    h.contents.push_back(c.files.at(name));
    for (std::size_t k = 0; k < h.episodes.size(); ++k) {
      const Episode& e = h.episodes[k];
      if (k + 1 < h.episodes.size()) {
        if (h.episodes[k + 1].open < e.close) {
          ADD_FAILURE() << name << ": " << describe(e) << " and " << describe(h.episodes[k + 1]) << " overlap";
        }
        // The run that fails the first operation after this close.
        h.contents.push_back(runs[e.close].files.at(name));
      } else {
        // The last episode has no later failing run to show its result, so the fault-free run's
        // files stand for it.
        h.contents.push_back(clean.files.at(name));
      }
    }
  }

  // Every file after every failing run.
  std::map<std::pair<std::string, std::size_t>, std::size_t> last_length;       // of the prefixes seen so far
  // Both maps are keyed by file and episode index, so each writing open starts counting from zero.
  std::map<std::pair<std::string, std::size_t>, std::size_t> last_write_length;  // of those left by a failing write
  for (std::size_t n = 1; n <= runs.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + ", " + ops[n - 1].call + " on unit " + std::to_string(ops[n - 1].unit));
    const Files& now = runs[n - 1].files;
    for (const auto& [name, content] : now) {
      if (c.files.count(name) == 0) ADD_FAILURE() << "the run made the file " << name;
    }
    for (const auto& [name, old] : c.files) {
      SCOPED_TRACE(name);
      auto it = now.find(name);
      if (it == now.end()) {
        ADD_FAILURE() << "the run removed the file";
        continue;
      }
      const std::string& x = it->second;
      auto hist = histories.find(name);
      if (hist == histories.end()) {
        EXPECT_TRUE(x == old) << "a file the run does not write has changed";
        if (n == 1) {
          // Checked only with the first failing run, since the fault-free run is the same every
          // time.
          EXPECT_TRUE(clean.files.at(name) == old) << "the fault-free run writes a file not named as output";
        }
        continue;
      }
      const History& h = hist->second;
      // The writing open the fault falls in, or the number of writing opens closed before it.
      std::size_t k = 0;
      // For an episode with open 3 and close 9: n = 3 gives k = 0, outside the episode; n = 5 is
      // within it; n = 9, the failing close, gives k = 1, the fault-free result.
      bool within = false;
      for (const Episode& e : h.episodes) {
        if (n > e.open && n < e.close) {
          within = true;
          break;
        }
        // n is at or before this open, so stop with k episodes closed. Reaching ++k means n is at
        // or after this episode's close.
        if (n < e.close) break;
        ++k;
      }
      if (!within) {
        EXPECT_TRUE(x == h.contents[k]) << (k == 0 ? "before its first writing open" : "after writing open " + std::to_string(k))
                                        << " the file must hold " << h.contents[k].size() << " bytes as the fault-free run left them, not "
                                        << x.size();
        continue;
      }
      const Episode& e = h.episodes[k];
      const std::string& before = h.contents[k];
      const std::string& after = h.contents[k + 1];
      const std::pair<std::string, std::size_t> key{name, k};
      const Operation& op = ops[n - 1];
      if (n == e.first_write) {
        EXPECT_TRUE(x == before) << "no line has reached the file, yet it holds " << x.size() << " bytes, not its "
                                 << before.size() << " older ones";
      } else if (op.unit == e.unit && n > e.last_write && (op.call == "lseek" || op.call == "ftruncate")) {
        // With 100 older bytes and a 60-byte result, the file holds the result, then older bytes
        // 60 to 99. An older content no longer than the result gives the result alone.
        const std::string expected = after + (before.size() > after.size() ? before.substr(after.size()) : std::string());
        EXPECT_TRUE(x == expected) << "the cut failed: the file must hold everything written and the older tail";
      } else if (op.unit == e.unit && op.call == "write") {
        EXPECT_TRUE(whole_line_prefix(x, after))
            << "a later write failed: the file must hold the lines of the earlier writes and nothing else, but holds "
            << x.size() << " bytes";
        // Each later failing write follows more successful writes, so the kept length must grow
        // strictly within the episode.
        EXPECT_GT(x.size(), last_write_length[key]) << "a later write failed, yet no more lines are kept";
        last_write_length[key] = x.size();
      } else if (x != before) {
        EXPECT_TRUE(whole_line_prefix(x, after))
            << "the lines written before the fault must be a prefix of the fault-free result, nothing else ("
            << x.size() << " bytes)";
        EXPECT_GE(x.size(), last_length[key]) << "fewer lines kept than after an earlier fault";
        last_length[key] = x.size();
      }
    }
  }

  // A write that the platform takes only in half is carried on by the next call: the run ends as
  // the fault-free one, every file the same.
  for (std::size_t n = 1; n <= ops.size(); ++n) {
    if (ops[n - 1].call != "write") continue;
    SCOPED_TRACE("operation " + std::to_string(n) + " takes half of its bytes, on unit " + std::to_string(ops[n - 1].unit));
    // No failure here: only the n-th operation, a write, takes half its bytes.
    const FaultRun r = run_with(c, 0, runner, static_cast<long>(n));
    EXPECT_EQ(r.outcome.exit_code, clean.outcome.exit_code);
    EXPECT_EQ(r.outcome.out, clean.outcome.out);
    EXPECT_EQ(r.outcome.err, clean.outcome.err);
    EXPECT_TRUE(r.files == clean.files) << "the files differ from those of the fault-free run";
  }
  return ops;
}

}  // namespace dtk::testing

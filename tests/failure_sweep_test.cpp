// SPDX-License-Identifier: MIT
// The failure sweep: on a small run of each tool, the 1st, 2nd, 3rd, ... call of each
// kind the library makes fails in turn, until the run goes through untouched. After
// each: the run ended normally or as a fatal failure saying why, every output holds
// whole records that begin the clean run's output, and no input changed; an
// interruption or a short transfer changes no byte of the output, and a signal that
// arrives during a call ends the run by that signal with whole records. One test per
// tool, kind of fault and call.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "knotcurve/curve_sampler.h"
#include "polydisperse/wavelength_tables.h"
#include "system_call_faults.h"
#include "testsupport.h"
#include "textrec/record_writer.h"
#include "textrec/text_file.h"

namespace {

using testsupport::child_result;
using testsupport::fault_kind;
using testsupport::fault_plan;
using testsupport::scratch_dir;
using testsupport::system_call;

struct tool_run {
  const char* name;
  std::function<void(const scratch_dir&)> fixture;
  std::function<void()> run;
  std::map<std::string, std::size_t> record_lengths;  // of the outputs; 0 where lengths mix
};

const std::string particle_rows =
    "0.10 0.0 0.0 0.0 1.5 0.0 1.0\n0.20 1.0 0.0 0.0 1.5 0.0 1.0\n0.15 0.0 1.0 0.0 1.5 0.01 1.0\n";

const tool_run tools[] = {
    {"knotcurve",
     [](const scratch_dir& dir) {
       dir.write("cd.data", "0 0 1\n1 0 2\n2.5 0 0.5\n3 0 1.5\n4.5 0 3\n");
       dir.write("pq.data", "an earlier run\n");  // cut by the first record written
     },
     [] {
       textrec::adopt_process_policies();
       knotcurve::run_knotcurve(4);
     },
     {{"pq.data", 35}}},
    {"polydisperse",
     [](const scratch_dir& dir) {
       dir.write("wavein.dat", "1.0 1.0 2\n");
       dir.write("DATA.IN", "1.0 3\n");
       dir.write("WAVE.DAT", "0.5\n0.633\n");
       dir.write("ml.usrstruct", particle_rows + particle_rows);
       dir.write("1struct.dat", std::string(1000, 'x') + "\n");  // longer than what replaces it
     },
     [] {
       textrec::adopt_process_policies();
       polydisperse::run_polydisperse();
     },
     {{"1struct.dat", 120}, {"2struct.dat", 120}, {"", 0}}},
};

std::map<std::string, std::string> files_in(const scratch_dir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
  }
  return files;
}

struct outcome {
  child_result result;
  std::map<std::string, std::string> files;  // "" is the standard output
  bool fault_happened;
};

outcome run_tool(const tool_run& tool, const fault_plan* plan) {
  scratch_dir dir;
  tool.fixture(dir);
  testsupport::clear_fault_note();
  outcome o;
  o.result = testsupport::run_in_child(dir.path(), [&] {
    if (plan != nullptr) testsupport::arm_fault(*plan);
    tool.run();
  });
  o.files = files_in(dir);
  o.files[""] = o.result.out;
  o.fault_happened = testsupport::fault_happened();
  return o;
}

bool begins(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

struct sweep_kind {
  const char* name;  // in the test's name
  fault_kind kind;
  int error;
  std::vector<system_call> calls;  // the calls this fault can come from
};

const std::vector<system_call> all_calls = {system_call::open,      system_call::read,  system_call::write,
                                            system_call::ftruncate, system_call::lseek, system_call::fstat,
                                            system_call::close};
// The system interrupts only calls that can wait; lseek and fstat never do.
const std::vector<system_call> waiting_calls = {system_call::open, system_call::read, system_call::write,
                                                system_call::ftruncate, system_call::close};

const sweep_kind kinds[] = {
    {"EIO", fault_kind::error, EIO, all_calls},
    {"ENOSPC", fault_kind::error, ENOSPC, all_calls},
    {"EINTR", fault_kind::interruption, EINTR, waiting_calls},
    {"SIGTERM", fault_kind::signal_arrives, EINTR, waiting_calls},
    {"short", fault_kind::short_transfer, 0, {system_call::read, system_call::write}},
    // A device that fills up takes part of a write and refuses the rest: the torn
    // record must be cut away.
    {"filling", fault_kind::filling_device, ENOSPC, {system_call::write}},
};

struct sweep_case {
  const tool_run* tool;
  const sweep_kind* kind;
  system_call call;
};

std::vector<sweep_case> every_case() {
  std::vector<sweep_case> cases;
  for (const tool_run& tool : tools) {
    for (const sweep_kind& kind : kinds) {
      for (const system_call call : kind.calls) cases.push_back({&tool, &kind, call});
    }
  }
  return cases;
}

// The clean run of each tool, made once.
const outcome& clean_run_of(const tool_run& tool) {
  static std::map<const tool_run*, outcome> clean;
  auto found = clean.find(&tool);
  if (found == clean.end()) found = clean.emplace(&tool, run_tool(tool, nullptr)).first;
  return found->second;
}

// The case as its test's name gives it, for gtest's listing of the parameter.
std::string case_name(const sweep_case& c) {
  return std::string(c.tool->name) + "_" + testsupport::name_of(c.call) + "_" + c.kind->name;
}
void PrintTo(const sweep_case& c, std::ostream* out) { *out << case_name(c); }

class FailureSweep : public testing::TestWithParam<sweep_case> {};

TEST_P(FailureSweep, EveryFailingCallEndsTheRunInOrder) {
  const tool_run& tool = *GetParam().tool;
  const sweep_kind& k = *GetParam().kind;
  const system_call call = GetParam().call;
  const outcome& clean = clean_run_of(tool);
  ASSERT_EQ(clean.result.exit_status, 0) << clean.result.err;
  scratch_dir fixture_only;
  tool.fixture(fixture_only);
  const std::map<std::string, std::string> inputs = files_in(fixture_only);

  for (int nth = 1;; ++nth) {
    const fault_plan plan{call, k.kind, k.error, nth};
    SCOPED_TRACE(testsupport::name_of(call) + " #" + std::to_string(nth) + " fails with " + k.name);
    ASSERT_LT(nth, 100) << "the run never goes through untouched";
    const outcome o = run_tool(tool, &plan);
    const bool harmless =
        (k.kind == fault_kind::interruption || k.kind == fault_kind::short_transfer) || !o.fault_happened;
    if (harmless) {
      EXPECT_EQ(o.result.signal, 0);
      EXPECT_EQ(o.result.exit_status, 0) << o.result.err;
      EXPECT_EQ(o.result.err, "");
      EXPECT_TRUE(o.files == clean.files) << "output lost or duplicated";
    } else {
      if (k.kind == fault_kind::signal_arrives) {
        EXPECT_EQ(o.result.signal, SIGTERM) << o.result.err;
        EXPECT_NE(o.result.err.find("interrupted by SIGTERM\n"), std::string::npos) << o.result.err;
      } else {
        EXPECT_EQ(o.result.signal, 0);
        EXPECT_TRUE(o.result.exit_status == 2 || o.result.exit_status == 0) << o.result.exit_status;
      }
      if (o.result.exit_status == 2) {
        // The message line gives the system's text (a failed read adds its line).
        const std::size_t message = o.result.err.find("\ntextrec: ");
        EXPECT_NE(message, std::string::npos) << o.result.err;
        EXPECT_NE(o.result.err.find(std::strerror(k.error), message), std::string::npos) << o.result.err;
      } else if (o.result.exit_status == 0 && call == system_call::read) {
        // A failed read of a file read with status is ridden over: the run goes on
        // with the slots as they were, so only the form of the output is known.
        EXPECT_EQ(o.result.err, "");
      } else if (o.result.exit_status == 0) {
        // A failure the library has a way around: fstat of the standard output
        // (taken for a device) or of the connected file (opened again).
        EXPECT_EQ(o.result.err, "");
        EXPECT_TRUE(o.files == clean.files) << "a failure worked around changed the output";
      }
      for (const auto& [name, record_length] : tool.record_lengths) {
        SCOPED_TRACE("output '" + name + "'");
        const auto found = o.files.find(name);
        if (found == o.files.end()) continue;
        const std::string& content = found->second;
        const auto earlier = inputs.find(name);
        if (earlier != inputs.end() && content == earlier->second) continue;  // failed before its first record
        EXPECT_TRUE(content.empty() || content.back() == '\n');
        EXPECT_TRUE(record_length == 0 || content.size() % record_length == 0) << content.size();
        EXPECT_TRUE(o.result.exit_status == 0 || begins(clean.files.at(name), content));
      }
    }
    for (const auto& [name, content] : inputs) {
      if (tool.record_lengths.count(name) != 0) continue;  // an output that existed before
      EXPECT_EQ(o.files.at(name), content) << "input '" << name << "' changed";
    }
    if (!o.fault_happened) break;
  }
}

// A signal noted just before a write starts to wait on a pipe nobody reads interrupts
// nothing itself; the run must still end by it, and soon.
TEST(SignalBeforeAWriteThatWaits, EndsTheRun) {
  scratch_dir dir;
  const child_result result = testsupport::run_in_child(dir.path(), [] {
    ::alarm(20);  // a run that waits for ever ends by SIGALRM, which the test refuses
    textrec::adopt_process_policies();
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
    // Fill the pipe, so that the next write waits.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(STDOUT_FILENO, block.data(), block.size()) > 0) {
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
    testsupport::arm_fault({system_call::write, fault_kind::signal_before, 0, 1});
    textrec::write_record(textrec::standard_output(), {1.0f});
  });
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_NE(result.err.find("interrupted by SIGTERM\n"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FailureSweep, testing::ValuesIn(every_case()),
                         [](const testing::TestParamInfo<sweep_case>& param) { return case_name(param.param); });

}  // namespace

// SPDX-License-Identifier: MIT
// The library inside a program of its own: what linking it must leave to the program
// (its bad_alloc, its signals) and what it must do for the program (its C stdio output
// flushed before a fatal failure, nothing of a parent's written by a forked child,
// files opened, written and closed from many threads at once, and the others' records
// whole when one thread ends the process by a failure or by exit). Each check runs in a
// child of its own; "citizen_test CHECK" runs one and exits 0 when it holds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "textrec/textrec.h"

namespace {

struct ended {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
};

// Runs body in a child whose standard output goes to `out_path` and standard error to
// `err_path` (each if given); the child exits 0 when body returns.
ended in_child(const std::function<void()>& body, const char* out_path = nullptr, const char* err_path = nullptr) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    if (out_path != nullptr && std::freopen(out_path, "w", stdout) == nullptr) std::_Exit(3);
    if (err_path != nullptr && std::freopen(err_path, "w", stderr) == nullptr) std::_Exit(3);
    body();
    std::exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {WEXITSTATUS(status), 0};
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool expect(bool holds, const std::string& what) {
  if (!holds) std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  return holds;
}

// Work of the program's own that takes a while, with no call into the library.
void compute_for(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  volatile unsigned sum = 0;
  while (std::chrono::steady_clock::now() < until) sum = sum + 1;
}

// Sends SIGTERM to this process after `milliseconds`, from a helper process.
void terminate_after(int milliseconds) {
  const pid_t target = ::getpid();
  if (::fork() == 0) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    ::kill(target, SIGTERM);
    ::_exit(0);
  }
}

const std::string one_record = "   1.00000000    \n";

// Where an allocation is kept, so that the compiler cannot drop it.
char* volatile kept_allocation = nullptr;

// A sanitizer's allocator reports an allocation it cannot make and ends the program,
// whatever the program would catch: there only the absence of a new-handler is seen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizer_allocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitizer_allocator = true;
#else
constexpr bool sanitizer_allocator = false;
#endif
#else
constexpr bool sanitizer_allocator = false;
#endif

bool program_keeps_its_bad_alloc() {
  const ended run = in_child([] {
    textrec::text_file file = textrec::open_or_create("citizen-bad-alloc.dat");  // the library is in use
    if (std::get_new_handler() != nullptr) std::_Exit(6);
    if (sanitizer_allocator) std::_Exit(0);
    try {
      const volatile std::size_t huge = static_cast<std::size_t>(-1) / 2;
      kept_allocation = new char[huge];
      std::_Exit(4);  // the allocation cannot have succeeded
    } catch (const std::bad_alloc&) {
      std::_Exit(0);
    }
  });
  return expect(run.exit_status == 0,
                "no new-handler is installed and the program's own catch of std::bad_alloc "
                "runs (status " +
                    std::to_string(run.exit_status) + ")");
}

bool sigterm_ends_a_program_that_did_not_adopt_the_policies() {
  const ended run = in_child([] {
    textrec::text_file file = textrec::open_or_create("citizen-sigterm.dat");
    terminate_after(100);
    compute_for(5.0);
  });
  return expect(run.signal == SIGTERM, "SIGTERM during the program's own computation ends it (status 143)");
}

bool sigterm_noted_by_the_policies_still_ends_the_program() {
  const ended run = in_child([] {
    textrec::adopt_process_policies();
    textrec::text_file file = textrec::open_or_create("citizen-adopted.dat");
    textrec::write_record(file, {1.0f});
    terminate_after(100);
    compute_for(0.5);  // noted, not acted on: no record is written meanwhile
  });
  return expect(run.signal == SIGTERM, "a noted SIGTERM ends the process by that signal at its end") &&
         expect(content_of("citizen-adopted.dat") == one_record, "the record written before it is kept");
}

bool stdio_output_survives_a_fatal_failure() {
  const ended run = in_child(
      [] {
        std::printf("printed before the failure\n");  // buffered: standard output is a file
        textrec::fatal_failure("the failure");
      },
      "citizen-stdio.txt");
  return expect(run.exit_status == textrec::fatal_exit_status, "a fatal failure ends with status 2") &&
         expect(content_of("citizen-stdio.txt") == "printed before the failure\n",
                "what the program printed through C stdio is flushed before the process ends");
}

bool forked_child_writes_nothing_of_its_parents() {
  const ended run = in_child([] {
    textrec::text_file file = textrec::open_or_create("citizen-fork.dat");
    textrec::write_record(file, {1.0f});  // pending in the buffer: a regular file collects
    const ended child = in_child([] {});  // its exit closes every file it inherited
    if (child.exit_status != 0) std::_Exit(5);
    textrec::write_record(file, {2.0f});
  });
  return expect(run.exit_status == 0, "the parent ends normally") &&
         expect(content_of("citizen-fork.dat") == one_record + "   2.00000000    \n",
                "the file holds the parent's two records once each");
}

bool threads_open_write_and_close_their_own_files() {
  constexpr int thread_count = 8;
  constexpr int rounds = 20;
  constexpr int records = 200;
  const ended run = in_child([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([t] {
        for (int round = 0; round < rounds; ++round) {
          textrec::text_file file = textrec::open_or_create("citizen-thread-" + std::to_string(t) + ".dat");
          for (int i = 0; i < records; ++i) textrec::write_record(file, {static_cast<float>(i)});
          textrec::close_text_file(file);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  bool holds = expect(run.exit_status == 0 && run.signal == 0, "every thread's run ends normally");
  for (int t = 0; t < thread_count; ++t) {
    const std::string content = content_of("citizen-thread-" + std::to_string(t) + ".dat");
    holds =
        expect(content.size() == 18u * records, "thread " + std::to_string(t) + "'s file holds its records") && holds;
  }
  return holds;
}

// ---- the end of the process while other threads write

constexpr int writer_count = 8;
// Records each writer has written at least before the end comes: several hand-overs of
// the output buffer, so that the end meets some of them under way.
constexpr int records_before_the_end = 20000;

// The files of one check's writers: checks may run at once, each with files of its own.
std::string writer_file(std::string_view check, int t) {
  return "citizen-" + std::string(check) + "-" + std::to_string(t) + ".dat";
}

// The record of the value i, as every file of the writers holds them in order.
std::string record_of(int i) {
  char field[textrec::real_field_width];
  textrec::format_real_field(static_cast<float>(i), field);
  return " " + std::string(field, sizeof field) + "\n";
}

// Starts the writers, each writing the records of 0, 1, 2 ... to a file of its own for
// as long as the process lives, and returns once each has written records_before_the_end.
void start_writers(std::string_view check) {
  static std::atomic<int> ready{0};
  for (int t = 0; t < writer_count; ++t) {
    std::thread([t, check] {
      textrec::text_file file = textrec::open_or_create(writer_file(check, t));
      for (int i = 0;; ++i) {
        textrec::write_record(file, {static_cast<float>(i)});
        if (i + 1 == records_before_the_end) ready.fetch_add(1);
      }
    }).detach();
  }
  while (ready.load() < writer_count) std::this_thread::yield();
}

// Every writer's file holds the records of 0 to some k - 1 (k at least
// records_before_the_end), whole and in order, and nothing else.
bool writers_files_hold_whole_records(std::string_view check) {
  bool holds = true;
  for (int t = 0; t < writer_count; ++t) {
    const std::string file = writer_file(check, t);
    const std::string content = content_of(file);
    std::size_t at = 0;
    int i = 0;
    for (std::string record = record_of(0); content.compare(at, record.size(), record) == 0; record = record_of(++i)) {
      at += record.size();
    }
    holds = expect(at == content.size(),
                   file + " holds whole records in order, and nothing after the " + std::to_string(i) + " first") &&
            expect(i >= records_before_the_end, file + " holds every record written before the end") && holds;
  }
  return holds;
}

// A fatal failure in one thread: the others' records so far reach their files whole,
// and the failure's two lines are all standard error gets (no "file is not open" from a
// writer that finds its file closed).
bool threads_write_on_through_a_fatal_failure() {
  const ended run = in_child(
      [] {
        start_writers("fatal");
        textrec::fatal_failure("the failure");
      },
      nullptr, "citizen-fatal.txt");
  const std::string err = content_of("citizen-fatal.txt");
  return expect(run.exit_status == textrec::fatal_exit_status, "the failure ends the process with status 2") &&
         expect(err.find("citizen_test: at citizen_test.cpp:") == 0 &&
                    err.substr(err.find('\n') + 1) == "textrec: the failure\n",
                "standard error holds the failure's two lines alone:\n" + err) &&
         writers_files_hold_whole_records("fatal");
}

// The same for a failure in one of the writing threads, while the others write on.
bool a_writer_fails_while_the_others_write() {
  const ended run = in_child(
      [] {
        std::fclose(std::fopen("citizen-writer-input.dat", "w"));
        start_writers("writer");
        std::thread([] {
          textrec::text_file input = textrec::open_existing_read_only("citizen-writer-input.dat");
          textrec::write_record(input, {1.0f});
        }).join();
      },
      nullptr, "citizen-writer.txt");
  const std::string err = content_of("citizen-writer.txt");
  return expect(run.exit_status == textrec::fatal_exit_status, "the failure ends the process with status 2") &&
         expect(
             err.find("citizen_test: at citizen_test.cpp:") == 0 &&
                 err.substr(err.find('\n') + 1) == "textrec: citizen-writer-input.dat: file opened for reading only\n",
             "standard error holds the failure's two lines alone:\n" + err) &&
         writers_files_hold_whole_records("writer");
}

// exit while the threads write: status 0, nothing on standard error, every record whole.
bool threads_write_on_through_exit() {
  const ended run = in_child(
      [] {
        start_writers("exit");
        std::exit(0);
      },
      nullptr, "citizen-exit.txt");
  const std::string err = content_of("citizen-exit.txt");
  return expect(run.exit_status == 0,
                "exit ends the process with its status, 0 (status " + std::to_string(run.exit_status) + ")") &&
         expect(err.empty(), "standard error stays empty:\n" + err) && writers_files_hold_whole_records("exit");
}

struct check {
  std::string_view name;
  bool (*run)();
};

const check checks[] = {
    {"bad_alloc", program_keeps_its_bad_alloc},
    {"sigterm", sigterm_ends_a_program_that_did_not_adopt_the_policies},
    {"sigterm_adopted", sigterm_noted_by_the_policies_still_ends_the_program},
    {"stdio", stdio_output_survives_a_fatal_failure},
    {"fork", forked_child_writes_nothing_of_its_parents},
    {"threads", threads_open_write_and_close_their_own_files},
    {"threads_at_fatal_failure", threads_write_on_through_a_fatal_failure},
    {"writer_fails", a_writer_fails_while_the_others_write},
    {"threads_at_exit", threads_write_on_through_exit},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: citizen_test CHECK\n");
    return 2;
  }
  for (const check& c : checks) {
    if (c.name == argv[1]) return c.run() ? 0 : 1;
  }
  std::fprintf(stderr, "citizen_test: no check '%s'\n", argv[1]);
  return 2;
}

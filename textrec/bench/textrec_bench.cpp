// SPDX-License-Identifier: MIT
// Throughput of the number conversions (ns per value) and of whole records through
// real files in the page cache (records per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "textrec/textrec.h"

namespace {

// Samples are long: the predictor of a current processor learns much of a sequence of
// 4096 values repeated, and code that branches on the sign, the notation or the length
// of a value then seems to take a quarter less time than on a real table (a writer that
// did: 20.8 ns on 4096 values, 28 ns on 65536 and within polydisperse).
constexpr std::size_t sample_size = 65536;

// Three quarters in the fixed range 0.1..1e9, about a quarter in the exponent range,
// and a few zeros, infinities and NaNs, with either sign.
std::vector<float> typical_values() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> fixed_decades(-1.0f, 9.0f);
  std::uniform_real_distribution<float> small_decades(-30.0f, -1.0f);
  std::uniform_real_distribution<float> large_decades(9.0f, 30.0f);
  std::vector<float> values(sample_size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto kind = random() % 100;
    float v = 0.0f;
    if (kind < 75) {
      v = std::pow(10.0f, fixed_decades(random));
    } else if (kind < 97) {
      v = std::pow(10.0f, (random() & 1) != 0 ? small_decades(random) : large_decades(random));
    } else if (kind < 98) {
      v = 0.0f;
    } else if (kind < 99) {
      v = std::numeric_limits<float>::infinity();
    } else {
      v = std::numeric_limits<float>::quiet_NaN();
    }
    values[i] = (random() & 1) != 0 ? -v : v;
  }
  return values;
}

// Every bit pattern alike, NaNs and infinities included.
std::vector<float> any_bit_patterns() {
  std::mt19937 random(2);
  std::vector<float> values(sample_size);
  for (float& v : values) v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
  return values;
}

std::vector<std::string> fields_of(const std::vector<float>& values) {
  std::vector<std::string> texts;
  for (const float v : values) {
    char field[textrec::real_field_width];
    textrec::format_real_field(v, field);
    std::string text(field, sizeof field);
    text.erase(0, text.find_first_not_of(' '));
    texts.push_back(text.substr(0, text.find(' ')));
  }
  return texts;
}

// Mantissas of 10 to 25 significant digits with a point somewhere and an exponent
// that keeps the value within the Reals.
std::vector<std::string> long_mantissas() {
  std::mt19937 random(3);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < sample_size; ++i) {
    const int digits = 10 + static_cast<int>(random() % 16);
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits));
    std::string text = (random() & 1) != 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>((d == 0 ? '1' : '0') + random() % (d == 0 ? 9 : 10));
    }
    text += 'E' + std::to_string(static_cast<int>(random() % 70) - 35 - point);
    texts.push_back(text);
  }
  return texts;
}

// The same mix in double precision, over the double field's fixed range 0.1..1e17.
std::vector<double> typical_doubles() {
  std::mt19937 random(4);
  std::uniform_real_distribution<double> fixed_decades(-1.0, 17.0);
  std::uniform_real_distribution<double> small_decades(-300.0, -1.0);
  std::uniform_real_distribution<double> large_decades(17.0, 300.0);
  std::vector<double> values(sample_size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto kind = random() % 100;
    double v = 0.0;
    if (kind < 75) {
      v = std::pow(10.0, fixed_decades(random));
    } else if (kind < 97) {
      v = std::pow(10.0, (random() & 1) != 0 ? small_decades(random) : large_decades(random));
    } else if (kind < 98) {
      v = 0.0;
    } else if (kind < 99) {
      v = std::numeric_limits<double>::infinity();
    } else {
      v = std::numeric_limits<double>::quiet_NaN();
    }
    values[i] = (random() & 1) != 0 ? -v : v;
  }
  return values;
}

std::vector<double> any_double_bit_patterns() {
  std::mt19937_64 random(5);
  std::vector<double> values(sample_size);
  for (double& v : values) v = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
  return values;
}

std::vector<std::string> double_fields_of(const std::vector<double>& values) {
  std::vector<std::string> texts;
  for (const double v : values) {
    char field[textrec::double_field_width];
    textrec::format_double_field(v, field);
    std::string text(field, sizeof field);
    text.erase(0, text.find_first_not_of(' '));
    texts.push_back(text.substr(0, text.find(' ')));
  }
  return texts;
}

// States the time per value of a sample of `per_iteration` values converted each iteration.
void count_values(benchmark::State& state, std::size_t per_iteration) {
  const auto values = state.iterations() * static_cast<std::int64_t>(per_iteration);
  state.SetItemsProcessed(values);
  state.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void format_values(benchmark::State& state, const std::vector<float>& values) {
  char field[textrec::real_field_width];
  for (auto _ : state) {
    for (const float v : values) {
      textrec::format_real_field(v, field);
      benchmark::DoNotOptimize(field);
      benchmark::ClobberMemory();
    }
  }
  count_values(state, values.size());
}

void parse_values(benchmark::State& state, const std::vector<std::string>& texts) {
  float value = 0.0f;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(textrec::parse_real(text, value));
      benchmark::DoNotOptimize(value);
    }
  }
  count_values(state, texts.size());
}

// The double field against the standard library's shortest-free exact form of the same
// 17 digits, std::to_chars(scientific, 16), into a buffer of the same kind.
void format_doubles(benchmark::State& state, const std::vector<double>& values) {
  char field[textrec::double_field_width];
  for (auto _ : state) {
    for (const double v : values) {
      textrec::format_double_field(v, field);
      benchmark::DoNotOptimize(field);
      benchmark::ClobberMemory();
    }
  }
  count_values(state, values.size());
}

void to_chars_doubles(benchmark::State& state, const std::vector<double>& values) {
  char text[32];
  for (auto _ : state) {
    for (const double v : values) {
      benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 16));
      benchmark::DoNotOptimize(text);
      benchmark::ClobberMemory();
    }
  }
  count_values(state, values.size());
}

void parse_doubles(benchmark::State& state, const std::vector<std::string>& texts) {
  double value = 0.0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(textrec::parse_real(text, value));
      benchmark::DoNotOptimize(value);
    }
  }
  count_values(state, texts.size());
}

// The standard library's from_chars for doubles (libstdc++'s is the Eisel-Lemire method
// with its exact fallback), on the same strings.
void from_chars_doubles(benchmark::State& state, const std::vector<std::string>& texts) {
  double value = 0.0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
      benchmark::DoNotOptimize(value);
    }
  }
  count_values(state, texts.size());
}

void BM_FormatTypical(benchmark::State& state) { format_values(state, typical_values()); }
void BM_FormatAnyBits(benchmark::State& state) { format_values(state, any_bit_patterns()); }
void BM_ParseTypical(benchmark::State& state) { parse_values(state, fields_of(typical_values())); }
void BM_ParseAnyBits(benchmark::State& state) { parse_values(state, fields_of(any_bit_patterns())); }
void BM_ParseLongMantissas(benchmark::State& state) { parse_values(state, long_mantissas()); }
void BM_FormatDoubleTypical(benchmark::State& state) { format_doubles(state, typical_doubles()); }
void BM_FormatDoubleAnyBits(benchmark::State& state) { format_doubles(state, any_double_bit_patterns()); }
void BM_ToCharsDoubleTypical(benchmark::State& state) { to_chars_doubles(state, typical_doubles()); }
void BM_ToCharsDoubleAnyBits(benchmark::State& state) { to_chars_doubles(state, any_double_bit_patterns()); }
void BM_ParseDoubleTypical(benchmark::State& state) { parse_doubles(state, double_fields_of(typical_doubles())); }
void BM_ParseDoubleAnyBits(benchmark::State& state) {
  parse_doubles(state, double_fields_of(any_double_bit_patterns()));
}
void BM_ParseDoubleLongMantissas(benchmark::State& state) { parse_doubles(state, long_mantissas()); }
void BM_FromCharsDoubleTypical(benchmark::State& state) {
  from_chars_doubles(state, double_fields_of(typical_doubles()));
}
void BM_FromCharsDoubleAnyBits(benchmark::State& state) {
  from_chars_doubles(state, double_fields_of(any_double_bit_patterns()));
}
void BM_FromCharsDoubleLongMantissas(benchmark::State& state) { from_chars_doubles(state, long_mantissas()); }

// The file lives in TMPDIR (a memory file system such as /dev/shm keeps the disk out
// of the figures), named after the process so that two runs at once each have their
// own, and is removed after each benchmark. Each open writes or reads many records, so
// that opening, cutting and closing the file are a small part of the time.
const std::string scratch =
    std::filesystem::temp_directory_path() / ("textrec-bench-" + std::to_string(::getpid()) + ".dat");
constexpr std::size_t records_per_file = 100000;

// Records of seven values, as polydisperse writes them, cycling through the typical values.
void write_records(textrec::text_file& file, const std::vector<float>& values) {
  const std::size_t records_in_values = values.size() / 7;
  for (std::size_t r = 0; r < records_per_file; ++r) {
    textrec::write_record(file, std::span<const float>(values.data() + 7 * (r % records_in_values), 7));
  }
}

void count_records(benchmark::State& state, std::int64_t records) {
  state.SetItemsProcessed(records);
  state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_WriteSevenValueRecords(benchmark::State& state) {
  const std::vector<float> values = typical_values();
  for (auto _ : state) {
    textrec::text_file file = textrec::open_or_create(scratch);
    write_records(file, values);
  }
  std::filesystem::remove(scratch);
  count_records(state, state.iterations() * static_cast<std::int64_t>(records_per_file));
}

void BM_ReadSevenValueRecords(benchmark::State& state) {
  {
    textrec::text_file file = textrec::open_or_create(scratch);
    write_records(file, typical_values());
  }
  float v[7];
  std::int64_t records = 0;
  for (auto _ : state) {
    textrec::text_file file = textrec::open_existing_read_only(scratch);
    while (textrec::read_record_with_status(file, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]}) ==
           textrec::read_status::ok) {
      ++records;
    }
  }
  std::filesystem::remove(scratch);
  count_records(state, records);
}

BENCHMARK(BM_FormatTypical);
BENCHMARK(BM_FormatAnyBits);
BENCHMARK(BM_ParseTypical);
BENCHMARK(BM_ParseAnyBits);
BENCHMARK(BM_ParseLongMantissas);
BENCHMARK(BM_FormatDoubleTypical);
BENCHMARK(BM_ToCharsDoubleTypical);
BENCHMARK(BM_FormatDoubleAnyBits);
BENCHMARK(BM_ToCharsDoubleAnyBits);
BENCHMARK(BM_ParseDoubleTypical);
BENCHMARK(BM_FromCharsDoubleTypical);
BENCHMARK(BM_ParseDoubleAnyBits);
BENCHMARK(BM_FromCharsDoubleAnyBits);
BENCHMARK(BM_ParseDoubleLongMantissas);
BENCHMARK(BM_FromCharsDoubleLongMantissas);
BENCHMARK(BM_WriteSevenValueRecords);
BENCHMARK(BM_ReadSevenValueRecords);

}  // namespace

BENCHMARK_MAIN();

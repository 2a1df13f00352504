// Throughput of the number conversions and of whole records through real files.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "textrec/textrec.h"

namespace {

std::vector<float> typical_values() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::vector<float> values(4096);
  for (float& v : values) v = value(random);
  return values;
}

std::vector<float> any_bit_patterns() {
  std::mt19937 random(2);
  std::vector<float> values(4096);
  for (float& v : values) v = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7f7fffffu);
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

void format_values(benchmark::State& state, const std::vector<float>& values) {
  char field[textrec::real_field_width];
  for (auto _ : state) {
    for (const float v : values) {
      textrec::format_real_field(v, field);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void parse_values(benchmark::State& state, const std::vector<std::string>& texts) {
  float value = 0.0f;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(textrec::parse_real(text, value));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_FormatTypical(benchmark::State& state) { format_values(state, typical_values()); }
void BM_FormatAnyBits(benchmark::State& state) { format_values(state, any_bit_patterns()); }
void BM_ParseTypical(benchmark::State& state) { parse_values(state, fields_of(typical_values())); }
void BM_ParseAnyBits(benchmark::State& state) { parse_values(state, fields_of(any_bit_patterns())); }

const std::string scratch = std::filesystem::temp_directory_path() / "textrec-bench.dat";

// Records of seven values, as polydisperse writes them, to a regular file.
void BM_WriteSevenValueRecords(benchmark::State& state) {
  const std::vector<float> values = typical_values();
  for (auto _ : state) {
    textrec::text_file file = textrec::open_or_create(scratch);
    for (std::size_t i = 0; i + 7 <= values.size(); i += 7) {
      textrec::write_record(file, std::span<const float>(values.data() + i, 7));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size() / 7));
}

void BM_ReadSevenValueRecords(benchmark::State& state) {
  {
    textrec::text_file file = textrec::open_or_create(scratch);
    const std::vector<float> values = typical_values();
    for (std::size_t i = 0; i + 7 <= values.size(); i += 7) {
      textrec::write_record(file, std::span<const float>(values.data() + i, 7));
    }
  }
  float v[7];
  std::int64_t records = 0;
  for (auto _ : state) {
    textrec::text_file file = textrec::open_existing_read_only(scratch);
    while (textrec::read_record_with_status(file, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]}) == textrec::status_ok) {
      ++records;
    }
  }
  state.SetItemsProcessed(records);
}

BENCHMARK(BM_FormatTypical);
BENCHMARK(BM_FormatAnyBits);
BENCHMARK(BM_ParseTypical);
BENCHMARK(BM_ParseAnyBits);
BENCHMARK(BM_WriteSevenValueRecords);
BENCHMARK(BM_ReadSevenValueRecords);

}  // namespace

BENCHMARK_MAIN();

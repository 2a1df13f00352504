#include "polydisperse/wavelength_tables.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>

#include "textrec/textrec.h"

namespace polydisperse {
namespace {

// The seven values of every row slot. Slots start at zero and keep their values from
// one wavelength to the next until a row read overwrites them. A large row count costs
// memory only as rows are used where calloc hands over memory fresh from the system
// without clearing it (glibc's does), its pages backed only once touched; an allocator
// that clears the block itself touches all of it at the start.
class row_slots {
 public:
  explicit row_slots(std::int32_t nrow) : count_(nrow > 0 ? static_cast<std::size_t>(nrow) : 0) {
    if (count_ == 0) return;
    storage_.reset(static_cast<float*>(std::calloc(columns * count_, sizeof(float))));
    if (!storage_) textrec::fatal_failure("not enough memory for " + std::to_string(nrow) + " particle rows");
  }

  float* a1() const { return column(0); }
  float* xp() const { return column(1); }
  float* yp() const { return column(2); }
  float* zp() const { return column(3); }
  float* pt1() const { return column(4); }
  float* pt2() const { return column(5); }
  float* pt3() const { return column(6); }

 private:
  static constexpr std::size_t columns = 7;
  struct release {
    void operator()(float* memory) const { std::free(memory); }
  };
  float* column(std::size_t c) const { return storage_.get() + c * count_; }

  std::size_t count_;
  std::unique_ptr<float[], release> storage_;
};

// Reads one record, fatal on any failure; at the end of the file the message goes on
// with what `lacking` says the file lacks (worded only then, so a read costs no text).
template <typename lacking_text>
void read_or_fail(textrec::text_file& file, std::initializer_list<textrec::record_item> items,
                  const lacking_text& lacking, std::source_location where = std::source_location::current()) {
  std::string message;
  const textrec::read_status status = textrec::read_record_with_message(file, items, message);
  if (status == textrec::read_status::ok) return;
  if (status == textrec::read_status::end_of_file) message.append(": ").append(lacking());
  textrec::fatal_failure(file, message, where);
}

}  // namespace

void run_polydisperse(const progress_observer& observer) {
  textrec::text_file wave = textrec::open_or_create("WAVE.DAT");
  textrec::text_file run_header = textrec::open_or_create("wavein.dat");
  textrec::text_file structure_header = textrec::open_or_create("DATA.IN");
  textrec::text_file particles = textrec::open_or_create("ml.usrstruct");

  float unused = 0.0f;
  std::int32_t nw = 0;
  std::int32_t nrow = 0;
  read_or_fail(run_header, {unused, unused, nw}, [] { return "it must hold two reals and the wavelength count"; });
  read_or_fail(structure_header, {unused, nrow}, [] { return "it must hold a real and the row count"; });

  const row_slots rows(nrow);
  float* const a1 = rows.a1();
  float* const xp = rows.xp();
  float* const yp = rows.yp();
  float* const zp = rows.zp();
  float* const pt1 = rows.pt1();
  float* const pt2 = rows.pt2();
  float* const pt3 = rows.pt3();

  std::int64_t rows_written = 0;
  // A 64-bit counter: with nw = 2147483647 a 32-bit one would overflow after the last wavelength.
  for (std::int64_t counter = 1; counter <= nw; ++counter) {
    const auto i = static_cast<std::int32_t>(counter);
    float line = 0.0f;  // wavelength i; zero when its read assigns nothing
    read_or_fail(wave, {line}, [&] {
      return "wavelength " + std::to_string(i) + " of " + std::to_string(nw) + " is missing";
    });
    textrec::write_record(textrec::standard_output(), {line});

    const std::string table_name = textrec::numbered_name(i, "struct.dat", 70);
    textrec::text_file table = textrec::open_or_create(table_name);
    textrec::text_file* const outputs[] = {&textrec::standard_output(), &table};
    for (std::int32_t j = 0; j < nrow; ++j) {
      // A failed read is ridden over: the slot keeps whatever it held before.
      const textrec::record_item slot[] = {a1[j], xp[j], yp[j], zp[j], pt1[j], pt2[j], pt3[j]};
      (void)textrec::read_record_with_status(particles, slot);
      const float x = (size_scale * a1[j]) / line;
      const float row[] = {x, xp[j], yp[j], zp[j], pt1[j], pt2[j], pt3[j]};
      textrec::write_record_to_each(outputs, row);
      ++rows_written;
      if (observer && (j + 1) % rows_per_progress_report == 0) observer({i, nw, rows_written});
    }
    textrec::close_text_file(table);
    if (observer) observer({i, nw, rows_written});
  }
}

}  // namespace polydisperse

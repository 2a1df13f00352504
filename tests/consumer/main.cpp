// Writes one record to "record.txt", reads it back and prints both the file and the
// values read, so the caller can check the round trip.
#include <cstdio>

#include "textrec/textrec.h"

int main() {
  const float written[] = {6.284f, -0.5f, 1.0e9f};
  textrec::text_file out = textrec::open_or_create("record.txt");
  textrec::write_record(out, written);
  textrec::close_text_file(out);

  float read[3] = {};
  textrec::text_file in = textrec::open_existing_read_only("record.txt");
  textrec::read_record(in, {read[0], read[1], read[2]});
  textrec::close_text_file(in);

  for (int i = 0; i < 3; ++i) {
    if (read[i] != written[i]) {
      std::printf("value %d read back as %.9g, not %.9g\n", i + 1, static_cast<double>(read[i]),
                  static_cast<double>(written[i]));
      return 1;
    }
  }
  std::printf("round trip ok\n");
  return 0;
}

// SPDX-License-Identifier: MIT
// Writes one record to "record.txt", reads it back and prints whether the values read
// are those written, so the caller can check the round trip and the file; a missing
// file opened through the form that returns must leave the program running.
#include <cstdio>

#include "record_round_trip.h"

int main() {
  const float written[] = {6.284f, -0.5f, 1.0e9f};
  float read[3] = {};
  record_round_trip("record.txt", written, read, 3);
  for (int i = 0; i < 3; ++i) {
    if (read[i] != written[i]) {
      std::printf("value %d read back as %.9g, not %.9g\n", i + 1, static_cast<double>(read[i]),
                  static_cast<double>(written[i]));
      return 1;
    }
  }
  if (!missing_file_is_a_value("no-such-record.txt")) {
    std::printf("the open of a missing file gave no ENOENT or another message\n");
    return 1;
  }
  std::printf("round trip ok\n");
  return 0;
}

#include "polydisperse/wavelength_tables.h"

int main() {
  polydisperse::run_polydisperse();
  return 0;
}

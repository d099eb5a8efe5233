// Writes the template EDS of the terminal family (data/eds) from the node's
// object dictionary: make_eds_template <output file>.
#include <cstdio>

#include "canopen/eds_template.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_eds_template <output.eds>\n");
    return 2;
  }
  if (!EdsTemplate_Write(argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// The bytes of the buffer that the spooler asks for one enumeration through the CUPS backend:
// the needed byte count of EnumPrintersW's first call.
//
//   needed_bytes FLAGS LEVEL [NAME]
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/winspool.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: needed_bytes FLAGS LEVEL [NAME]\n");
    return 2;
  }
  winspool::installSystemSpooler();
  const std::string ascii = argc > 3 ? argv[3] : "";
  std::u16string name(ascii.begin(), ascii.end());
  DWORD needed = 0, returned = 0;
  EnumPrintersW(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 0)),
                argc > 3 ? name.data() : nullptr, static_cast<DWORD>(std::atoi(argv[2])), nullptr,
                0, &needed, &returned);
  if (needed == 0) {
    std::fprintf(stderr, "needed_bytes: the spooler asked for no buffer (error %u)\n",
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(needed));
  return 0;
}

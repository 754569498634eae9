// The ediconvert program: the two file names asked on the first screen, the
// conversion of the log, the header form, the EDI file and the last words.
// It reads the log and never writes it; nothing is written before the form
// ends, except HEADER.DAT on request.
#pragma once
#include <string>

#include "ediconvert/header.h"

namespace ediconvert {

// The converter's own banner version; --version prints the suite's first.
inline constexpr const char* kVersion = "1.0";

enum class RunEnd {
  CountryFileMissing,
  LogMissing,
  Aborted,  // at the overwrite question or by ESC in the form
  Saved,
};

struct RunState {
  std::string logName, ediName;  // as the operator typed them
  EdiHeader header;
  std::string endMessage;  // the last words on the cleared screen
};
extern RunState run;

// The run inside the screen, from the emptied dialog stack to the ending
// message (left on the cleared screen and in run.endMessage).
RunEnd RunConversion();
// The whole program (--help and --version print and end); the exit status.
int RunEdiConvert(int argc, char** argv);

}  // namespace ediconvert

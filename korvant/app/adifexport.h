// The ADIF command: the export file of adif.h written, with the operator
// asked before an existing one is overwritten.
#pragma once

namespace korvant {

// ADIF: asks before an existing file is overwritten, writes, tells the
// operator what was left out and that it is done; a write that fails is
// told in a box, and the contest goes on.
void ExportAdif();

}  // namespace korvant

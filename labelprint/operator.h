// The sending station's own data printed on every label, kept per operator
// in <name>.USR: five CR LF lines CALL, TX, ANT, LOCATOR, NAME.
#pragma once
#include <string>
#include <string_view>

namespace labelprint {

inline constexpr size_t kCallWidth = 16, kTxWidth = 16, kAntWidth = 16, kLocatorWidth = 6,
                        kNameWidth = 8;

struct OperatorData {
  std::string call, tx, ant, locator;  // upper case
  std::string name;                    // as typed
  std::string typedName;    // operator file name as last typed, without extension
  std::string fileName;     // <name>.USR
};
extern OperatorData operatorData;

void ResetOperatorData();
// OPERATOR FILE menu, or the USER DATA dialog when there is no operator
// file (or for NEW FILE... and Esc); then the operator panel.
void ChooseOperatorFile();
// USER DATA: names the file, reads it if it exists, else asks for the five
// values and offers to save them.
void EditOperatorData();
// The five lines of operatorData.fileName; missing lines read as empty.
void ReadOperatorFile();
// The operator file name a typed line gives: its first 8 characters up to a
// point, upper-cased; empty when that cannot be a file name.
std::string OperatorBaseName(std::string_view typed);

}  // namespace labelprint

// The EDI file: "[REG1TEST;1]", the header lines with the claimed totals,
// the remarks and the QSO records, each line ended by CR LF. Section and key
// names are spelled as the contest robots read them ("CQSOs", "[Remarks]").
#pragma once
#include <string>
#include <string_view>

#include "ediconvert/convert.h"
#include "ediconvert/header.h"

namespace ediconvert {

std::string BuildEdiFile(const EdiHeader& header, const QsoStorage& qsos);
// Built whole, then written once through a replace: an error leaves an
// existing file of that name as it was.
void WriteEdiFile(std::string_view name, const EdiHeader& header, const QsoStorage& qsos);

}  // namespace ediconvert

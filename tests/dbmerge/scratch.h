// A fresh directory to run in, and small file helpers for the checks.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/scratch_dir.h"

namespace dbmerge_test {

using testsupport::ScratchDir;

using testsupport::DirectoryContents;
using testsupport::ReadFile;
using testsupport::WriteFile;

}  // namespace dbmerge_test

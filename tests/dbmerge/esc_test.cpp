// ESC during the merge in a real terminal: a lone ESC is normally held back
// for 40 ms in case an escape sequence follows, longer than a whole merge
// of small files takes. The merge must count it at its first look.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "console/platform/backend.h"
#include "console/platform/screen.h"
#include "console/platform/terminal.h"
#include "dbmerge/run.h"
#include "korvant/data/dbline.h"
#include "tests/dbmerge/scratch.h"

namespace {

using namespace dbmerge;
using namespace dbmerge_test;
namespace cp = console::platform;

TEST(DbMergeInATerminal, ALoneEscStopsTheMergeAtOnce) {
  ScratchDir dir;
  WriteFile("a.dat", korvant::calldb::FormatDbLine("QX1AB", "KP20LE", 2));
  WriteFile("b.dat", korvant::calldb::FormatDbLine("QX2CD", "JO20AA", 1));
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  setenv("TERM", "xterm-256color", 1);
  cp::ResetScreen();
  cp::terminal::StartOn(slave, slave);
  // What the program draws is read away, so that the terminal never blocks it.
  // It stops on a flag, not on the end of the slave side: the terminal
  // layer may still hold a descriptor of it.
  std::atomic<bool> stop{false};
  std::thread drain([master, &stop] {
    char buf[4096];
    while (!stop.load()) {
      pollfd out{master, POLLIN, 0};
      if (poll(&out, 1, 20) == 1 && read(master, buf, sizeof buf) <= 0) break;
    }
  });
  ASSERT_EQ(write(master, "\033", 1), 1);
  pollfd arrived{slave, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 1000), 1);
  RunEnd end = RunSteps({"a.dat", "b.dat", "r.dat"});
  cp::StopTerminal();
  cp::BindBackend(nullptr);
  stop = true;
  drain.join();
  close(slave);
  close(master);
  EXPECT_EQ(end, RunEnd::MergeAborted);
  EXPECT_TRUE(std::filesystem::exists("a.dat"));
  EXPECT_FALSE(std::filesystem::exists("A.OLD"));
}

}  // namespace

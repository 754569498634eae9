#!/usr/bin/env python3
"""Runs tools/layers.py on small trees written here and checks what it finds."""

import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "layers.py")

# (name, files {path: text}, expected exit code, lines the output must hold, lines it must not)
CASES = [
    ("downward only",
     {"console/platform/screen.h": "",
      "console/utility.h": '#include "console/platform/screen.h"\n',
      "korvant/data/qso.h": '#include "console/utility.h"\n',
      "korvant/app/editors.cpp": '#include "korvant/data/qso.h"\n#include "console/platform/screen.h"\n'},
     0, ["korvant/app -> korvant/data: 1", "levels hold"], ["UPWARD", "CYCLE"]),
    ("an include one level up",
     {"console/platform/screen.h": '#include "console/window.h"\n',
      "console/window.h": ""},
     1, ["UPWARD: console/platform/screen.h: console/window.h"], []),
    ("the data level reaching the screen",
     {"korvant/data/statistics.cpp": '#include "korvant/app/statuspanel.h"\n',
      "korvant/app/statuspanel.h": ""},
     1, ["UPWARD: korvant/data/statistics.cpp: korvant/app/statuspanel.h"], []),
    ("a circle between two engines",
     {"korvant/engine/calldb/calldb.cpp": '#include "korvant/engine/keyer/morse.h"\n',
      "korvant/engine/keyer/morse.h": "",
      "korvant/engine/keyer/engine.cpp": '#include "korvant/engine/calldb/calldb.h"\n',
      "korvant/engine/calldb/calldb.h": ""},
     1, ["CYCLE between korvant/engine/calldb, korvant/engine/keyer:",
         "  korvant/engine/calldb/calldb.cpp: korvant/engine/keyer/morse.h",
         "  korvant/engine/keyer/engine.cpp: korvant/engine/calldb/calldb.h"], ["UPWARD"]),
    ("a circle through three folders",
     {"korvant/engine/a/x.h": '#include "korvant/engine/b/y.h"\n',
      "korvant/engine/b/y.h": '#include "korvant/engine/c/z.h"\n',
      "korvant/engine/c/z.h": '#include "korvant/engine/a/x.h"\n'},
     1, ["CYCLE between korvant/engine/a, korvant/engine/b, korvant/engine/c:"], []),
    ("one engine using another, no circle",
     {"korvant/engine/text/adif.cpp": '#include "korvant/engine/keyer/morse.h"\n',
      "korvant/engine/keyer/morse.h": ""},
     0, ["levels hold"], ["CYCLE"]),
    ("includes inside one folder make no arrow",
     {"korvant/data/logfile.cpp": '#include "korvant/data/qso.h"\n',
      "korvant/data/qso.h": '#include "korvant/data/logfile.h"\n',
      "korvant/data/logfile.h": ""},
     0, ["levels hold"], ["korvant/data -> korvant/data"]),
    ("a folder without a level",
     {"korvant/core/qso.h": '#include "console/window.h"\n', "console/window.h": ""},
     1, ["NO LEVEL: korvant/core"], []),
    ("system headers and commented-out includes are not arrows",
     {"console/platform/screen.h": '#include <array>\n// #include "console/window.h"\n',
      "console/window.h": ""},
     0, ["levels hold"], ["UPWARD"]),
    ("OS headers outside the platform",
     {"korvant/data/loglock.cpp": "#include <sys/file.h>\n#include <fcntl.h>\n#include <string>\n",
      "dbmerge/main.cpp": "#include <unistd.h>\n#include <cstdio>\n",
      "console/window.cpp": "#include <ncursesw/curses.h>\n#include <mutex>\n",
      "korvant/app/radiolink.cpp": "#  include <hamlib/rig.h>\n#include <thread>\n#include <csignal>\n",
      "labelprint/main.cpp": "#include <termios.h>\n#include <poll.h>\n#include <dlfcn.h>\n",
      "ediconvert/main.cpp": "#include <mosquitto.h>\n#include <alsa/asoundlib.h>\n#include <pthread.h>\n"},
     1, ["OS HEADER: korvant/data/loglock.cpp: <sys/file.h>", "OS HEADER: korvant/data/loglock.cpp: <fcntl.h>",
         "OS HEADER: dbmerge/main.cpp: <unistd.h>", "OS HEADER: console/window.cpp: <ncursesw/curses.h>",
         "OS HEADER: korvant/app/radiolink.cpp: <hamlib/rig.h>", "OS HEADER: korvant/app/radiolink.cpp: <thread>",
         "OS HEADER: korvant/app/radiolink.cpp: <csignal>", "OS HEADER: labelprint/main.cpp: <termios.h>",
         "OS HEADER: labelprint/main.cpp: <poll.h>", "OS HEADER: labelprint/main.cpp: <dlfcn.h>",
         "OS HEADER: ediconvert/main.cpp: <mosquitto.h>", "OS HEADER: ediconvert/main.cpp: <alsa/asoundlib.h>",
         "OS HEADER: ediconvert/main.cpp: <pthread.h>", "13 fault(s)"],
     ["<string>", "<cstdio>", "<mutex>"]),
    ("OS headers are the platform's own",
     {"console/platform/radio.cpp": "#include <hamlib/rig.h>\n#include <thread>\n#include <sys/ioctl.h>\n",
      "console/platform/sub/x.cpp": "#include <unistd.h>\n"},
     0, ["levels hold"], ["OS HEADER"]),
    ("an engine or the data reaching a screen or keyboard header",
     {"korvant/engine/keyer/ticks.cpp": '#include "console/platform/screen.h"\n',
      "korvant/data/dupes.cpp": '#include "console/dialog.h"\n#include "console/platform/keyboard.h"\n',
      "console/platform/screen.h": "", "console/platform/keyboard.h": "", "console/dialog.h": ""},
     1, ["SCREEN: korvant/engine/keyer/ticks.cpp: console/platform/screen.h",
         "SCREEN: korvant/data/dupes.cpp: console/dialog.h",
         "SCREEN: korvant/data/dupes.cpp: console/platform/keyboard.h"], ["UPWARD"]),
    ("the platform's other services stay allowed below the application",
     {"korvant/engine/keyer/engine.cpp": '#include "console/platform/timer.h"\n#include "console/platform/ports.h"\n',
      "korvant/data/clockfile.cpp": '#include "console/platform/clock.h"\n#include "console/platform/files.h"\n',
      "korvant/app/help.cpp": '#include "console/dialog.h"\n',
      "console/platform/timer.h": "", "console/platform/ports.h": "", "console/platform/clock.h": "",
      "console/platform/files.h": "", "console/dialog.h": ""},
     0, ["levels hold"], ["SCREEN"]),
    ("an include named beside the file",
     {"console/platform/screen.cpp": '#include "screen.h"\n#include "../window.h"\n',
      "console/platform/screen.h": "", "console/window.h": ""},
     1, ["UPWARD: console/platform/screen.cpp: console/window.h"], []),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


def main():
    failures = 0
    for name, files, code, present, absent in CASES:
        got_code, lines = run(files)
        problems = []
        if got_code != code:
            problems.append(f"exit code {got_code}, expected {code}")
        for want in present:
            if not any(line.strip().startswith(want.strip()) for line in lines):
                problems.append(f"missing line {want!r}")
        for unwanted in absent:
            if any(unwanted in line for line in lines):
                problems.append(f"unexpected {unwanted!r}")
        if problems:
            failures += 1
            print(f"FAIL {name}: " + "; ".join(problems))
            print("\n".join("    " + line for line in lines))
    print(f"{len(CASES) - failures} of {len(CASES)} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

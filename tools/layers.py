#!/usr/bin/env python3
"""Draws the include graph between the source folders and checks its levels.

Every folder of the programs' sources sits on a level; a file may include
files of its own folder, of a folder on a lower level, or of a folder on the
same level as long as that makes no circle. The script prints one line per
arrow between folders, then every include that goes up a level, every circle
between folders (with the includes that close it), every folder that has
no level and every OS or device header included outside console/platform,
and exits 1 if it found any of them.

  tools/layers.py [--dot] [ROOT]

--dot prints the graph for Graphviz instead and checks nothing.
"""

import fnmatch
import os
import re
import signal
import sys

# Bottom first. A folder takes the level of the first pattern it matches.
LEVELS = [
    ("console/platform", 0),   # every OS, terminal, device and library call
    ("console", 1),            # windows, dialogs, menus, line input
    ("korvant/data", 2),       # formats of all programs: no state, no screen
    ("korvant/state", 3),      # the logger's program state and its rules
    ("korvant/engine/*", 4),   # database, keyer, text of the output files
    ("korvant/app", 5),        # the operator's screen
    ("korvant", 6),            # the logger's main()
    ("labelprint", 6),
    ("ediconvert", 6),
    ("dbmerge", 6),
]

# Below the application the logger computes and keeps, and never draws or
# reads keys: these folders include none of the screen, window and keyboard
# headers. The platform's other services (clock, files, ports, timer, sound,
# Caps Lock state, threads) stay theirs to use.
NO_SCREEN_FOLDERS = ["korvant/data", "korvant/engine/*"]
SCREEN_HEADERS = [
    "console/window.h", "console/dialog.h", "console/namelist.h",
    "console/platform/screen.h", "console/platform/render.h", "console/platform/terminal.h",
    "console/platform/keyboard.h", "console/platform/keydecode.h", "console/platform/cp437.h",
    "console/platform/headless.h", "console/platform/backend.h",
]

SOURCE_ROOTS = ["console", "korvant", "labelprint", "ediconvert", "dbmerge"]
SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')

# The one folder that may talk to the OS, the terminal and the devices.
PLATFORM = "console/platform"
# Headers of the OS and of device and terminal libraries; threads are a
# platform service too. Only files below PLATFORM include them.
OS_HEADERS = [
    "unistd.h", "fcntl.h", "sys/*", "linux/*", "termios.h", "poll.h", "dirent.h",
    "signal.h", "csignal", "pthread.h", "sched.h", "spawn.h", "dlfcn.h", "langinfo.h",
    "netdb.h", "netinet/*", "arpa/*", "hamlib/*", "alsa/*", "curses.h", "ncurses*.h",
    "ncurses*/*", "term.h", "mosquitto.h", "thread",
]
def level_of(folder):
    for pattern, level in LEVELS:
        if fnmatch.fnmatchcase(folder, pattern):
            return level
    return None


def read_includes(root):
    """Returns [(file, included file)], both relative to root."""
    found = []
    for top in SOURCE_ROOTS:
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        # Includes name the file from the top of the tree;
                        # one beside the file is taken as such too.
                        if not os.path.exists(os.path.join(root, target)):
                            beside = os.path.join(os.path.dirname(relative), target)
                            if os.path.exists(os.path.join(root, beside)):
                                target = os.path.normpath(beside)
                        found.append((relative, target))
    return found


def is_os_header(header):
    return any(fnmatch.fnmatchcase(header, pattern) for pattern in OS_HEADERS)


def read_os_includes(root):
    """Returns [(file, header)] of OS headers included outside the platform."""
    found = []
    for top in SOURCE_ROOTS:
        for directory, _, names in os.walk(os.path.join(root, top)):
            relative_dir = os.path.relpath(directory, root)
            if relative_dir == PLATFORM or relative_dir.startswith(PLATFORM + "/"):
                continue
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = SYSTEM_INCLUDE.match(line)
                        if match and is_os_header(match.group(1).strip()):
                            found.append((relative, match.group(1).strip()))
    return found


def strongly_connected(nodes, edges):
    """Tarjan's algorithm; returns the components of more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(edges.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return result


def main(argv):
    dot = "--dot" in argv
    rest = [a for a in argv if a != "--dot"]
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

    includes = read_includes(root)
    arrows = {}   # (from folder, to folder) -> [(file, include)]
    folders = set()
    for source, target in includes:
        source_folder = os.path.dirname(source)
        target_folder = os.path.dirname(target)
        folders.add(source_folder)
        if target_folder and target_folder != source_folder and target_folder.split("/")[0] in SOURCE_ROOTS:
            folders.add(target_folder)
            arrows.setdefault((source_folder, target_folder), []).append((source, target))

    if dot:
        print("digraph layers {")
        for (a, b), why in sorted(arrows.items()):
            print(f'  "{a}" -> "{b}" [label="{len(why)}"];')
        print("}")
        return 0

    print("include graph between folders (arrow: number of includes):")
    for (a, b), why in sorted(arrows.items()):
        print(f"  {a} -> {b}: {len(why)}")

    faults = 0
    unplaced = sorted(f for f in folders if level_of(f) is None)
    for folder in unplaced:
        print(f"NO LEVEL: {folder} (declare it in LEVELS of tools/layers.py)")
        faults += 1

    for (a, b), why in sorted(arrows.items()):
        la, lb = level_of(a), level_of(b)
        if la is not None and lb is not None and lb > la:
            for source, target in why:
                print(f"UPWARD: {source}: {target}  ({a} level {la} -> {b} level {lb})")
                faults += 1

    for source, target in includes:
        folder = os.path.dirname(source)
        if target in SCREEN_HEADERS and any(fnmatch.fnmatchcase(folder, p) for p in NO_SCREEN_FOLDERS):
            print(f"SCREEN: {source}: {target}  ({folder} draws nothing and reads no keys)")
            faults += 1

    edges = {}
    for a, b in arrows:
        edges.setdefault(a, set()).add(b)
    for component in strongly_connected(folders, edges):
        print(f"CYCLE between {', '.join(component)}:")
        members = set(component)
        for (a, b), why in sorted(arrows.items()):
            if a in members and b in members:
                for source, target in why:
                    print(f"  {source}: {target}")
        faults += 1

    for source, header in read_os_includes(root):
        print(f"OS HEADER: {source}: <{header}>  (only {PLATFORM} talks to the OS and the devices)")
        faults += 1

    if faults:
        print(f"{faults} fault(s) in the levels")
        return 1
    print("levels hold: no cycle, no arrow upward, no screen below the application")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet under head
    sys.exit(main(sys.argv[1:]))

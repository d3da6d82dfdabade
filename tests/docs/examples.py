#!/usr/bin/python3
"""Runs every example of the README and of the manual pages' EXAMPLES, as a reader would copy it.

The README's examples are its indented blocks; a line starting with "$ " is a command whose
standard output follows it up to the next "$ " and must be printed exactly; a block without "$ "
holds commands only. The manual pages' examples are their EXAMPLES' .nf blocks. Commands are run
one after the other by bash in one fresh folder (so a file one writes, the next reads), on the
simulated carrier, with the programs of this build first on PATH. A command whose output is not
shown must end with exit status 0 or 1 (1: a FAIL or a difference, which an example may show).

A few examples cannot run here (they build, install or need root): each is in NOT_RUN with the
test or script that runs it. An example that is neither run nor listed fails the test, and so
does a NOT_RUN entry that no example uses any more. Paths that stand for the reader's own files
are in STAND_INS.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# Command beginnings that this test does not run, and where they are run instead.
NOT_RUN = {
    "scripts/run": "RunScriptWithoutADisplaySaysSoBeforeBuilding; the rest on a desktop",
    "scripts/test": "CI (.ci/run = scripts/test --all)",
    "scripts/package": "scripts/test --package",
    "apt-get install ./dist/": "scripts/test --package",
    "cmake -B build-release": "ConfiguresWithoutTheTestLibraries (the same configure)",
    "cmake --build build-release": "every build",
    "cmake --install build-release": "scripts/test --package (the same install rules)",
}


def stand_ins(folder, options):
    """The reader's own paths, and what the test puts in their place."""
    return {
        "/opt/carrier/libdriver.so": options.simulator_library,
        "/etc/telk-nonvol/line-3.ini": os.path.join(folder, "line-3.ini"),
        "~/benches/lab.json": os.path.join(folder, "home", "benches", "lab.json"),
    }


def readme_examples(path):
    """(where, command, shown output or None) for each command of the README's blocks."""
    examples = []
    lines = open(path, encoding="utf-8").read().split("\n")
    block, start = [], 0
    for number, line in enumerate(lines + [""], 1):
        if line.startswith("    "):
            if not block:
                start = number
            block.append(line[4:])
            continue
        if block and line.strip() == "" and number < len(lines) and lines[number].startswith("    "):
            block.append("")
            continue
        if block:
            examples += block_examples(block, f"{os.path.basename(path)}:{start}")
            block = []
    return examples


def block_examples(block, where):
    while block and block[-1] == "":
        block.pop()
    if not any(line.startswith("$ ") for line in block):
        return [(where, command, None) for command in joined_commands(block)]
    examples = []
    for line in block:
        if line.startswith("$ "):
            examples.append([where, line[2:], []])
        elif examples:
            examples[-1][2].append(line)
    return [(w, c, "".join(o + "\n" for o in out)) for w, c, out in examples]


def joined_commands(lines):
    commands, current = [], ""
    for line in lines:
        if not line.strip():
            continue
        current += line
        if current.endswith("\\"):
            current = current[:-1] + " "
            continue
        commands.append(current.strip())
        current = ""
    return commands


def man_examples(path):
    """The commands of the EXAMPLES section's .nf blocks, as the page shows them."""
    text = open(path, encoding="utf-8").read()
    section = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH )", text, re.S | re.M).group(1)
    examples = []
    for match in re.finditer(r"^\.nf\n(.*?)^\.fi", section, re.S | re.M):
        lines = []
        for line in match.group(1).split("\n"):
            line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace("\\e", "\\")
            lines.append(line)
        where = f"{os.path.basename(path)} EXAMPLES"
        examples += [(where, command, None) for command in joined_commands(lines)]
    return examples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--app")
    parser.add_argument("--simulator-library", required=True)
    options = parser.parse_args()

    examples = readme_examples(os.path.join(options.source, "README.md"))
    pages = ["telk-nonvol-cli.1.in"] + (["telk-nonvol.1.in"] if options.app else [])
    for page in pages:
        examples += man_examples(os.path.join(options.source, "packaging", "man", page))

    failures, used, ran = [], set(), 0
    with tempfile.TemporaryDirectory() as folder:
        programs = os.path.join(folder, "bin")
        os.makedirs(programs)
        os.symlink(options.cli, os.path.join(programs, "telk-nonvol-cli"))
        if options.app:
            os.symlink(options.app, os.path.join(programs, "telk-nonvol"))
        home = os.path.join(folder, "home")
        os.makedirs(os.path.join(home, "benches"))
        data = os.path.join(folder, "data")
        with open(os.path.join(folder, "line-3.ini"), "w") as station:
            station.write("[carrier]\nslot = 3\n[station]\nname = line-3\n")
        environment = dict(os.environ, PATH=programs + os.pathsep + os.environ["PATH"],
                           HOME=home, XDG_DATA_HOME=data,
                           XDG_CONFIG_HOME=os.path.join(folder, "config"),
                           TELK_BENCH=os.path.join(data, "telk-nonvol", "bench.json"),
                           QT_QPA_PLATFORM="offscreen", TELK_QUIT_WHEN_SHOWN="1")
        environment.pop("TELK_PLANT_STORE", None)
        replacements = stand_ins(folder, options)
        work = os.path.join(folder, "work")
        os.makedirs(work)

        for where, command, shown in examples:
            skipped = next((start for start in NOT_RUN if command.startswith(start)), None)
            if skipped:
                used.add(skipped)
                continue
            if not re.match(r"(\$ )?telk-nonvol(-cli)?( |$)", command):
                failures.append(f"{where}: '{command}' is an example this test neither runs "
                                f"nor lists in NOT_RUN")
                continue
            for path, stand_in in replacements.items():
                command = command.replace(path, stand_in)
            if re.search(r"\bID\b", command):
                history = subprocess.run(["telk-nonvol-cli", "history", "--json"], cwd=work,
                                         env=environment, capture_output=True, timeout=60)
                entries = json.loads(history.stdout)["entries"]
                command = re.sub(r"\bID\b", entries[-1]["id"] if entries else "none", command)
            result = subprocess.run(["bash", "-c", command], cwd=work, env=environment,
                                    capture_output=True, text=True, timeout=120)
            ran += 1
            said = f"{where}: {command}\n  exit {result.returncode}; standard error:\n" \
                   f"{result.stderr}"
            if shown is not None and result.stdout != shown:
                failures.append(f"{said}  printed:\n{result.stdout}  where the text shows:\n"
                                f"{shown}")
            elif shown is None and result.returncode not in (0, 1):
                failures.append(said)

    for start in NOT_RUN:
        if start not in used:
            failures.append(f"NOT_RUN lists '{start}', which no example begins with any more")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{ran} examples run, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

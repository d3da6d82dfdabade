#!/usr/bin/python3
"""Every --json document of telk-nonvol-cli, successes and failures, against the JSON Schema.

Runs the program as a script would, each case on one bench and journal in a folder of its own,
and checks that standard output is exactly one JSON document, that it holds the exit status in
`status`, and that it is valid under docs/telk-nonvol-cli.schema.json (python3-jsonschema).

A command or a document added to the program is a row of CASES (and, for a new document, a
definition of the schema); a row names the exit status it expects.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("python3-jsonschema is missing: apt-get install python3-jsonschema "
             "(scripts/setup.sh installs it)")

# Slot 1: a programmed board. Slot 2: every read fails. Slot 3: the board makes 9 of any
# hardware revision. Slot 4: downloads and odometer resets fail.
READ_FAULT = 0x0BAD
FAULTS = {2: {"read": READ_FAULT}, 3: {"alterOnWrite": {"HwRev": 9}},
          4: {"download": 0x0BAE, "resetOdometers": 0x0BAF}}

PROGRAM = ["program", "LX520A", "--serial", "4711", "--revision", "2"]


def program(serial):
    return ["program", "LX520A", "--serial", str(serial), "--revision", "2"]

# (name, arguments after the bench and journal, exit status). "{id}" is the id of the last
# journal entry, "{record}" a record file, "{broken}" a record file that is not UTF-8.
CASES = [
    ("models", ["models"], 0),
    ("model", ["model", "LX520A"], 0),
    ("model unknown", ["model", "LX999"], 2),
    ("read", ["read"], 0),
    ("read fails", ["--slot", "2", "read"], 3),
    ("image", ["image", "{record}"], 0),
    ("image of a file that is not UTF-8", ["image", "{broken}"], 2),
    ("program", PROGRAM, 0),
    ("program FAIL", ["--slot", "3"] + program(4712), 1),
    ("program download fails", ["--slot", "4"] + program(4713), 3),
    ("program dry run, nothing changes", PROGRAM + ["--dry-run"], 0),
    ("write dry run, something changes", ["write", "{record}", "--dry-run"], 1),
    ("write", ["write", "{record}"], 0),
    ("write a file that is not UTF-8", ["write", "{broken}"], 2),
    ("verify a file, equal", ["verify", "{record}"], 0),
    ("verify a model, different", ["verify", "LX520A", "--serial", "1", "--revision", "2"], 1),
    ("restore", ["restore", "{id}"], 0),
    ("restore unknown entry", ["restore", "feedfacefeedface"], 2),
    ("erase-odometers", ["erase-odometers"], 0),
    ("erase-odometers fails", ["--slot", "4", "erase-odometers"], 3),
    ("history", ["history"], 0),
    ("history, nothing passes", ["history", "--serial", "99"], 0),
    ("history, bad time", ["history", "--since", "yesterday"], 2),
    ("config", ["config"], 0),
    ("journal init-store without a store", ["journal", "init-store"], 2),
    ("journal push without a store", ["journal", "push"], 2),
    ("usage error", ["program", "LX520A", "--serial", "5"], 2),
    ("unknown command", ["frobnicate"], 2),
    ("argument that is not UTF-8", ["verify", b"LX520A\xff"], 2),
    ("time that is not UTF-8", ["history", "--since", b"2026-12-17\xc3"], 2),
]


def run(cli, folder, args):
    command = [cli, "--bench", os.path.join(folder, "bench.json"),
               "--journal", os.path.join(folder, "journal.jsonl")] + args
    return subprocess.run(command, capture_output=True, timeout=60, cwd=folder)


def make_bench(cli, folder):
    made = run(cli, folder, PROGRAM)
    assert made.returncode == 0, made.stderr
    with open(os.path.join(folder, "bench.json")) as file:
        bench = json.load(file)
    for slot in bench["slots"]:
        if slot["slot"] in FAULTS:
            slot["board"]["faults"].update(FAULTS[slot["slot"]])
    with open(os.path.join(folder, "bench.json"), "w") as file:
        json.dump(bench, file)
    record = run(cli, folder, ["model", "LX520A"])
    with open(os.path.join(folder, "record.json"), "wb") as file:
        file.write(record.stdout)
    with open(os.path.join(folder, "broken.json"), "wb") as file:
        file.write(record.stdout.replace(b'"ID": "', b'"ID": "\xff'))


def last_id(cli, folder):
    history = json.loads(run(cli, folder, ["history", "--json"]).stdout)
    return history["entries"][-1]["id"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--schema", required=True)
    options = parser.parse_args()
    with open(options.schema) as file:
        schema = json.load(file)
    validator = jsonschema.Draft7Validator(schema)
    os.environ.pop("TELK_PLANT_STORE", None)

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")  # no station file
        os.environ["XDG_DATA_HOME"] = os.path.join(folder, "data")
        make_bench(options.cli, folder)
        files = {"{record}": os.path.join(folder, "record.json"),
                 "{broken}": os.path.join(folder, "broken.json")}
        for name, args, status in CASES:
            args = [files.get(arg, arg) for arg in args]
            args = [last_id(options.cli, folder) if arg == "{id}" else arg for arg in args]
            result = run(options.cli, folder, args + ["--json"])
            said = f"{name}: exit {result.returncode}\n{result.stderr.decode(errors='replace')}"
            if result.returncode != status:
                failures.append(f"{said}: expected exit status {status}")
            try:
                document = json.loads(result.stdout.decode("utf-8"))
            except ValueError as error:
                failures.append(f"{said}: standard output is not one JSON document ({error}):\n"
                                f"{result.stdout[:2000]!r}")
                continue
            if not isinstance(document, dict) or document.get("status") != result.returncode:
                failures.append(f"{said}: status is not the exit status: {document!r:.300}")
            for error in validator.iter_errors(document):
                failures.append(f"{said}: {error.message} at {list(error.absolute_path)}"
                                f" ({'/'.join(map(str, error.absolute_schema_path))})")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(CASES)} documents checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The plant store from the 64-bit Windows command line, as the archive lays it out, under wine64.

`telk-nonvol-cli.exe` runs from a folder the build was installed into (so it loads the libpq.dll
installed beside it, as a station does) against the tests' own PostgreSQL server on 127.0.0.1
(tests/plant/plant-server, started with TLS). Each case gives the program its own bench and
journal and checks what it says, its exit status, and what the plant's history then holds.

    plant_under_wine.py --wine-run cmake/wine-run --prefix WINEPREFIX \\
                        --folder INSTALLED --state plant-server.state CASE

CASE is one of the functions named case_*, without the prefix.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

EXIT_STORE = 6
WAIT_SECONDS = 120  # one program under wine on a busy machine


def windows_path(path):
    """How a Windows program under wine names a path of this machine: its root is drive Z:."""
    return "Z:" + str(path)


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Server:
    def __init__(self, state):
        self.folder = Path(Path(state).read_text().strip())
        self.connection = (self.folder / "connection").read_text().strip()
        self.password = self.password_in("pgpass")
        self.wrong_password = self.password_in("wrong-pgpass")

    def password_in(self, name):
        return (self.folder / name).read_text().strip().rsplit(":", 1)[1]


class Station:
    """A station's folder: its own bench and journal, and the environment it runs in."""

    def __init__(self, args, server, folder, name):
        self.args = args
        self.folder = Path(folder) / name
        self.folder.mkdir()
        self.env = dict(os.environ)
        self.env.update({
            "TELK_PLANT_STORE": server.connection,
            "PGPASSFILE": windows_path(server.folder / "pgpass"),
        })
        self.env.pop("PGPASSWORD", None)

    def run(self, *arguments, store=True):
        env = dict(self.env)
        if not store:
            env.pop("TELK_PLANT_STORE")
        command = [self.args.wine_run, self.args.prefix,
                   str(Path(self.args.folder) / "telk-nonvol-cli.exe"),
                   "--bench", windows_path(self.folder / "bench.json"),
                   "--journal", windows_path(self.folder / "journal.jsonl"), *arguments]
        result = subprocess.run(command, env=env, capture_output=True, text=True,
                                errors="replace", timeout=WAIT_SECONDS, cwd=self.folder)
        print(f"$ {' '.join(arguments)} -> {result.returncode}\n{result.stdout}{result.stderr}")
        return result

    def program(self, serial, slot=1, **options):
        return self.run("--slot", str(slot), "program", "LX520A", "--serial", str(serial),
                        "--revision", "1", **options)

    def ids(self):
        journal = self.folder / "journal.jsonl"
        if not journal.exists():
            return []
        lines = [json.loads(line) for line in journal.read_text().splitlines() if line]
        return [line["id"] for line in lines if line["phase"] == "before"]

    def plant_history(self, *filters):
        result = self.run("history", "--plant", "--json", *filters)
        check(result.returncode == 0, f"history --plant failed: {result.stderr}")
        return json.loads(result.stdout)["entries"]


def case_init_store(args, server, folder):
    """The table is made once; a second run changes nothing and shows no server notice."""
    station = Station(args, server, folder, "line-1")
    for run in range(2):
        result = station.run("journal", "init-store")
        check(result.returncode == 0, f"init-store run {run + 1} failed")
        check("telk_nonvol_writes" in result.stdout, "init-store names no table")
        check(result.stderr == "", f"init-store said on its error output: {result.stderr!r}")


def case_program_reaches_the_store(args, server, folder):
    """A write is sent as it ends; the serial it gave is refused at another station."""
    check(Station(args, server, folder, "setup").run("journal", "init-store").returncode == 0,
          "init-store failed")
    first = Station(args, server, folder, "line-1")
    written = first.program(5001, slot=2)
    check(written.returncode == 0 and "PASS" in written.stdout, "program did not pass")
    check(written.stderr == "", f"program said on its error output: {written.stderr!r}")
    ids = first.ids()
    check(len(ids) == 1, f"the journal holds {ids}, not one write")
    history = first.plant_history("--serial", "5001")
    check([(entry["id"], entry["slot"], entry["result"]) for entry in history]
          == [(ids[0], 2, "PASS")], f"the plant's history of 5001 is {history}")

    second = Station(args, server, folder, "line-2")
    refused = second.program(5001, slot=3)
    check(refused.returncode == 2, "a serial given at another station was not refused")
    check("5001" in refused.stderr and ids[0] in refused.stderr,
          "the refusal names neither the serial nor the other station's write")
    check(second.ids() == [], "the refused write was journaled")


def case_push_sends_each_entry_once(args, server, folder):
    """Writes journaled without the store reach it with push, each once, however often pushed."""
    station = Station(args, server, folder, "line-3")
    for serial in (6001, 6002, 6003):
        check(station.program(serial, store=False).returncode == 0, f"program {serial} failed")
    check(station.run("journal", "init-store").returncode == 0, "init-store failed")
    for push in range(2):
        result = station.run("journal", "push")
        check(result.returncode == 0, f"push {push + 1} failed")
        sent = [entry["id"] for entry in station.plant_history()
                if entry["id"] in station.ids()]
        check(sorted(sent) == sorted(station.ids()) and len(sent) == 3,
              f"after push {push + 1} the store holds {sent} of {station.ids()}")


def case_store_refusals_are_named(args, server, folder):
    """A wrong password and a server out of reach: the command says so and fails, the board's
    write passes and waits for a push, and no password is ever shown."""
    station = Station(args, server, folder, "line-4")
    check(station.run("journal", "init-store").returncode == 0, "init-store failed")
    station.env["PGPASSFILE"] = windows_path(server.folder / "wrong-pgpass")
    push = station.run("journal", "push")
    check(push.returncode == EXIT_STORE, "push with a wrong password did not fail as the store's")
    check("password authentication failed" in push.stderr, "the wrong password is not named")
    write = station.program(7001)
    check(write.returncode == 0, "the board's write waited on the store")
    check("waits" in write.stderr, "the write does not say that its entry waits for a push")
    for result in (push, write):
        for password in (server.password, server.wrong_password):
            check(password not in result.stdout + result.stderr, "a password was shown")

    # A port of 127.0.0.1 where nothing listens: Windows' own refusal, through libpq's sockets.
    station.env["PGPASSFILE"] = windows_path(server.folder / "pgpass")
    station.env["TELK_PLANT_STORE"] = "host=127.0.0.1 port=1 dbname=telk_plant connect_timeout=10"
    unreachable = station.run("journal", "push")
    check(unreachable.returncode == EXIT_STORE, "push to no server did not fail as the store's")
    check("127.0.0.1" in unreachable.stderr, "the server out of reach is not named")


def case_tls(args, server, folder):
    """TLS to the server: required, then verified against the server's own root certificate;
    a server whose certificate another root signed is refused."""
    station = Station(args, server, folder, "line-5")
    station.env["TELK_PLANT_STORE"] = server.connection + " sslmode=require"
    check(station.run("journal", "init-store").returncode == 0, "init-store over TLS failed")
    written = station.program(8001)
    check(written.returncode == 0 and written.stderr == "",
          "a write over TLS did not reach the store")
    root = windows_path(server.folder / "root.crt")
    station.env["TELK_PLANT_STORE"] = (server.connection +
                                       f" sslmode=verify-full sslrootcert={root}")
    history = station.plant_history("--serial", "8001")
    check([entry["id"] for entry in history] == station.ids(),
          f"the history over verified TLS is {history}")

    other = Path(folder) / "other-root.crt"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", str(Path(folder) / "other.key"),
                    "-out", str(other)], check=True, capture_output=True)
    station.env["TELK_PLANT_STORE"] = (server.connection +
                                       f" sslmode=verify-full sslrootcert={windows_path(other)}")
    refused = station.run("history", "--plant")
    check(refused.returncode == EXIT_STORE, "a certificate of another root was accepted")
    check("certificate verify failed" in refused.stderr,
          "the refusal does not say that the certificate failed verification")


def case_libpq_only_from_the_programs_folder(args, server, folder):
    """A libpq.dll in the current folder or on the search path is never loaded: anyone may put
    a file there. The program alone in a folder says what it needs, and where."""
    alone = Path(folder) / "program"
    alone.mkdir()
    (alone / "telk-nonvol-cli.exe").write_bytes(
        (Path(args.folder) / "telk-nonvol-cli.exe").read_bytes())
    elsewhere = Path(folder) / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "libpq.dll").write_bytes((Path(args.folder) / "libpq.dll").read_bytes())
    env = dict(os.environ, TELK_PLANT_STORE=server.connection,
               WINEPATH=windows_path(elsewhere).replace("/", "\\"))
    result = subprocess.run([args.wine_run, args.prefix, str(alone / "telk-nonvol-cli.exe"),
                             "journal", "init-store"], env=env, capture_output=True, text=True,
                            errors="replace", timeout=WAIT_SECONDS, cwd=elsewhere)
    print(f"$ journal init-store -> {result.returncode}\n{result.stdout}{result.stderr}")
    check(result.returncode == 2, "the program ran with a libpq.dll from outside its folder")
    check("libpq.dll" in result.stderr and "beside the program" in result.stderr,
          "the refusal does not say which library it needs and where")


def main():
    cases = {name[len("case_"):]: function for name, function in globals().items()
             if name.startswith("case_")}
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    server = Server(args.state)
    with tempfile.TemporaryDirectory(prefix="telk-plant-wine.") as folder:
        try:
            cases[args.case](args, server, folder)
        except Failed as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

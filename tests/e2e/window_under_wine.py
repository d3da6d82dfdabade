#!/usr/bin/python3
"""The Windows window program as the 64-bit archive ships it, under wine64 on Xvfb.

Takes the folder the archive unpacks to (or the archive itself), makes a wine prefix of its own
(as wine makes it: no Arial there, so the window's own second choice, Liberation Sans from
fonts-liberation with Arial's metrics, is what lays out its captions), starts `telk-nonvol.exe`
with wine's X11 driver on a fresh bench file, and
drives it with keys as a technician would: Init with the defaults (address 17, slot 1, the
"Init Complete!" box), then Read Non-Vol Data. The board in slot 1 holds serial number 1234.
With --hosted the window is given the simulator library with --driver-library, so every call
goes through telk-driver-host64.exe, which must be running while the window is. A screenshot of
the window after the read is written where --screenshot says; look at it.

    window_under_wine.py --folder dist/telk-nonvol-1.49.01-windows-x64 [--hosted]
                         [--screenshot docs/window-under-wine.png]

Needs Debian's wine64, xvfb, xdotool, fonts-liberation and python3-pil.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

WINDOW_TITLE = "TELK Non-Vol Program Rev."
APP_TITLE = "TELK Non-Vol Programmer"
WAIT_SECONDS = 120  # wine's first start in a fresh prefix is slow on a busy machine
BOARD_IMAGE_SERIAL = 1234


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(probe, what, seconds=WAIT_SECONDS):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.5)
    fail(f"waited {seconds} s for {what}")


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *map(str, arguments)], env=env, capture_output=True,
                          text=True).stdout.split()


def windows(env, title):
    return xdotool(env, "search", "--onlyvisible", "--name", title)


def press(env, window, *keys):
    xdotool(env, "windowfocus", "--sync", window)
    time.sleep(0.5)
    xdotool(env, "key", "--clearmodifiers", *keys)


def board_bench(path):
    """A bench whose slot 1 holds a board with model code 20340, three relays and serial number
    1234 (little-endian, at the image offsets of the record's field table), the rest erased."""
    image = bytearray(b"\xff" * 132)
    image[0:2] = (20340).to_bytes(2, "little")
    image[2:4] = (3).to_bytes(2, "little")
    image[8:12] = BOARD_IMAGE_SERIAL.to_bytes(4, "little")
    board = '{"image": "%s", "odometers": [12, 0, 7]}' % image.hex().upper()
    path.write_text('{"address": "17", "slots": [{"slot": 1, "board": %s}]}\n' % board)


def start_x_server(env):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        fail("Xvfb did not start")
    env["DISPLAY"] = f":{display}"
    return server


def wine_loader():
    """wine64 with the address space laid out as linked, as cmake/wine-run starts it: a
    randomly placed heap of the loader now and then covers the address where every Windows
    process needs its shared user data, and the program ends at start."""
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    norandom = ["setarch", os.uname().machine, "-R"]
    if subprocess.run(norandom + ["true"], capture_output=True).returncode == 0:
        return norandom + [wine]
    return [wine]


def make_prefix(env, wine):
    subprocess.run(wine + ["wineboot", "--init"], env=env, capture_output=True, timeout=600)


def host_processes(prefix):
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ and "telk-driver-host64" in command:
            found.append(command)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", type=Path, required=True,
                        help="the unpacked 64-bit archive, or the .zip itself")
    parser.add_argument("--hosted", action="store_true",
                        help="the simulator library through telk-driver-host64.exe")
    parser.add_argument("--screenshot", type=Path, help="write a PNG of the window after the read")
    args = parser.parse_args()

    wine = wine_loader()
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    work = Path(tempfile.mkdtemp(prefix="telk-wine-window-"))
    env = dict(os.environ, WINEPREFIX=str(work / "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("QT_QPA_PLATFORM", None)
    server = None
    window_process = None
    try:
        folder = args.folder
        if folder.suffix == ".zip":
            with zipfile.ZipFile(folder) as archive:
                archive.extractall(work / "unpacked")
            folder = next((work / "unpacked").iterdir())
        program = folder / "telk-nonvol.exe"
        if not program.exists():
            fail(f"{program} is not there: the archive has no window")
        server = start_x_server(env)
        make_prefix(env, wine)

        bench = work / "bench.json"
        board_bench(bench)
        command = wine + [str(program)]
        if args.hosted:
            env["TELK_BENCH"] = str(bench)
            command += ["--driver-library", str(folder / "libtelk_simulator_library.dll")]
        else:
            command += ["--bench", str(bench)]
        window_process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, start_new_session=True)
        window = wait_for(lambda: windows(env, WINDOW_TITLE), "the window")[0]
        print("  the window is shown")

        press(env, window, "alt+i")
        for what in ("the address question", "the slot question", "Init Complete!"):
            box = wait_for(lambda: [w for w in windows(env, APP_TITLE) if w != window], what)[0]
            press(env, box, "Return")
            wait_for(lambda: box not in windows(env, APP_TITLE), f"{what} to close")
        print("  Init done")
        if args.hosted:
            hosts = wait_for(lambda: host_processes(env["WINEPREFIX"]), "telk-driver-host64.exe")
            print(f"  the library runs in {len(hosts)} driver host: {hosts[0].strip()}")

        press(env, window, "alt+f")
        time.sleep(1)
        press(env, window, "r")
        box = wait_for(lambda: [w for w in windows(env, APP_TITLE) if w != window],
                       "Read Data Complete!")[0]
        press(env, box, "Return")
        wait_for(lambda: box not in windows(env, APP_TITLE), "Read Data Complete! to close")
        time.sleep(1)
        if window_process.poll() is not None:
            fail(f"the window ended (status {window_process.returncode})")
        print("  Read done")
        if args.screenshot:
            from PIL import ImageGrab
            geometry = dict(line.split("=") for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", window], env=env,
                capture_output=True, text=True).stdout.split())
            x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            image = ImageGrab.grab(xdisplay=env["DISPLAY"]).crop((x, y, x + w, y + h))
            args.screenshot.parent.mkdir(parents=True, exist_ok=True)
            image.save(args.screenshot)
            print(f"  screenshot: {args.screenshot}")

        press(env, window, "alt+F4")
        wait_for(lambda: window_process.poll() is not None, "the window to end", 60)
        if args.hosted:
            wait_for(lambda: not host_processes(env["WINEPREFIX"]), "the driver host to end", 60)
        print("  the window ended" + (" and its driver host with it" if args.hosted else ""))
    finally:
        if window_process and window_process.poll() is None:
            os.killpg(window_process.pid, signal.SIGKILL)
        subprocess.run([wineserver, "-k"], env=env, capture_output=True)
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fails unless every test of a build has a TIMEOUT of at most LIMIT seconds.

    check_time_limits.py CTEST BUILD_FOLDER LIMIT
"""
import json
import subprocess
import sys


def main() -> int:
    ctest, build, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing).get("tests", [])
    if not tests:
        print(f"ctest lists no tests in {build}", file=sys.stderr)
        return 1
    unlimited = []
    for test in tests:
        timeout = next((float(p["value"]) for p in test.get("properties", [])
                        if p["name"] == "TIMEOUT"), None)
        if timeout is None or not 0 < timeout <= limit:
            unlimited.append(f"{test['name']} ({timeout})")
    if unlimited:
        print(f"Tests without a time limit of at most {limit:g} s:", file=sys.stderr)
        for name in unlimited:
            print(f"  {name}", file=sys.stderr)
        return 1
    print(f"Every test has a time limit of at most {limit:g} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())

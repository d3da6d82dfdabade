# The 32-bit side of the station run here (scripts/test --windows32): the 64-bit command line
# drives the 32-bit driver host, which loads 32-bit driver libraries, under wine. Sourced by
# scripts/test; expects REPO to be set and the windows-x86 and windows-x64 builds made.
#
# Where the kernel runs no 32-bit code, 32-bit wine runs under qemu-i386: a wrapper named as
# wine's 32-bit loader starts the real loader through qemu-i386, and tells qemu to give it the
# wrapper's own name, so that a 32-bit process that starts another one goes through the wrapper
# again. wine64 starts 32-bit programs with the loader beside its own (WINELOADER without the
# "64"), so a copy of wine64 sits beside the wrapper; both find wine's libraries and data
# through the links beside them, as from /usr/lib/wine.
#
# Each 32-bit process start under qemu takes a minute or more, so the cases run at once, and
# the driver timeout leaves room for a start on a busy machine (one took 4.5 minutes here). A
# case as a whole may take four driver timeouts: on a machine at a load of 45 on 8 processors
# the host's start alone took 22 minutes, and the hang case waits a driver timeout after it.
# TELK_WINE32_QEMU=1 takes the emulated way also where the kernel runs 32-bit code.

W32_BUILD=$REPO/build-windows32

# Whether this kernel runs 32-bit x86 programs: a program of three instructions, assembled with
# binutils (there with the compilers), is started.
windows32_kernel_runs_32bit() {
    local dir status=0
    dir=$(mktemp -d)
    printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$dir/exit.s"
    { as --32 -o "$dir/exit.o" "$dir/exit.s" && ld -m elf_i386 -o "$dir/exit" "$dir/exit.o" &&
        "$dir/exit"; } >/dev/null 2>&1 || status=1
    rm -rf "$dir"
    return $status
}

# Installs 32-bit wine (wine32:i386) unless it is there, after saying what that changes: it is a
# package of another architecture, and each i386 library it brings must be the same version as
# this machine's own build of that library, so apt upgrades those to the newest as well (on a
# machine behind on its updates, dozens: libc6, systemd, OpenSSL, GLib). Nothing is removed: a
# plan that removes a package is refused. The plan is apt's own, made from package lists kept
# in a folder of their own, so that working it out changes nothing on the machine.
windows32_install_wine32() {
    if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
        return 0
    fi
    local arch lists plan
    arch=$(dpkg --print-architecture)
    lists=$(mktemp -d)
    plan=$lists/plan
    mkdir -p "$lists/partial"
    local apt_options=(-o "Dir::State::Lists=$lists" -o "APT::Architectures::=$arch"
                       -o "APT::Architectures::=i386" -o Debug::NoLocking=1
                       -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
    echo "== 32-bit wine (wine32:i386) is not installed; what installing it changes:"
    if ! apt-get -qq "${apt_options[@]}" update >"$plan" 2>&1 ||
        ! apt-get -s "${apt_options[@]}" install --no-install-recommends wine32:i386 >"$plan" 2>&1; then
        sed 's/^/   | /' "$plan" >&2
        rm -rf "$lists"
        echo "apt cannot work out how to install wine32:i386 here (above)" >&2
        exit 1
    fi
    local added upgraded removed
    added=$(grep -cE '^Inst \S+ \(' "$plan" || true)
    upgraded=$(grep -E '^Inst \S+ \[' "$plan" | awk '{print $2}' | tr '\n' ' ' || true)
    removed=$(grep -E '^Remv ' "$plan" | awk '{print $2}' | tr '\n' ' ' || true)
    rm -rf "$lists"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "   dpkg --add-architecture i386, and apt's package lists for i386 besides $arch"
    fi
    echo "   $added packages installed (wine32:i386 and the i386 libraries it needs)"
    if [ -n "$upgraded" ]; then
        echo "   $(wc -w <<<"$upgraded") packages of this machine ($arch) upgraded, to the versions of their i386 twins:"
        fold -s -w 92 <<<"$upgraded" | sed 's/^/     /'
    fi
    if [ -n "$removed" ]; then
        echo "   and these removed: $removed" >&2
        echo "Not installing it: remove or upgrade those by hand first" >&2
        exit 1
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Install it, then run this script again:" >&2
        echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y --no-install-recommends wine32:i386" >&2
        exit 1
    fi
    dpkg --add-architecture i386
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends wine32:i386 >/dev/null
    echo "   installed"
}

# Prints the folder of the wine loaders to use: /usr/lib/wine where 32-bit code runs, else the
# wrapper's, made in the build folder.
windows32_loaders() {
    if [ "${TELK_WINE32_QEMU:-}" != 1 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
        echo /usr/lib/wine
        return
    fi
    local root=$W32_BUILD/wine
    local bin=$root/lib/wine
    if [ ! -x "$bin/wine-i386" ]; then
        rm -rf "$root"
        mkdir -p "$bin" "$root/share"
        ln -s "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" "$root/lib/"
        ln -s /usr/lib/i386-linux-gnu "$root/lib/i386-linux-gnu"
        ln -s /usr/share/wine "$root/share/wine"
        cp /usr/lib/wine/wine "$bin/wine-i386"
        cp /usr/lib/wine/wine64 "$bin/wine64"
        ln -s /usr/lib/wine/wineserver64 "$bin/wineserver"
    fi
    # TELK_WINE32_REFUSE=1: no 32-bit program starts, as where the kernel runs none (the wine
    # prefix is made so on this way, whatever the kernel).
    cat >"$bin/wine.new" <<'EOF'
#!/bin/sh
[ "${TELK_WINE32_REFUSE:-}" = 1 ] && exit 126
here=$(dirname "$(readlink -f "$0")")
exec qemu-i386 -0 "$here/wine" "$here/wine-i386" "$@"
EOF
    chmod +x "$bin/wine.new"
    mv "$bin/wine.new" "$bin/wine"
    echo "$bin"
}

# The processes of this run's wine prefix but its server: what a case must not leave behind.
windows32_left_running() {
    local pid
    for pid in /proc/[0-9]*; do
        { tr '\0' '\n' <"$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" ||
            continue
        { tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null | grep -v wineserver | grep -i 'telk-' || true
    done
}

# windows32_case NAME EXPECTED-STATUS EXPECTED-TEXT [ENVIRONMENT...] -- ARGUMENTS...
# Runs the 64-bit command line in the staged station folder; its output goes to NAME.out/.err,
# its journal to NAME.journal (each case its own and new: two cases that program the same serial
# number at once would otherwise meet the guard against duplicate serial numbers).
windows32_case() {
    local name=$1 expected=$2 text=$3
    shift 3
    local environment=()
    while [ "$1" != -- ]; do
        environment+=("$1")
        shift
    done
    shift
    local log=$W32_BUILD/cases/$name
    local start status
    start=$(date +%s)
    status=0
    env "${environment[@]}" timeout $((W32_TIMEOUT * 4)) \
        $W32_NORANDOM "$WINE64" "$W32_BUILD/station/telk-nonvol-cli.exe" --journal "$log.journal" "$@" \
        >"$log.out" 2>"$log.err" ||
        status=$?
    echo "$status $(($(date +%s) - start))" >"$log.status"
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: exit status $status, not $expected" >"$log.verdict"
    elif ! grep -qF "$text" "$log.out" "$log.err"; then
        echo "FAIL $name: no \"$text\" in its output" >"$log.verdict"
    else
        echo "ok   $name ($(($(date +%s) - start)) s)" >"$log.verdict"
    fi
}

# check_windows32 [round-trip]: the five cases, or (round-trip) only a read and a program that
# passes, one 64 -> 32-bit round trip each.
check_windows32() {
    local mode=${1:-all}
    local x86=$REPO/build-windows-x86 x64=$REPO/build-windows-x64
    local begin
    begin=$(date +%s)
    echo "== windows32: 32-bit wine"
    local bin
    bin=$(windows32_loaders)
    if [ "$bin" = /usr/lib/wine ]; then
        echo "   this kernel runs 32-bit code: wine as installed"
        unset WINELOADER
        W32_TIMEOUT=20
    else
        echo "   wine's 32-bit loader under qemu-i386 ($bin)"
        export WINELOADER=$bin/wine64
        W32_TIMEOUT=600
    fi
    WINE64=$bin/wine64
    # Started as cmake/wine-run starts wine, and for its reason: with the address space laid out
    # as linked, the heap of wine's loader never covers the shared user data of a process.
    W32_NORANDOM=
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        W32_NORANDOM="setarch $(uname -m) -R"
    fi
    export WINEPREFIX=$W32_BUILD/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    # wine makes the prefix but not the folders above it (a fresh clone has no build folder yet).
    mkdir -p "$W32_BUILD"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # Made by wine64 alone, in seconds: what wineboot would run as 32-bit code under qemu
        # (minutes) the cases do not need.
        $W32_NORANDOM env TELK_WINE32_REFUSE=1 "$WINE64" wineboot --init >/dev/null 2>&1 || true
        "$bin/wineserver" -w || true
    fi
    # wineboot fills the prefix's 32-bit system folder by running 32-bit code, which it cannot
    # where the kernel runs none: the folder stays empty, and every 32-bit program ends at once
    # ("could not load kernel32.dll"). It holds copies of wine's own 32-bit libraries and
    # programs, so they are copied there instead.
    local wow64=$WINEPREFIX/drive_c/windows/syswow64
    if [ ! -f "$wow64/kernel32.dll" ]; then
        echo "   the prefix's 32-bit system folder filled from wine's own 32-bit files"
        mkdir -p "$wow64"
        find /usr/lib/i386-linux-gnu/wine/i386-windows -maxdepth 1 -type f \
            -exec cp -t "$wow64" {} +
    fi

    # The station's folder as the 64-bit archive lays it out: the 64-bit command line beside
    # both hosts; the 32-bit libraries elsewhere, given by path.
    local station=$W32_BUILD/station libraries=$W32_BUILD/libraries
    rm -rf "$station" "$libraries" "$W32_BUILD/cases"
    mkdir -p "$station" "$libraries" "$W32_BUILD/cases"
    cp "$x64/cli/telk-nonvol-cli.exe" "$x64/libexec/telk-nonvol/telk-driver-host64.exe" "$station/"
    cp "$x86/libexec/telk-nonvol/telk-driver-host32.exe" "$station/"
    cp "$x86/carrier/libtelk_simulator_library.dll" "$libraries/simulator32.dll"
    if [ "$mode" = all ]; then
        cp "$x86/tests/libtelk_standin_driver.dll" "$libraries/standin32.dll"
    fi

    # The default bench (a missing file: six erased boards), and one whose board changes the
    # serial number it is given.
    local erased
    erased=$(printf 'FF%.0s' $(seq 132))
    printf '{"address": "17", "slots": [{"slot": 1, "board": {"image": "%s", "faults": {"alterOnWrite": {"SerialNumber": 99}}}}]}\n' \
        "$erased" >"$W32_BUILD/cases/alters.json"

    local program=(program LX520A --serial 5 --revision 1)
    local sim=(--driver-library "$libraries/simulator32.dll" --driver-timeout "$W32_TIMEOUT")
    local standin=(--driver-library "$libraries/standin32.dll" --driver-timeout "$W32_TIMEOUT")
    local names=(read program-pass)
    if [ "$mode" = all ]; then
        names+=(program-fail crash hang)
    fi
    echo "== windows32: ${#names[@]} cases through telk-driver-host32.exe, at once"
    windows32_case read 0 "MODEL:-1" "TELK_BENCH=$W32_BUILD/cases/read.json" -- \
        "${sim[@]}" read &
    windows32_case program-pass 0 "NonVol Load/Check Complete-PASS" \
        "TELK_BENCH=$W32_BUILD/cases/pass.json" -- "${sim[@]}" "${program[@]}" &
    if [ "$mode" = all ]; then
        windows32_case program-fail 1 "NonVol Load/Check Complete-FAIL" \
            "TELK_BENCH=$W32_BUILD/cases/alters.json" -- "${sim[@]}" "${program[@]}" &
        # The exit code is the system's: 0xC0000005 for the null pointer, but 0xC000001D under qemu.
        windows32_case crash 3 "The driver library stopped during qdswTelk_ReadNonvol (exit code 0xC" \
            "TELK_STANDIN_FAULT=qdswTelk_ReadNonvol:segv" -- "${standin[@]}" read &
        windows32_case hang 3 "The driver library did not answer qdswTelk_ReadNonvol within $W32_TIMEOUT s" \
            "TELK_STANDIN_FAULT=qdswTelk_ReadNonvol:hang" -- "${standin[@]}" read &
    fi
    wait

    local failed=0 name
    for name in "${names[@]}"; do
        cat "$W32_BUILD/cases/$name.verdict"
        if grep -q '^FAIL' "$W32_BUILD/cases/$name.verdict"; then
            failed=1
            sed 's/^/     | /' "$W32_BUILD/cases/$name.out" "$W32_BUILD/cases/$name.err" | head -n 20
        fi
    done
    local left
    left=$(windows32_left_running)
    if [ -n "$left" ]; then
        echo "FAIL left running:"
        echo "$left"
        failed=1
    fi
    "$bin/wineserver" -k 2>/dev/null || true
    echo "== windows32: $([ $failed -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - begin)) s"
    return $failed
}

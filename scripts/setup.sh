# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, configure, build.
# Sourced, not run; expects REPO to be set.

# The second line is for the window's end-to-end test: an X server, input events, a D-Bus
# session and the accessibility bus with its Python client, and the image library it reads the
# screen with (whether the status line's text reaches its edge). The third checks the desktop entry
# and renders the manual pages, and brings the PostgreSQL server (and libpq) that the plant
# store's tests start a server of their own from, and clang-format for the format check; the
# fourth checks the command line's JSON documents against their schema.
TELK_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev libsqlite3-dev
               libbenchmark-dev libcli11-dev nlohmann-json3-dev fonts-liberation
               xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi python3-pil
               desktop-file-utils groff-base postgresql clang-format-14
               python3-jsonschema)

# The Windows builds (scripts/test --windows): both mingw-w64 compilers, wine64 to run the 64-bit
# tests, GoogleTest's sources to build it for Windows, wixl and msitools to make the installer
# and read it back, and openssl for the certificate of the plant store's test server.
TELK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 googletest
                       wixl msitools openssl)
# SQLite for the Windows builds is made from Debian's source (scripts/sqlite-windows): apt-get
# source needs dpkg-dev, and the generator of its single file tclsh.
TELK_WINDOWS_PACKAGES+=(dpkg-dev tcl)

# About how long scripts/qt-windows takes on this machine, when nothing else runs: two minutes of
# configuring and installing, and some 120 processor-minutes of compiling shared out.
TELK_QT_WINDOWS_MINUTES=$((2 + 120 / $(nproc)))
# And scripts/libpq-windows: three minutes of configuring, and some 11 processor-minutes of
# compiling OpenSSL and libpq shared out.
TELK_LIBPQ_WINDOWS_MINUTES=$((3 + 11 / $(nproc)))

telk_install_packages() {
    local missing=()
    local package
    for package in "${TELK_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing. Install them, then run this script again:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# telk_build PRESET [TARGET...]: configure (once) and build with a CMake preset.
telk_build() {
    local preset=$1
    shift
    # The Windows builds compile SQLite from Debian's source, made once and cached.
    case "$preset" in
        windows-*) "$REPO/scripts/sqlite-windows" >/dev/null ;;
    esac
    cmake --preset "$preset" -S "$REPO" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --target "$@"
    else
        cmake --build --preset "$preset"
    fi
}

# The installer for 64-bit Windows as a station's administrator meets it, under wine64 in a wine
# prefix of its own: made from the 64-bit build's install (with the 32-bit driver host beside
# it, as in the archive), installed, its programs started from Program Files, removed again.
# Sourced by scripts/test; expects REPO set and the windows-x64 and windows-x86 builds made.

check_windows_installer() {
    local x64=$REPO/build-windows-x64 x86=$REPO/build-windows-x86
    local work=$x64/installer
    local begin
    begin=$(date +%s)
    rm -rf "$work"
    mkdir -p "$work"
    cmake --install "$x64" --prefix "$work/stage" --strip >/dev/null
    "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$x86/CMakeCache.txt")" \
        -o "$work/stage/telk-driver-host32.exe" "$x86/libexec/telk-nonvol/telk-driver-host32.exe"
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$x64/CMakeCache.txt")
    "$REPO/packaging/windows/make-msi" "$work/stage" "$version" "$work/telk-nonvol.msi" 2>"$work/make-msi.err" ||
        { cat "$work/make-msi.err" >&2; return 1; }

    local failed=0
    installer_fail() {
        echo "FAIL $*"
        failed=1
    }
    # The stage as shipped: every program and DLL stripped, ours with their resources.
    local file
    for file in "$work"/stage/*.exe "$work"/stage/*.dll "$work"/stage/*/*.dll; do
        [ -f "$file" ] || continue
        if x86_64-w64-mingw32-nm "$file" 2>/dev/null | grep -q .; then
            installer_fail "$(basename "$file") keeps $(x86_64-w64-mingw32-nm "$file" | wc -l) symbols"
        fi
    done
    grep -qF 'D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)' \
        <(msiinfo export "$work/telk-nonvol.msi" MsiLockPermissionsEx) ||
        installer_fail "the data folder's rights are not in the installer"
    grep -qP '^ALLUSERS\t1\r?$' <(msiinfo export "$work/telk-nonvol.msi" Property) ||
        installer_fail "the installer is not for the whole machine (ALLUSERS)"

    # No desktop entries for the Start-menu entries in the user's own desktop (winemenubuilder).
    local -x WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    local wine norandom=
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        norandom="setarch $(uname -m) -R"
    fi
    installer_run() { (unset DISPLAY WAYLAND_DISPLAY; timeout 300 $norandom "$wine" "$@"); }
    installer_run wineboot --init >/dev/null 2>&1 || true
    local drive=$WINEPREFIX/drive_c
    local folder="$drive/Program Files/TELK Non-Vol Programmer"
    # The installer is for the whole machine (ALLUSERS=1): Windows puts the entry into every
    # user's Start menu (ProgramData); wine, whatever ALLUSERS says, into the installing user's.
    local shortcut
    shortcut=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/TELK Non-Vol Programmer.lnk"
              "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/TELK Non-Vol Programmer.lnk")
    local data=$drive/ProgramData/telk-nonvol
    local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

    echo "== the installer: installed"
    installer_run msiexec /i "Z:$work/telk-nonvol.msi" /qn >"$work/install.out" 2>&1 ||
        installer_fail "msiexec /i ended with $?"
    for file in telk-nonvol-cli.exe telk-driver-host64.exe telk-driver-host32.exe \
        libtelk_simulator_library.dll station.ini.example; do
        [ -f "$folder/$file" ] || installer_fail "no $file in Program Files"
    done
    [ -d "$data" ] || installer_fail "no data folder in ProgramData"
    installer_run reg query "$uninstall" /s 2>/dev/null | tr -d '\r' >"$work/uninstall.txt" || true
    grep -q 'DisplayName.*TELK Non-Vol Programmer' "$work/uninstall.txt" ||
        installer_fail "no uninstall entry"

    echo "== the installer: its programs started from Program Files"
    local installed="C:\\Program Files\\TELK Non-Vol Programmer"
    # Ours, the 32-bit host too, with their version information, icon and manifest.
    local ours=() numbers
    for file in "$folder"/telk-*.exe "$folder"/libtelk*.dll; do
        ours+=("$installed\\$(basename "$file")")
    done
    numbers=$(awk -F. '{ printf "%d.%d.%d.0", $1, $2, $3 }' <<<"$version")
    installer_run "$x64/tests/check_pe_resources.exe" "$version" "$numbers" "${ours[@]}" \
        >"$work/resources.out" 2>&1 || installer_fail "resources: $(tr -d '\r' <"$work/resources.out")"
    [ "$(installer_run "$folder/telk-nonvol-cli.exe" --version | tr -d '\r')" = "telk-nonvol-cli $version" ] ||
        installer_fail "the installed command line does not say its version"
    # A read of the simulated carrier as a driver library, through the installed 64-bit host.
    TELK_BENCH="Z:$work/bench.json" installer_run "$folder/telk-nonvol-cli.exe" \
        --journal "C:\\ProgramData\\telk-nonvol\\journal.jsonl" \
        --driver-library "$installed\\libtelk_simulator_library.dll" read >"$work/read.out" 2>&1 ||
        installer_fail "the installed command line could not read through its host: $(head -c 300 "$work/read.out")"
    grep -q '^MODEL:-1' "$work/read.out" || installer_fail "no MODEL line in the installed command line's read"
    if [ -f "$work/stage/telk-nonvol.exe" ]; then
        [ -f "${shortcut[0]}" ] || [ -f "${shortcut[1]}" ] ||
            installer_fail "no Start-menu entry for the window"
        installer_run "$folder/telk-nonvol.exe" --version | tr -d '\r' | grep -qx "telk-nonvol $version" ||
            installer_fail "the installed window does not start"
    fi
    # What the station wrote stays: the uninstall removes only an empty data folder.
    echo "a station's own file" 2>/dev/null >"$data/kept.txt" || true

    echo "== the installer: removed"
    installer_run msiexec /x "Z:$work/telk-nonvol.msi" /qn >"$work/uninstall.out" 2>&1 ||
        installer_fail "msiexec /x ended with $?"
    [ ! -e "$folder" ] || installer_fail "Program Files still holds: $(ls "$folder" | tr '\n' ' ')"
    [ ! -e "${shortcut[0]}" ] && [ ! -e "${shortcut[1]}" ] ||
        installer_fail "the Start-menu entry is still there"
    [ -f "$data/kept.txt" ] || installer_fail "the uninstall removed what the station wrote in its data folder"
    installer_run reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | grep -q 'TELK Non-Vol Programmer' &&
        installer_fail "the uninstall entry is still there"
    "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    echo "== the installer: $([ $failed -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - begin)) s"
    return $failed
}

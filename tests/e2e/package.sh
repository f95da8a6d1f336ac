#!/usr/bin/env bash
# `cpack -G DEB` of the build under test makes vexmor_<version>_<arch>.deb, whose Depends come from
# the shared libraries of the program and its accessibility plug-in (the font stack and the C++
# runtime among them only when linked shared) and which recommends the font; dpkg installs it into a throwaway root, and the program
# from there paints its window.
# usage: package.sh <build directory> <e2e_wm_message> openbox|nowm <version> static|shared
source "$(dirname "$0")/lib.sh"
take_arguments build wm_message mode version linkage -- "$@"
require_tools cpack dpkg dpkg-deb file

out=$E2E_TMP/package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 5 "$E2E_TMP/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$out/vexmor_${version}_$arch.deb
made=$(find "$out" -maxdepth 1 -name '*.deb' -printf '%f ')
[[ $made == "${deb##*/} " ]] || fail "cpack made '$made', want ${deb##*/}"
ok "cpack made ${deb##*/}"

# ---- The control fields
field() { dpkg-deb --field "$deb" "$1"; }
for pair in Package=vexmor "Version=$version" "Architecture=$arch" "Recommends=fonts-dejavu-core, libxcursor1"; do
    [[ $(field "${pair%%=*}") == "${pair#*=}" ]] || fail "${pair%%=*}: '$(field "${pair%%=*}")', want ${pair#*=}"
done
ok "Package, Version, Architecture; Recommends: $(field Recommends)"

depends=$(field Depends)
# The package names in Depends, one a line, without their versions.
depends_names=$(sed 's/([^)]*)//g; s/ //g; s/[,|]/\n/g' <<<"$depends")
depends_on() { grep -qxF "$1" <<<"$depends_names"; }
[[ $depends == *"libc6 (>= "* ]] || fail "Depends has no versioned libc6, as dpkg-shlibdeps gives: $depends"
# The accessibility plug-in's libraries: a package's files have theirs as Depends.
wanted=(fontconfig-config libc6 libx11-6 libx11-xcb1 libxcb1 libatk1.0-0 libatk-bridge2.0-0 libglib2.0-0)
linked_in=(libstdc++6 libgcc-s1 libfontconfig1 libfreetype6)
if [[ $linkage == static ]]; then
    for name in "${linked_in[@]}"; do
        ! depends_on "$name" || fail "the program links $name in, yet Depends names it: $depends"
    done
else
    wanted+=("${linked_in[@]}")
fi
for name in "${wanted[@]}"; do
    depends_on "$name" || fail "Depends lacks $name: $depends"
done
ok "Depends ($linkage build): $depends"

contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)
expected='-rwxr-xr-x root/root ./usr/bin/vexmor
-rw-r--r-- root/root ./usr/lib/vexmor/plugins/libvexmor-atk.so
-rw-r--r-- root/root ./usr/share/applications/vexmor.desktop
-rw-r--r-- root/root ./usr/share/doc/vexmor/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/vexmor.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/vexmor.svg'
[[ $contents == "$expected" ]] || fail "the package holds:"$'\n'"$contents"$'\n'"want:"$'\n'"$expected"
ok "the package holds the program, its accessibility plug-in, its entry, its icons and its licence, owned by root"

# ---- dpkg -i into a root of its own, with an empty package database. Its dependencies are this
# machine's, which dpkg cannot see there.
root=$E2E_TMP/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --log="$E2E_TMP/dpkg.log" --force-not-root --force-depends --install "$deb" \
    >"$E2E_TMP/dpkg.out" 2>&1 || fail "dpkg --install failed: $(tail -n 5 "$E2E_TMP/dpkg.out")"
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" --show --showformat='${Status}' vexmor) == "install ok installed" ]] ||
    fail "dpkg does not record vexmor as installed in the throwaway root"
packaged=$root/usr/bin/vexmor
[[ $(file --brief "$packaged") == *", stripped"* ]] || fail "the packaged program is not stripped: $(file --brief "$packaged")"
ok "dpkg installed the package into a throwaway root; its program is stripped"

# ---- The packaged program on the display
start_desktop "$mode" "$wm_message"
show_main_window "$packaged"
[[ $(readlink "/proc/$PROGRAM_PID/exe") == "$packaged" ]] || fail "the running program is not the packaged one"
expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
expect_placement "$window" "$mode" "100 100 400 300"
wait_client_frame "the packaged program's first frame"
ok "the packaged program paints its banner, rule and greeting"
close_main_window "$wm_message"

#!/usr/bin/env bash
# `cmake --install` of the build under test into a fresh prefix puts there the program, its
# accessibility plug-in, a valid desktop entry that names the program, its icon and its window
# class, and the icon in the hicolor theme, and nothing else; the installed program, started as a
# launcher starts the entry, shows its window.
# usage: install.sh <build directory> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments build wm_message mode -- "$@"
require_tools cmake desktop-file-validate identify

prefix=$E2E_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$E2E_TMP/install.log")"

installed=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)
expected='./bin/vexmor
./lib/vexmor/plugins/libvexmor-atk.so
./share/applications/vexmor.desktop
./share/doc/vexmor/copyright
./share/icons/hicolor/48x48/apps/vexmor.png
./share/icons/hicolor/scalable/apps/vexmor.svg'
[[ $installed == "$expected" ]] || fail "installed files:"$'\n'"$installed"$'\n'"want:"$'\n'"$expected"
[[ -x $prefix/bin/vexmor ]] || fail "bin/vexmor is not executable"
ok "installed: the program, its accessibility plug-in, its desktop entry, its icon at 48x48 and scalable, its licence"

# ---- The desktop entry
desktop=$prefix/share/applications/vexmor.desktop
validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $validation"
[[ -z $validation ]] || fail "desktop-file-validate has remarks: $validation"
ok "desktop-file-validate passes, with no remarks"

declare -A entry=()
group=
while IFS= read -r line; do
    case $line in
        '[Desktop Entry]') group=main ;;
        '['*) group=other ;;
        *=*) [[ $group == main ]] && entry[${line%%=*}]=${line#*=} ;;
    esac
done <"$desktop"
for key in Name Comment Categories; do
    [[ -n ${entry[$key]:-} ]] || fail "the desktop entry has no $key"
done
for pair in Exec=vexmor Icon=vexmor Terminal=false StartupNotify=true StartupWMClass=Vexmor; do
    key=${pair%%=*}
    [[ ${entry[$key]:-} == "${pair#*=}" ]] || fail "desktop entry: $key=${entry[$key]:-}, want $pair"
done
ok "desktop entry: Name, Comment and Categories; Exec, Icon, Terminal, StartupNotify and StartupWMClass as wanted"

# ---- The icon its entry names, as the hicolor theme finds it
icons=$prefix/share/icons/hicolor
png=$icons/48x48/apps/${entry[Icon]}.png
read -r format width height colours <<<"$(identify -format '%m %w %h %k' "$png" 2>/dev/null)"
[[ "$format $width $height" == "PNG 48 48" ]] || fail "$png: '$format' of $width x $height, want a 48x48 PNG"
((colours >= 3)) || fail "the 48x48 icon has $colours colours: it is blank"
grep -q '<svg' "$icons/scalable/apps/${entry[Icon]}.svg" || fail "the scalable icon is not an SVG"
ok "icon ${entry[Icon]}: a 48x48 PNG of $colours colours and an SVG"

# ---- The installed program, started from the entry's Exec with the prefix's bin on PATH
start_desktop "$mode" "$wm_message"
read -ra command <<<"${entry[Exec]}"
PATH=$prefix/bin:$PATH show_main_window "${command[@]}"
[[ $(readlink "/proc/$PROGRAM_PID/exe") == "$prefix/bin/vexmor" ]] ||
    fail "the running program is $(readlink "/proc/$PROGRAM_PID/exe"), not the installed one"
ok "the entry's Exec runs the installed program"
expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
# A launcher matches the window to the entry by its class, for startup notification among others.
[[ $(xprop -id "$window" WM_CLASS) == *", \"${entry[StartupWMClass]}\"" ]] ||
    fail "StartupWMClass=${entry[StartupWMClass]}, yet the window's $(xprop -id "$window" WM_CLASS)"
ok "the window's class is the entry's StartupWMClass"
expect_placement "$window" "$mode" "100 100 400 300"
close_main_window "$wm_message"

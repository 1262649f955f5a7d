#!/usr/bin/env bash
# Takes every picture of the documentation from the real program on a headless
# X server, connected to the simulated sensor, so that none goes stale:
#
#   scripts/screenshot.sh [output-folder]        (default docs)
#
# writes FOLDER/screenshot.png (the README's picture: the window after a typed
# command, a common-command button and a short script) and the user guide's
# pictures FOLDER/guide/NN-*.png. A step that fails ends the script with a
# non-zero status.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" != "--inside" ]; then
    out="$(mkdir -p "${1:-$VRX_ROOT/docs}" && cd "${1:-$VRX_ROOT/docs}" && pwd)"
    VRX_PACKAGES+=(xdotool xclip)
    vrx_install_missing
    vrx_build "$VRX_ROOT/build"
    # A display of its own, at a known size, so that the clicks land.
    exec xvfb-run -a -s '-screen 0 1280x900x24' bash "${BASH_SOURCE[0]}" --inside "$out"
fi

# ---- inside the headless display ----
out="$2"
mkdir -p "$out/guide"
build="$VRX_ROOT/build"
simctl="$build/orvvrxlib/orvvrx-simctl"
sensor="USB0::0x5652::0x0142::100417::INSTR"
second="USB0::0x5652::0x0143::200118::INSTR"
work=$(mktemp -d)
app=""
cleanup() {
    [ -z "$app" ] || kill -KILL "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "screenshot: FAILED: $*" >&2
    [ ! -s "$work/stderr" ] || tail -n 20 "$work/stderr" >&2
    exit 1
}

# A home of its own, so that no picture depends on what an earlier run
# remembered: the window opens at its designed size, the places below. The
# program runs in that home, so relative file names land there.
home="$work/home"
mkdir -p "$home"
printf '[MainFrame]\nw=979\nh=784\n' > "$home/.VrxTerm"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" NO_AT_BRIDGE=1
export ORVVRX_SIM_CONTROL="$home/control" ORVVRX_SIM_DEVICES="$sensor"
export ORVVRX_SIM_KEEPALIVE_PERIOD=0 ORVVRX_SIM_SEED=1
cd "$home"

wait_until() { # seconds command...
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq 1 "$limit"); do
        "$@" >/dev/null 2>&1 && return 0
        [ -z "$app" ] || kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
window_shown() { xwininfo -root -tree | grep -q "VrxTerm V"; }
connected_to() { "$simctl" session "$1"; }
idle() { "$simctl" wait-idle 10000 >/dev/null || fail "the sensor did not become idle"; }

start_program() { # [options...]
    "$build/vrxterm" "$@" 2> "$work/stderr" &
    app=$!
    wait_until 30 window_shown || fail "the window did not appear"
    wait_until 10 "$simctl" list || fail "the control socket did not answer"
    window=$(xdotool search --name "VrxTerm V" | head -n 1)
    [ -n "$window" ] || fail "no window to drive"
}
# Ends the program as closing its window does; it writes its settings.
stop_program() {
    kill -TERM "$app"
    for _ in $(seq 1 100); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$app" 2>/dev/null || fail "the program did not end on SIGTERM"
    wait "$app" || fail "the program ended with status $?"
    app=""
}

# Places in the window at 979 x 784 (scripts/soak.sh uses the same).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
type_text() { xdotool type --delay 20 "$1"; }
replace_text() { # x y text: the field's text replaced
    click "$1" "$2"
    xdotool key ctrl+a
    type_text "$3"
}
script_text() { # lines...: the script box's text replaced
    click 240 300
    xdotool key ctrl+a BackSpace
    for line in "$@"; do type_text "$line"; xdotool key Return; done
}
command_box() { replace_text 180 500 "$1"; xdotool key Return; }
script_send() { click 432 438; }
script_cancel() { click 343 438; }
idn_button() { click 47 605; }
clear_results() { click 522 656; }
copy_button() { click 602 656; }
record_button() { click 642 722; }
keep_rows_box() { click 500 761; }
result_row() { click 700 $((137 + 23 * $1)); } # 0: the list's first row

# The window alone; a popup list open over it is taken from the screen.
shot() { # file
    sleep 0.5
    import -window "$window" "$1"
    echo "screenshot: $1"
}
shot_with_popup() { # file
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
    echo "screenshot: $1"
}

# ---- first run ----
start_program
wait_until 10 connected_to "$sensor" || fail "the sensor was not connected at start"
shot "$out/guide/01-connected.png"

# The README's picture: a typed command, a button and a short script whose
# pause lets each measurement end before the next one starts.
command_box "*idn?"
idle
idn_button
script_text "sens:freq 2e9" ".loop 2" "init:imm" ".sleep 200" ".endloop" "sens:freq?"
script_send
idle
sleep 1
shot "$out/screenshot.png"

# A typed command and its rows; the history keeps it after "*idn?".
clear_results
command_box "sens:freq?"
idle
shot "$out/guide/02-command.png"

# A script caught while it runs: once it has gone round a few times, the
# sensor's acknowledgements are held, so the script waits with "Cancel" shown.
clear_results
script_text ".loop 10" "init:imm        // one measurement each time round" ".sleep 300" \
    ".endloop" "*idn?"
script_send
sleep 0.7
"$simctl" ack-mode never >/dev/null || fail "acknowledgements could not be held"
idle
shot "$out/guide/03-script-running.png"
script_cancel
"$simctl" ack-mode normal >/dev/null || fail "acknowledgements could not be released"

# An array answer, its row opened with the keyboard.
clear_results
command_box "sens:bwid:vid:list?"
idle
sleep 0.3
result_row 1
xdotool key Right
shot "$out/guide/04-array.png"

# "Copy" puts the rows on the clipboard, the array's values included; the
# clipboard's own text is drawn into the picture.
copy_button
xclip -o -selection clipboard > "$work/clipboard.txt" || fail "the clipboard could not be read"
grep -q "<ResArr>" "$work/clipboard.txt" || fail "the clipboard holds no array row"
# label: reads % and \ as escapes: they are doubled to show as they are.
clipboard=$(sed 's/[%\\]/&&/g' "$work/clipboard.txt")
convert -background white -fill black -font DejaVu-Sans-Mono -pointsize 13 \
    label:"$clipboard" -bordercolor white -border 12 "$out/guide/06-clipboard.png"
echo "screenshot: $out/guide/06-clipboard.png"

# A binary block sent from a file and received into another.
head -c 48 /dev/urandom > "$home/calibration.bin"
clear_results
replace_text 52 720 "cal:data"
replace_text 216 720 "calibration.bin"
click 414 722
idle
replace_text 52 759 "cal:data?"
replace_text 216 759 "received.bin"
click 424 761
idle
cmp -s "$home/calibration.bin" "$home/received.bin" || fail "the block received is not the one sent"
shot "$out/guide/05-binary.png"

# ---- second run: what the first one remembered ----
stop_program
grep -q "CmdList" "$home/.VrxTerm" || fail "the settings were not written"
start_program
wait_until 10 connected_to "$sensor" || fail "the sensor was not connected after the restart"
click 369 500                           # the history's list opens
shot_with_popup "$out/guide/07-restored.png"
xdotool key Escape
sleep 0.3

# Hot-plug: a second sensor comes, the connected one goes; the window
# disconnects and offers the sensor that remains.
"$simctl" plug "$second" >/dev/null || fail "plug refused"
idle
"$simctl" unplug "$sensor" >/dev/null || fail "unplug refused"
idle
shot "$out/guide/08-unplugged.png"
# With no sensor left, the first one plugged in again is connected at once.
"$simctl" unplug "$second" >/dev/null || fail "unplug refused"
idle
"$simctl" plug "$sensor" >/dev/null || fail "plug refused"
wait_until 10 connected_to "$sensor" || fail "the sensor plugged in again was not connected"
shot "$out/guide/09-plugged.png"

# A real instrument: the instrument server's raw socket, tested in the
# "Instruments" dialog that "Add…" opens.
"$build/orvvrxlib/instrument/orvvrx-instrument" --socket=127.0.0.1:0 > "$work/server" &
server=$!
wait_until 30 grep -q '^ready' "$work/server" || fail "the instrument server did not start"
resource=$(sed -n 's/^socket \(TCPIP::[^ ]*\).*/\1/p' "$work/server")
click 931 39
wait_until 10 xdotool search --name "^Instruments$" || fail "the Instruments dialog did not open"
dialog=$(xdotool search --name "^Instruments$" | head -n 1)
# Places in the dialog at 456 x 426.
dialog_click() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; sleep 0.3; }
dialog_click 260 160
type_text "$resource"
dialog_click 260 214
type_text "term=lf"
dialog_click 313 403                    # Test
sleep 1
import -window "$dialog" "$out/guide/10-instruments.png"
echo "screenshot: $out/guide/10-instruments.png"
dialog_click 408 403                    # Close
kill "$server"
stop_program

# ---- third run: a stream recorded to a file from the start, the list
# keeping at most 1000 rows ----
ORVVRX_SIM_STREAM_RATE=1000 start_program --record "$home/night.csv"
wait_until 10 connected_to "$sensor" || fail "the sensor was not connected for the recording"
keep_rows_box
replace_text 650 761 "1000"
xdotool key Tab
click 265 644                           # INIT:CONT ON
sleep 3
shot "$out/guide/11-recording.png"
record_button                           # ends the recording
click 402 644                           # INIT:CONT OFF
idle
rows=$(python3 -c 'import csv, sys; print(sum(1 for _ in csv.DictReader(open(sys.argv[1], newline=""))))' \
    "$home/night.csv") || fail "the recording is no CSV"
[ "$rows" -gt 1000 ] || fail "the recording holds $rows rows, not the stream's"
keep_rows_box
stop_program

# ---- fourth run: the plot below the list, following a stream, the pointer
# on the curve for the readout ----
ORVVRX_SIM_STREAM_RATE=100 start_program
wait_until 10 connected_to "$sensor" || fail "the sensor was not connected for the plot"
click 759 722                           # Plot
click 265 644                           # INIT:CONT ON
sleep 4
xdotool mousemove --window "$window" 790 555
sleep 0.3
xdotool mousemove --window "$window" 800 560
shot "$out/guide/12-plot.png"
click 402 644                           # INIT:CONT OFF
idle
click 759 722                           # Plot, closed again for the next run
stop_program
# ---- fifth run: keep-alives and states hidden by the filter, a text found
# twice in the list and the second match selected ----
ORVVRX_SIM_KEEPALIVE_PERIOD=300 start_program
wait_until 10 connected_to "$sensor" || fail "the sensor was not connected for the find"
for command in "*idn?" "sens:freq?" "sens:freq 2e9" "sens:freq?" "sens:bwid:vid?"; do
    command_box "$command"
    idle
done
sleep 2
filter_hide() { # n: the filter menu's nth kind, from the top
    xdotool key alt+f
    sleep 0.5
    for _ in $(seq 1 "$1"); do xdotool key Down; done
    xdotool key Return
    sleep 0.3
}
filter_hide 12                          # Keep-alives
filter_hide 11                          # States
xdotool key ctrl+f
type_text "freq?"
xdotool key Return
sleep 0.3
xdotool key Return
shot "$out/guide/13-find.png"
xdotool key Escape
filter_hide 13                          # Show all rows: no filter for the next run
stop_program
echo "screenshot: every picture taken"

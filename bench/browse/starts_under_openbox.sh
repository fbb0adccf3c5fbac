#!/bin/bash
# Starts the program COUNT times under Xvfb and openbox, with the frame saved maximised, takes a
# picture of the top left of the screen two seconds in (where the browse opens), closes the frame
# with Alt+F4, and counts the distinct pictures: a browse that opened short (its button row cut
# off) gives a picture of its own. Needs xvfb, openbox, xdotool and imagemagick.
# Run by hand: bench/browse/starts_under_openbox.sh [BUILD-DIR] [COUNT] [DISPLAY-NUMBER]
set -u
build=$(realpath "${1:-build}"); count=${2:-50}; display=${3:-57}
work=$(mktemp -d /tmp/norva-starts-XXXXXX)
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 1
for i in $(seq 1 "$count"); do
    run="$work/run$i"; mkdir -p "$run/cfg"
    printf '[Main]\nMaximize=Yes\nMinimize=No\n[Splash]\nSplashCount=99\n' > "$run/cfg/NORVAPBK.INI"
    (cd "$run" && NORVAPBK_CONFIG_DIR="$run/cfg" exec timeout 30 "$build/norvapbk" >/dev/null 2>&1) & pid=$!
    sleep 2
    frame=
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        frame=$(xdotool search --onlyvisible --name '^NORVA Phonebook' 2>/dev/null | head -1)
        [ -n "$frame" ] && break
        sleep 0.5
    done
    import -window root -crop 660x420+0+20 +repage "$work/shot$i.png"
    [ -n "$frame" ] && xdotool windowactivate --sync "$frame" key alt+F4
    wait "$pid"
    convert "$work/shot$i.png" -scale 25% -depth 4 ppm:- | md5sum | cut -c1-8 >> "$work/sums"
done
echo "$count starts; pictures of the browse (count, kind), the most frequent being the whole browse:"
sort "$work/sums" | uniq -c | sort -rn
echo "pictures in $work"
kill "$wm" "$xvfb"

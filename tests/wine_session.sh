#!/bin/sh
# The Wine session that the Windows tests run in: ctest's fixture "wine".
#
# usage: wine_session.sh start|stop PREFIX WINE [PROGRAM]
#
# start: ends a server left by an earlier run or by test discovery and waits
# until it is gone, starts a server that stays up for the whole run, boots
# the folder (making it when it is missing) and waits for the boot to end,
# then runs PROGRAM --version once. Test processes so start only in a
# session whose boot is over: started at once in a session still booting a
# folder just made, a process now and then died before it ran (the test
# ended in 0.04 s without a word, or CreateProcessW failed with
# ERROR_INTERNAL_ERROR).
#
# stop: ends the server and waits for it, writes how much room the folder
# took to PREFIX.du (CI prints it), and removes the folder.

set -u
action=${1:?usage: wine_session.sh start|stop PREFIX WINE [PROGRAM]}
prefix=${2:?usage: wine_session.sh start|stop PREFIX WINE [PROGRAM]}
wine=${3:?usage: wine_session.sh start|stop PREFIX WINE [PROGRAM]}
export WINEPREFIX="$prefix" WINEDEBUG=-all

end_server() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

case $action in
start)
    end_server
    rm -f "$prefix.du"
    # The server needs the folder; Wine fills an empty one at the boot.
    (umask 077 && mkdir -p "$prefix") || exit 1
    wineserver -p </dev/null >/dev/null 2>&1 || { echo "wine_session: wineserver -p failed"; exit 1; }
    # The session's first process boots it with wineboot and waits for that.
    "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "wine_session: the boot failed"; exit 1; }
    if [ -n "${4:-}" ]; then
        "$wine" "$4" --version </dev/null >/dev/null 2>&1 || { echo "wine_session: $4 did not start"; exit 1; }
    fi
    ;;
stop)
    end_server
    if [ -d "$prefix" ]; then
        du -sh "$prefix" >"$prefix.du"
        cat "$prefix.du"
        rm -rf "$prefix"
    fi
    ;;
*)
    echo "usage: wine_session.sh start|stop PREFIX WINE [PROGRAM]" >&2
    exit 2
    ;;
esac

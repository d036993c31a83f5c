#!/usr/bin/env bash
# peer.sh - the FidoNet tosser the JAM code is tested against: Debian's crashmail.
#
#   peer.sh setup CACHE              unpack the arm64 build (correct JAM code) under CACHE/root,
#                                    once; nothing arm64 is installed: the architecture is added
#                                    for the download only and removed again
#   peer.sh toss ARCH CACHE WORK     write the fixed set of packets below with crashwrite and toss
#                                    them into JAM bases under WORK/msgbase (ARCH arm64 = the
#                                    correct build under qemu-user, amd64 = Debian's native build,
#                                    whose JAM code is broken)
#   peer.sh scan CACHE WORK          export the LOCAL, not SENT messages of WORK/msgbase/host_echo
#                                    and WORK/msgbase/netmail to 2:250/2 (arm64 build); the
#                                    packets land in WORK/outbound
#   peer.sh more CACHE WORK          toss two more echomails into PEER.ECHO of an existing WORK
#                                    (the second to "Alice Carter"), arm64 build
#   peer.sh maint CACHE WORK KEEP    the tosser's maintenance of PEER.ECHO: keep the newest KEEP
#                                    messages (the others are marked deleted)
#   peer.sh pack CACHE WORK          the tosser packs PEER.ECHO (deleted messages removed)
#   peer.sh write CACHE DIR          writes packets from 2:250/2 to 2:250/1 (password SECRET) with
#                                    crashwrite into DIR: an echomail of TEST.ECHO, a netmail
#                                    from 2:250/2.7 to 2:250/1 (arm64 build)
#   peer.sh tossdir CACHE WORK DIR   tosses the packets in DIR into JAM bases under a fresh WORK
#                                    (TEST.ECHO into WORK/msgbase/test_echo), arm64 build
#
# Exit status 77: the peer cannot be set up here (not root and not cached, or no network).
set -euo pipefail

die_skip() { echo "peer: $*" >&2; exit 77; }

setup() {
    local cache=$1 root=$1/root debs=$1/debs
    mkdir -p "$cache" 2>/dev/null || die_skip "cannot create $cache"
    exec 9>"$cache/.lock" || die_skip "cannot lock $cache"
    flock -w 600 9 || die_skip "timed out waiting for another setup"
    if [ -x "$root/usr/bin/crashmail" ] && [ -x "$root/usr/bin/crashwrite" ]; then return 0; fi
    command -v qemu-aarch64 >/dev/null || die_skip "qemu-user is not installed"
    [ "$(id -u)" -eq 0 ] || die_skip "the arm64 crashmail is not cached in $cache and setting it up needs root"
    local apt=(apt-get -qq -o DPkg::Lock::Timeout=300)
    rm -rf "$debs" "$root.new"
    mkdir -p "$debs" "$root.new"
    chown _apt "$debs" 2>/dev/null || true
    dpkg --add-architecture arm64
    local ok=1
    if "${apt[@]}" update && (cd "$debs" && "${apt[@]}" download crashmail:arm64 libc6:arm64 libgcc-s1:arm64); then
        ok=0
    fi
    dpkg --remove-architecture arm64
    "${apt[@]}" update || true
    [ $ok -eq 0 ] || die_skip "apt-get could not download the arm64 crashmail"
    for d in "$debs"/*.deb; do dpkg-deb -x "$d" "$root.new"; done
    rm -rf "$root"
    mv "$root.new" "$root"
    qemu-aarch64 -L "$root" "$root/usr/bin/crashmail" VERSION | head -1 >&2
}

# The tosser's settings: one AKA, one uplink that echomail and netmail are exported to.
write_prefs() {
    local w=$1
    cat >"$w/crashmail.prefs" <<PREFS
SYSOP "Lab Sysop"
LOGFILE "$w/log/crashmail.log"
LOGLEVEL 3
DUPEFILE "$w/log/crashmail.dupes" 1000
DUPEMODE BAD
INBOUND "$w/inbound"
OUTBOUND "$w/outbound"
TEMPDIR "$w/temp"
CREATEPKTDIR "$w/temp"
PACKETDIR "$w/outbound"
STATSFILE "$w/log/crashmail.stats"
IMPORTSEENBY
JAM_LINK
AKA 2:250/1.0
DOMAIN "FidoNet"
NODE 2:250/2.0 "" ""
ROUTE "*:*/*.*" "2:250/2.0" 2:250/1.0
NETMAIL "NETMAIL" 2:250/1.0 JAM "$w/msgbase/netmail"
AREA "BAD" 2:250/1.0 JAM "$w/msgbase/bad"
AREA "PEER.ECHO" 2:250/1.0 JAM "$w/msgbase/peer_echo"
EXPORT %2:250/2.0
AREA "HOST.ECHO" 2:250/1.0 JAM "$w/msgbase/host_echo"
EXPORT %2:250/2.0
AREA "TEST.ECHO" 2:250/1.0 JAM "$w/msgbase/test_echo"
EXPORT %2:250/2.0
PREFS
}

tools() {
    local arch=$1 cache=$2
    if [ "$arch" = arm64 ]; then
        [ -x "$cache/root/usr/bin/crashmail" ] || die_skip "run: peer.sh setup $cache"
        CRASHMAIL=(qemu-aarch64 -L "$cache/root" "$cache/root/usr/bin/crashmail")
        CRASHWRITE=(qemu-aarch64 -L "$cache/root" "$cache/root/usr/bin/crashwrite")
    else
        command -v crashmail >/dev/null || die_skip "crashmail is not installed"
        CRASHMAIL=(crashmail)
        CRASHWRITE=(crashwrite)
    fi
}

fresh_work() {
    local w=$1
    rm -rf "$w"
    mkdir -p "$w"/{inbound,outbound,temp,pkt,msgbase,log,text}
    write_prefs "$w"
}

# Four messages into PEER.ECHO (the third replies to the first, with a ^AREPLY kludge; the fourth
# is Latin-1 with a CHRS kludge) and one private netmail into NETMAIL.
toss() {
    local arch=$1 cache=$2 w=$3
    tools "$arch" "$cache"
    fresh_work "$w"
    cw() { "${CRASHWRITE[@]}" DIR "$w/pkt" "$@" >/dev/null; }
    printf 'Hi all,\n\nthe new node list is up.\nPlease check your entry.\n\nAlice\n' >"$w/text/m1.txt"
    cw FROMNAME "Alice Carter" FROMADDR 2:250/2 TONAME "All" SUBJECT "Nodelist update" \
        AREA PEER.ECHO ORIGIN "Carter's Corner" TEXT "$w/text/m1.txt"
    local msgid1
    msgid1="2:250/2.0 $(ls "$w/pkt" | sort | tail -1 | sed "s/\.pkt$//")"
    printf 'Is anybody seeing dropped sessions?\n' >"$w/text/m2.txt"
    cw FROMNAME "Bob Hansen" FROMADDR 2:250/3 TONAME "All" SUBJECT "Dropped sessions?" \
        AREA PEER.ECHO ORIGIN "The Hansen Line" TEXT "$w/text/m2.txt"
    printf '\001REPLY: %s\nHi Alice,\n\n> the new node list is up.\n\nMine is fine.\n' "$msgid1" >"$w/text/m3.txt"
    cw FROMNAME "Charlie Moss" FROMADDR 2:250/2 TONAME "Alice Carter" SUBJECT "Re: Nodelist update" \
        AREA PEER.ECHO ORIGIN "Moss Point" TEXT "$w/text/m3.txt"
    printf '\001CHRS: LATIN-1 2\nGr\374\337e aus K\366ln\n' >"$w/text/m4.txt"
    cw FROMNAME "Dora Lind" FROMADDR 2:250/2 TONAME "All" SUBJECT $'Gr\374\337e' \
        AREA PEER.ECHO ORIGIN "Lind BBS" TEXT "$w/text/m4.txt"
    printf 'Dear sysop,\n\nplease raise my download limit.\n\nAlice\n' >"$w/text/n1.txt"
    cw FROMNAME "Alice Carter" FROMADDR 2:250/2.7 TONAME "Lab Sysop" TOADDR 2:250/1 \
        SUBJECT "Download limit" TEXT "$w/text/n1.txt"
    "${CRASHMAIL[@]}" SETTINGS "$w/crashmail.prefs" TOSSDIR "$w/pkt" NOSECURITY >"$w/log/toss.out" 2>&1
    echo "$msgid1" >"$w/msgid1"
}

scan() {
    local cache=$1 w=$2
    tools arm64 "$cache"
    mkdir -p "$w"/{inbound,outbound,temp,pkt,msgbase,log,text}
    write_prefs "$w"
    "${CRASHMAIL[@]}" SETTINGS "$w/crashmail.prefs" SCAN >"$w/log/scan.out" 2>&1
}

# Two more echomails into the PEER.ECHO of a WORK that `toss` made. They carry MSGIDs of their
# own: crashwrite's come from the clock and its packet count, so within the second of `toss` they
# would repeat that run's and the tosser would take the new mail for dupes.
more() {
    local cache=$1 w=$2
    tools arm64 "$cache"
    rm -rf "$w/pkt"
    mkdir -p "$w/pkt"
    cw() { "${CRASHWRITE[@]}" DIR "$w/pkt" NOMSGID "$@" >/dev/null; }
    printf '\001MSGID: 2:250/3 6d6f7205\nLater news.\n' >"$w/text/m5.txt"
    cw FROMNAME "Bob Hansen" FROMADDR 2:250/3 TONAME "All" SUBJECT "Later news" \
        AREA PEER.ECHO ORIGIN "The Hansen Line" TEXT "$w/text/m5.txt"
    printf '\001MSGID: 2:250/2 6d6f7206\nAlice, see you at the meeting.\n' >"$w/text/m6.txt"
    cw FROMNAME "Dora Lind" FROMADDR 2:250/2 TONAME "Alice Carter" SUBJECT "Meeting" \
        AREA PEER.ECHO ORIGIN "Lind BBS" TEXT "$w/text/m6.txt"
    "${CRASHMAIL[@]}" SETTINGS "$w/crashmail.prefs" TOSSDIR "$w/pkt" NOSECURITY \
        >"$w/log/more.out" 2>&1
}

# The tosser's maintenance of PEER.ECHO: MAINT with KEEPNUM KEEP, or PACK.
crashmaint() {
    local cache=$1 w=$2 what=$3 keep=${4:-0}
    [ -x "$cache/root/usr/bin/crashmaint" ] || die_skip "run: peer.sh setup $cache"
    sed "/^AREA \"PEER.ECHO\"/a KEEPNUM $keep" "$w/crashmail.prefs" >"$w/crashmaint.prefs"
    qemu-aarch64 -L "$cache/root" "$cache/root/usr/bin/crashmaint" SETTINGS "$w/crashmaint.prefs" \
        "$what" PATTERN PEER.ECHO >>"$w/log/maint.out" 2>&1
}

# Packets as the other tosser's writer makes them, for the board's tosser.
write_packets() {
    local cache=$1 d=$2
    tools arm64 "$cache"
    mkdir -p "$d/text"
    cw() {
        "${CRASHWRITE[@]}" DIR "$d" PKTFROMADDR 2:250/2 PKTTOADDR 2:250/1 PASSWORD SECRET "$@" \
            >/dev/null
    }
    printf 'Hi all,\n\nthe new node list is up.\n' >"$d/text/e1.txt"
    cw FROMNAME "Alice Carter" FROMADDR 2:250/2 TONAME "All" SUBJECT "Nodelist update" \
        AREA TEST.ECHO ORIGIN "Carter's Corner" TEXT "$d/text/e1.txt"
    printf 'Dear sysop,\n\nplease raise my limit.\n' >"$d/text/n1.txt"
    cw FROMNAME "Alice Carter" FROMADDR 2:250/2.7 TONAME "Sam Sysop" TOADDR 2:250/1 \
        SUBJECT "Download limit" TEXT "$d/text/n1.txt"
    rm -r "$d/text"
}

# The other tosser takes the board's packets.
tossdir() {
    local cache=$1 w=$2 d=$3
    tools arm64 "$cache"
    fresh_work "$w"
    "${CRASHMAIL[@]}" SETTINGS "$w/crashmail.prefs" TOSSDIR "$d" NOSECURITY >"$w/log/toss.out" 2>&1
}

case "${1:-}" in
    setup) setup "$2" ;;
    toss) toss "$2" "$3" "$4" ;;
    scan) scan "$2" "$3" ;;
    more) more "$2" "$3" ;;
    maint) crashmaint "$2" "$3" MAINT "$4" ;;
    pack) crashmaint "$2" "$3" PACK ;;
    write) write_packets "$2" "$3" ;;
    tossdir) tossdir "$2" "$3" "$4" ;;
    *) echo "usage: peer.sh setup CACHE | toss ARCH CACHE WORK | scan CACHE WORK |" \
            "more CACHE WORK | maint CACHE WORK KEEP | pack CACHE WORK | write CACHE DIR |" \
            "tossdir CACHE WORK DIR" >&2; exit 2 ;;
esac

# Sourced by setup.sh and in-root.sh: the Debian mirror this machine's apt
# already uses, so that nothing fetched for Pelvora names a host of its own.
#
# apt_mirror_uri [security]: prints the first URI of the machine's apt sources
# for the Debian archive itself, or with "security" for its security archive,
# without a trailing slash; returns 1 when there is none.
apt_mirror_uri() {
    local want=${1:-main} uri="" f
    local files=()
    [ -f /etc/apt/sources.list.d/debian.sources ] && files+=(/etc/apt/sources.list.d/debian.sources)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/debian.sources ] && files+=("$f")
    done
    # deb822 stanzas: the URIs line of a stanza whose Types include deb.
    for f in "${files[@]}"; do
        uri=$(awk -v want="$want" '
            /^URIs:/ { for (i = 2; i <= NF; i++) {
                         sec = ($i ~ /security/)
                         if ((want == "security") == sec) { print $i; exit } } }' "$f")
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ]; then
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            uri=$(awk -v want="$want" '
                $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {
                                sec = ($i ~ /security/)
                                if ((want == "security") == sec) { print $i; exit }
                                break } }' "$f")
            [ -n "$uri" ] && break
        done
    fi
    [ -n "$uri" ] || return 1
    printf '%s\n' "${uri%/}"
}

#!/usr/bin/env bash
# lintian.sh DEB [HOMEPAGE]: lintian --pedantic on the package, failing on
# any error or warning. Without HOMEPAGE, lintian on Debian 13 passes on
# AppStream 1.0's url-homepage-missing as appstream-metadata-validation-failed;
# that tag alone is left to package.appstream, which validates the same file
# and lets through that finding and no other.
set -u
deb=$1 homepage=${2:-}
suppress=()
# Debian 12's lintian has no such tag, and refuses to suppress one it lacks.
if [ -z "$homepage" ] && lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
    suppress=(--suppress-tags appstream-metadata-validation-failed)
fi
exec lintian --pedantic --fail-on error,warning "${suppress[@]}" "$deb"

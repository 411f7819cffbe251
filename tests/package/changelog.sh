#!/usr/bin/env bash
# changelog.sh CHANGELOG VERSION: the changelog kept by hand parses, and its
# top entry is for VERSION, the project's version in CMakeLists.txt.
set -u
changelog=$1 version=$2
top=$(dpkg-parsechangelog -l "$changelog" -S Version) || exit 1
if [ "$top" != "$version" ]; then
    echo "changelog: the top entry is for $top, but the project's version is $version; add an entry for $version" >&2
    exit 1
fi
echo "changelog: the top entry is for $version"
dpkg-parsechangelog -l "$changelog" -S Date

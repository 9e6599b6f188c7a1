#!/usr/bin/env bash
# check_version.sh SOURCE_DIR VERSION: the version is written once, in project(VERSION) of
# CMakeLists.txt, and VERSION is that one. Debian's changelog and the manuals' title lines
# must write it again; they must agree with it, so that a release cannot bump one of them.
set -euo pipefail
source=$1 version=$2
status=0
changelog=$(sed -n '1s/^qzhtml (\([^)]*\)).*/\1/p' "$source/debian/changelog")
if [ "$changelog" != "$version" ]; then
  echo "debian/changelog is at '$changelog', CMakeLists.txt at $version" >&2
  status=1
fi
for page in "$source"/packaging/*.1; do
  manual=$(sed -n '1s/^\.TH .*"qzhtml \([^"]*\)".*/\1/p' "$page")
  if [ "$manual" != "$version" ]; then
    echo "${page#"$source"/} is at '$manual', CMakeLists.txt at $version" >&2
    status=1
  fi
done
exit $status

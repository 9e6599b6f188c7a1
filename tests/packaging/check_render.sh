#!/usr/bin/env bash
# check_render.sh PAGE...: each manual renders without a warning through groff with every
# warning on (-ww) and through man as lintian runs it (at 80 and 120 columns), and has the
# sections a reader looks for.
set -euo pipefail
export LC_ALL=C.UTF-8 MANROFFSEQ=
status=0
for page in "$@"; do
  warnings=$(
    {
      groff -ww -man -Tutf8 -z "$page"
      for width in 80 120; do
        MANWIDTH=$width man --warnings=w -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null
      done
    } 2>&1
  )
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || { echo "$page: no section $section"; status=1; }
  done
done
exit $status

#!/usr/bin/env bash
# wheel_needs.sh WHEEL: fails unless every shared object in WHEEL needs only the C and C++
# runtimes, so that the wheel installs and imports anywhere those are (the library is
# compiled into its extension, never linked to a libqzhtml.so of the machine it was built on).
set -euo pipefail
wheel=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$wheel" "$dir"
found=0
while IFS= read -r -d '' so; do
  found=1
  needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  others=$(grep -Ev '^(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|ld-linux[-a-z0-9_]*)\.so(\.[0-9.]+)?$' \
    <<<"$needed" || true)
  if [ -n "$others" ]; then
    echo "wheel_needs.sh: ${so#"$dir"/} in $(basename "$wheel") needs $(xargs <<<"$others")" >&2
    exit 1
  fi
done < <(find "$dir" -name '*.so' -print0)
[ $found -eq 1 ] || { echo "wheel_needs.sh: no extension in $wheel" >&2; exit 1; }

#!/usr/bin/env bash
# A file a reader can hold: no source file of the product (the layers' folders, .h and .cpp) is
# over 800 lines. Names each file that is, with its length.
#   file-lengths-test.sh PROJECT_FOLDER
set -uo pipefail
cd "${1:?project folder}" || exit 2
limit=800
long=$(find platform core winhttp webapi feed chat gui app -type f \( -name '*.h' -o -name '*.cpp' \) \
  -print0 | xargs -0 wc -l |
  awk -v limit="$limit" '$2 != "total" && $1 > limit { print "FAIL " $2 ": " $1 " lines, over " limit }')
if [ -n "$long" ]; then
  echo "$long"
  exit 1
fi
echo "ok   no product file over $limit lines"

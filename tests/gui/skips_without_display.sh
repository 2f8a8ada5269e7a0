#!/bin/sh
# skips_without_display.sh PROGRAM...: runs each window test program whole
# with neither DISPLAY nor WAYLAND_DISPLAY set. Each must end normally (no
# crash, no failed test, exit status 0), its window tests skipped with the
# message saying why.
status=0
for program in "$@"; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1)
  code=$?
  name=$(basename "$program")
  if [ $code -ne 0 ]; then
    echo "$name: exit status $code"; status=1
  elif ! printf '%s\n' "$out" | grep -q 'no display: neither DISPLAY nor WAYLAND_DISPLAY is set'; then
    echo "$name: no message about the display"; status=1
  elif ! printf '%s\n' "$out" | grep -Eq '^\[  SKIPPED \] [1-9][0-9]* tests?, listed below:$'; then
    echo "$name: no test was skipped"; status=1
  else
    echo "$name: $(printf '%s\n' "$out" | grep -E '^\[  SKIPPED \] [0-9]+ tests?,')"
    continue
  fi
  printf '%s\n' "$out" | tail -n 30
done
exit $status

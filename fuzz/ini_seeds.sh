#!/usr/bin/env bash
# Seeds for the settings-file reader: ordinary, quoted, odd and damaged files.
set -euo pipefail
out=$1
printf '[Set]\r\nOutputMode=1\r\nfsize=\r\nTitle="a b"\r\n' >"$out/plain.ini"
printf '[other]\nx=1\n[SET]\n  Title = '\''q'\''  \nfsize=-2147483649\n' >"$out/sections.ini"
printf '[Set\nkey\n=value\n[]\n\0\0[Set]\nx=\xff\xfe\n' >"$out/broken.ini"
printf '' >"$out/empty.ini"

#!/usr/bin/env bash
# Seeds for protected texts: plain values, prefixed values of the stored
# form's alphabet and length, and bytes that fit neither.
set -euo pipefail
out=$1
printf 'owner password' >"$out/plain.txt"
printf 'qm1:%s' "$(head -c 60 /dev/zero | tr '\0' 'A')" >"$out/zeros.txt"
printf 'qm1:%s' "$(printf 'a secret value of some length' | base64 -w0)" >"$out/base64.txt"
printf 'qm1:\xff\xfe==\n' >"$out/broken.txt"

#!/usr/bin/env bash
# Seeds for the settings values: a whole settings file, out-of-range and
# odd values, and protected passwords that do not unwrap.
set -euo pipefail
out=$1
printf '[Set]\r\npath0=/tmp/out.pdf\r\npath1=/tmp/out\r\nmode=1\r\npagesize=3\r\nexists=2\r\npdfa=0\r\nencrypt=1\r\nlevel=2\r\nopass=qm1:AAAA\r\nupass=plain\r\nnoprint=1\r\ntitle=T\r\nauthor=A\r\nwatermark=1\r\ntuse=1\r\ntext=DRAFT \\p\r\nfsize=48\r\nfcolor=255\r\nfpos=-9\r\nfrotate=45\r\nfoffx=1\r\nfoffy=2\r\nbground=0\r\niuse=1\r\nimgpth=/tmp/i.png\r\nAddFile=/tmp/a/b.ps\r\n' >"$out/full.ini"
printf '[Set]\npagesize=-1\nlevel=99\nfsize=99999999999999999999\nfrotate=-2147483648\nfcolor=0x\nmode=\nipos=abc\niwidth=-0\n' >"$out/ranges.ini"
printf '[Set]\ntext=%s\nopass=qm1:\nAddFile=\n' "$(head -c 3000 /dev/zero | tr '\0' 'x')" >"$out/long.ini"

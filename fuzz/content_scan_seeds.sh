#!/usr/bin/env bash
# Seeds for the content scan: sound page content with strings, arrays,
# marked-content dictionaries, inline images, comments and odd numbers and
# names; content readers stop drawing part-way; marked content left open in
# and around "q" levels; inline image data that runs into its "EI" through
# each filter the scan follows, or whose dictionary readers reject; inline
# images whose colour space is a name the resources give, holding " EI q "
# and " EI EMC " in their data.
set -euo pipefail
out=$1
printf 'q 1 0 0 1 0 0 cm BT /F1 12 Tf (q Q \\) (Q)) Tj [(a) -5 (b)] TJ ET Q' >"$out/text.txt"
printf '/P << /MCID 0 /A [1 (x) <41>] >> BDC .5 -3. +1 0 re f EMC %% q\n/N#20a gs' >"$out/marked.txt"
printf 'q BI /W 2 /H 1 /BPC 8 /CS /G ID \x00\x01 EI Q true false null m' >"$out/image.txt"
printf '[1 2] d 24 Tf 1 m 0 0 1 sc' >"$out/too_few.txt"
printf 'BT (never closed ET' >"$out/string.txt"
printf '<< /A [ 1 << /B ) >> ] 1 2 m [ [ <4' >"$out/open.txt"
printf 'Q Q 1.2.3 1-2 m 1e5 2 l BI /W 1 ID x' >"$out/stray.txt"
printf 'q /OC /L1 BDC 0 0 1 rg /Span << /ActualText (x) >> BDC q EMC EMC EMC 1 BMC /A 5 BDC /T BMC' >"$out/marked_open.txt"
printf 'q 40 0 0 40 100 100 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff00ff>EI Q' >"$out/image_hex.txt"
printf 'q BI /W 4 /H 1 /CS /G /BPC 8 /F /A85 ID EIEIE~>EI Q BI /W 8 /H 1 /CS /G /BPC 8 /F /A85 ID z~EI Q' >"$out/image_a85.txt"
printf 'q BI /W 3 /H 1 /CS /G /BPC 8 /F /RL ID \002EI \200EI Q' >"$out/image_rl.txt"
printf 'q BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID x\234c\370\017\000\001\001\001\000EI Q' >"$out/image_flate.txt"
printf 'q BI /W 2 /H 1 /CS /G /BPC 8 /F [/A85 /Fl] ID Gar:=%%fcV2!<<~>EI Q' >"$out/image_a85_flate.txt"
printf 'q BI /IM true /W 9 /H 1 ID \377\000EI Q BI /W 1 /H 1 /CS /G ID xEI Q BI /W#69dth 2 /H 1 /CS [/I /RGB 1 <ff0000>] /BPC 8 /D [0 1] ID EIEI Q' >"$out/image_params.txt"
printf 'q BI /W 1 /H 1 /CS /G /BPC 8 /F /Foo ID \000EI Q BI /W 1 /H 1 /CS /R1 /BPC 8 /F /DCT ID \377\330 EI Q' >"$out/image_guess.txt"
printf 'q BI /W 4 /H 1 /BPC 8 /CS /Cs1 ID a EI q bEI Q BI /W 4 /H 1 /BPC 8 /CS /RGB ID a EI Q bEI Q' >"$out/image_named.txt"
printf '/OC /L1 BDC q BI /W 4 /H 1 /BPC 8 /ColorSpace /Spot1 /D [0 1 0 1 0 1 0 1] ID a EI EMC bbbbbbbEI Q BI /W 1 /H 1 /BPC 8 /CS /Rejectd ID xEI Q BI /W 1 /H 1 /BPC 8 /CS /Unknown1 ID \377 EI Q' >"$out/image_named_marked.txt"

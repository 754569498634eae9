#!/usr/bin/env bash
# Writes a small starting corpus for every target under DIR/<target>/ (DIR
# defaults to ./corpus): a few well-formed inputs that lead the fuzzer into
# each reader's paths quickly.
set -euo pipefail
dir=${1:-corpus}
sample() {  # sample TARGET NAME PRINTF-FORMAT
  mkdir -p "$dir/$1"
  printf -- "$3" >"$dir/$1/$2"
}
sample keydecode plain 'abc'
sample keydecode arrows '\033[A\033[1;5C\033OP\033[15~'
sample keydecode alt '\033x\033O'
sample keydecode utf8 '\303\244\342\226\221\302'
sample keydecode linux '\033[[A\033[2~\177'
sample splitlines crlf 'one\r\ntwo\r\n'
sample splitlines mixed 'a\nb\r\r\n\032'
sample settings full 'COM1 = /dev/ttyUSB0\nCOM1.SWAP = yes\nLPT1 = trace:KEY.TXT\nLPT1.PRINTER = cups:lab\nSOUND = wav:OUT.WAV\n# note\n'
sample settings bad 'COM9 = x\nLPT2.PRINTER = file:P.TXT\nSOUND\n  = \n'
sample dbline lines 'DL1ABC  JO62QM\001\r\nOK1XYZ  JN79AB\032\r\nG4AAA   IO91\r\n'
sample dbline odd 'SM5ABCDEFGHJP90AA\n\n\r\n\032'
# one 58-byte record: number, date, time, call, reports, serial, mode, locator, points
sample logfile record '\004   1\006221226\0041230\006DL1ABC\000\000\000\000\000\000\000\000\00359 \00359 \003001\003SSB\006JO62QM\144\000'
sample logfile short '\004   1\006221226'
sample parameters full 'DL1ABC\r\nJO62QM\r\nDL1ABC DL2XYZ\r\nStreet 1, Town\r\nHill\r\nSINGLE-OP\r\n890\r\n1234\r\nON\r\n3\r\nVHF Contest\r\n'
sample parameters short 'G4AAA\r\nIO91\r\n'
sample setupfile full '24\r\n4\r\nAU \r\nY\r\nN\r\n800\r\nY\r\n1.0\r\n3\r\nN\r\n10\r\nCQ TEST\r\nTU\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n'
sample setupfile bad '24\r\nx\r\n'
sample headerfile full 'VHF Contest\r\n20230617\r\n20230618\r\nQX9XYZ\r\nJO59JX\r\n\r\nHill 1\r\n\r\nMulti operator\r\n144 MHz\r\n'
sample headerfile long '%0100d\r\nx\ry\r\r\n\n\032'
sample country lines '# prefixes\r\nSM ,SM,SA,SB,7S,\r\nOH ,OH,OG\r\nES ,ES,\r\nLA,LA,LB,\r\nEA9,EA9XXY,\r\n'
sample country odd 'X\r\n,,,\r\n\r\nAB\nC,D'
sample clockfile plain '9000000\r\n'
sample clockfile negative '-3600000\r\n'
sample clockfile huge '9223372036854775807\r\n'
sample clockfile odd ' 12\r\nx\n\032'
# one 44-byte entry: call, locator, qrb, remarks
sample notebookfile entry '\006DL1ABC\000\000\000\000\000\000\000\000\006JO62QM\144\000\020sked 432 at 2200\000\000\000'
sample notebookfile short '\006DL1ABC'
sample operatorfile full 'OK1XYZ\r\nFT817 10W\r\nYAGI\r\nJO60AA\r\nJoe\r\n'
sample operatorfile odd 'A-VERY-LONG-CALL-SIGN\r\n\r\nx\ry\r\r\n\nNAME-TOO-LONG\032'
# two 58-byte records, the second wiped
sample adifwriter records '\004   1\006221226\0041230\006DL1ABC\000\000\000\000\000\000\000\000\00359 \00359 \003001\000\003SSB\006JO62QM\144\000\004   2\006221290\0041231\005G4<AA\000\000\000\000\000\000\000\000\000\003599\003579\003002\000\003CW \006\376\376\376\376\376\376\000\000'
sample ediwriter records '\004   1\006221226\0041230\006DL1ABC\000\000\000\000\000\000\000\000\00359 \00359 \003001\000\003SSB\006JO62QM\144\000\004   2\006221290\0041231\005G4;AA\000\000\000\000\000\000\000\000\000\003599\003579\003002\000\003CW \006\376\376\376\376\376\376\000\000'

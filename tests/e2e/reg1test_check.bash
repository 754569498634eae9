# A check of an EDI file against the rules the contest robots read, written
# from those rules and not from ediconvert: the first line, every header key
# once, the section order, the QSO count, 15 fields in each QSO line and the
# forms of date, time, mode, reports and numbers. Prints what is wrong and
# returns non-zero; prints nothing for a good file.
# Usage: reg1test_check FILE
reg1test_check() {
  awk '
    BEGIN {
      n = split("TName TDate PCall PWWLo PExch PAdr1 PAdr2 PSect PBand PClub RName RCall RAdr1 RAdr2 " \
                "RPoCo RCity RCoun RPhon RHBBS MOpe1 MOpe2 STXEq SPowe SRXEq SAnte SAntH CQSOs CQSOP " \
                "CWWLs CWWLB CExcs CExcB CDXCs CDXCB CToSc CODXC", keys, " ")
      for (i = 1; i <= n; i++) wanted[keys[i]] = 1
      section = "none"; bad = 0
    }
    function err(msg) { print FILENAME ":" FNR ": " msg; bad = 1 }
    # Written without {n} intervals: mawk has none.
    function digits(s, lo, hi) { return s ~ /^[0-9]+$/ && length(s) >= lo && length(s) <= hi }
    function optdigits(s, lo, hi) { return s == "" || digits(s, lo, hi) }
    function opt(value, re) { return value == "" || value ~ re }
    {
      if (substr($0, length($0), 1) != "\r") err("line not ended by CR LF")
      else $0 = substr($0, 1, length($0) - 1)
    }
    FNR == 1 { if ($0 != "[REG1TEST;1]") err("first line is not [REG1TEST;1]"); section = "header"; next }
    /^\[Remarks\]$/ {
      if (section != "header") err("[Remarks] out of order")
      section = "remarks"; next
    }
    /^\[QSORecords;[0-9]+\]$/ {
      if (section != "remarks") err("[QSORecords] out of order")
      section = "qsos"; declared = substr($0, 13, length($0) - 13) + 0; next
    }
    /^\[END;.*\]$/ { if (section != "qsos") err("[END] out of order"); section = "end"; next }
    /^\[/ { err("unknown section " $0); next }
    section == "header" {
      eq = index($0, "=")
      if (eq == 0) { err("header line without =: " $0); next }
      key = substr($0, 1, eq - 1); value = substr($0, eq + 1)
      if (!(key in wanted)) err("unknown key " key)
      if (++seen[key] > 1) err("key " key " twice")
      if (key == "TDate" && !(split(value, d, ";") == 2 && digits(d[1], 8, 8) && digits(d[2], 8, 8))) err("TDate is not YYYYMMDD;YYYYMMDD: " value)
      if (key == "SAntH" && value !~ /^[^;]*;[^;]*$/) err("SAntH is not ground;sea")
      if (key == "CQSOs") { if (value !~ /^[0-9]+;[0-9]+$/) err("CQSOs is not count;multiplier"); claimed = value + 0 }
      if ((key == "CWWLs" || key == "CExcs" || key == "CDXCs") && value !~ /^[0-9]+;[0-9]+;[0-9]+$/)
        err(key " is not count;bonus;multiplier")
      if (key == "CODXC" && value !~ /^[^;]*;[^;]*;[0-9]+$/) err("CODXC is not call;locator;km")
      next
    }
    section == "qsos" {
      ++qsos
      if (split($0, f, ";") != 15) { err("QSO line without 15 fields: " $0); next }
      if (!digits(f[1], 6, 6)) err("date is not YYMMDD: " f[1])
      if (f[2] !~ /^([01][0-9]|2[0-3])[0-5][0-9]$/) err("time is not HHMM: " f[2])
      if (!opt(f[4], "^[0-9]$")) err("mode is not one digit: " f[4])
      if (!optdigits(f[5], 2, 3) || !optdigits(f[7], 2, 3)) err("RST is not 2 or 3 digits")
      if (!digits(f[6], 3, 4)) err("sent number is not 3 or 4 digits: " f[6])
      if (!optdigits(f[8], 3, 4)) err("received number is not 3 or 4 digits: " f[8])
      if (!opt(f[10], "^[A-R][A-R][0-9][0-9][A-X][A-X]$")) err("locator is not 6 characters: " f[10])
      if (f[11] !~ /^[0-9]+$/) err("points are not km: " f[11])
      if (!opt(f[12], "^N$") || !opt(f[13], "^N$") || !opt(f[14], "^N$") || !opt(f[15], "^D$")) err("bad flag")
    }
    END {
      for (k in wanted) if (!(k in seen)) err("key " k " missing")
      if (section != "qsos" && section != "end") err("no [QSORecords] section")
      if (declared != qsos) err("[QSORecords;" declared "] but " qsos " QSO lines")
      if (claimed != qsos) err("CQSOs claims " claimed " but there are " qsos " QSO lines")
      exit bad
    }
  ' "$1"
}

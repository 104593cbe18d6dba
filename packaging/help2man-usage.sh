#!/bin/sh
# Runs a program with the given arguments and turns a help text that opens with a bare "usage:"
# line and indented forms into the "Usage: FORM" / "  or:  FORM" lines help2man takes as the
# synopsis. Any other output passes unchanged.
"$@" | awk '
  NR == 1 && $0 == "usage:" { in_usage = 1; next }
  in_usage && /^  [^ ]/ { sub(/^  /, ""); print (forms++ ? "  or:  " : "Usage: ") $0; next }
  { in_usage = 0; print }
'

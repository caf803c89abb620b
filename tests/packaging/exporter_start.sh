# SPDX-License-Identifier: Apache-2.0
# Sourced: exporter_starts COMMAND...: runs the exporter COMMAND (which must listen on
# 127.0.0.1:0), waits at most 10 s for its readiness line on stdout, stops it by its pid and
# succeeds if the line came; otherwise prints what the exporter said on stderr instead.
exporter_starts() {
  local pid line= said
  said=$(mktemp)
  coproc EXPORTER { exec "$@" 2>"$said"; }
  pid=$EXPORTER_PID
  read -r -t 10 -u "${EXPORTER[0]}" line || true
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
  fi
  wait "$pid" 2>/dev/null || true
  if [[ $line == "listening on 127.0.0.1:"* ]]; then
    rm -f "$said"
    return 0
  fi
  echo "${line:-no readiness line within 10 s}; $(head -c 2000 "$said")"
  rm -f "$said"
  return 1
}

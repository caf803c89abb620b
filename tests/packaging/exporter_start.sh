# Sourced: exporter_starts COMMAND...: runs the exporter COMMAND (which must listen on
# 127.0.0.1:0), waits at most 10 s for its readiness line, stops it by its pid and succeeds if the
# line came; otherwise prints what the exporter said instead.
exporter_starts() {
  local pid line=
  coproc EXPORTER { exec "$@" 2>&1; }
  pid=$EXPORTER_PID
  read -r -t 10 -u "${EXPORTER[0]}" line || true
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
  fi
  wait "$pid" 2>/dev/null || true
  [[ $line == "listening on 127.0.0.1:"* ]] && return 0
  echo "${line:-no readiness line within 10 s}"
  return 1
}

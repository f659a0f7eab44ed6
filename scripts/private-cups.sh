#!/bin/bash
# A private CUPS daemon in a temporary folder, for the tests and the demo.
#
#   private-cups.sh start [--port PORT] [--watch PID] [--generate COUNT] [QUEUES]
#       starts a daemon, adds the queues of the QUEUES file and prints CUPS_SERVER=<socket> and
#       CUPSD_PID=<pid> as shell assignments. --port also listens on 127.0.0.1:PORT; --watch
#       stops the daemon by itself once process PID has ended; --generate writes COUNT plain
#       local queues (bench000001 "Bench queue 1" "Room 1", ...) straight into printers.conf
#       before the daemon starts, for sets too big for lpadmin.
#   private-cups.sh stop PID
#       stops that daemon and removes its folder.
#
# QUEUES has one queue per line, fields separated by "|":
#   name|description|location|options
# options is a space-separated list of: shared, paused, remote=URI (a device URI of the form
# ipp://host/printers/name, which CUPS marks remote), default. Empty lines and lines starting
# with "#" are skipped.
#
# PRIVATE_CUPS_LOG_LEVEL sets the error log's level (info unless set).
#
# Pause and resume are allowed to the user who started the daemon only (root when run as root);
# everyone else is refused. Needs Debian's cups-daemon and cups-client.
set -euo pipefail

readonly marker=private-cups.folder

die() {
  echo "private-cups: $*" >&2
  exit 1
}

write_config() {
  local dir=$1 port=$2 user group
  user=$(id -un)
  group=$(id -gn)
  if [ "$(id -u)" = 0 ]; then
    # Run as root, cupsd runs its helper programs as an unprivileged user.
    user=lp
    group=lp
  fi
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
StateDir $dir/state
ServerKeychain $dir/ssl
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice Yes
User $user
Group $group
SystemGroup $(id -gn)
EOF
  cat >"$dir/cupsd.conf" <<EOF
Listen $dir/cups.sock
${port:+Listen 127.0.0.1:$port}
LogLevel ${PRIVATE_CUPS_LOG_LEVEL:-info}
AccessLogLevel all
MaxLogSize 0
Browsing No
WebInterface No
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit Pause-Printer Resume-Printer CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Set-Default Enable-Printer Disable-Printer>
    AuthType Default
    Require user $(id -un)
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

# Queues bench000001 ... of a raw local printer, as cupsd itself writes them.
write_printers() {
  local dir=$1 count=$2
  awk -v n="$count" -v t="$(date +%s)" 'BEGIN {
    print "# Printer configuration file for CUPS"
    print "NextPrinterId " n + 1
    for (i = 1; i <= n; i++)
      printf "<Printer bench%06d>\nPrinterId %d\nUUID urn:uuid:00000000-0000-4000-8000-%012d\n" \
        "Info Bench queue %d\nLocation Room %d\nMakeModel Local Raw Printer\n" \
        "DeviceURI file:///dev/null\nState Idle\nStateTime %d\nConfigTime %d\nType 4\n" \
        "Accepting Yes\nShared No\nJobSheets none none\nQuotaPeriod 0\nPageLimit 0\nKLimit 0\n" \
        "OpPolicy default\nErrorPolicy retry-job\n</Printer>\n", i, i, i, i, i, t, t
  }' >"$dir/printers.conf"
}

# Waits for the daemon to answer: a tenth of a second per try, longer for a big printers.conf.
wait_for_socket() {
  local dir=$1 pid=$2 tries=$3
  for _ in $(seq "$tries"); do
    if [ -S "$dir/cups.sock" ] && lpstat -h "$dir/cups.sock" -r >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/log/error_log" >&2 2>/dev/null || true
  return 1
}

add_queues() {
  local server=$1 file=$2 name description location options option
  while IFS='|' read -r name description location options || [ -n "$name" ]; do
    case "$name" in '' | '#'*) continue ;; esac
    local uri=file:///dev/null shared=false paused=no default=no
    for option in $options; do
      case "$option" in
        shared) shared=true ;;
        paused) paused=yes ;;
        default) default=yes ;;
        remote=*) uri=${option#remote=} ;;
        *) die "unknown queue option '$option' for '$name'" ;;
      esac
    done
    lpadmin -h "$server" -p "$name" -E -v "$uri" -D "$description" -L "$location" \
      -o printer-is-shared="$shared" ||
      die "lpadmin could not add '$name'"
    if [ "$paused" = yes ]; then cupsdisable -h "$server" "$name"; fi
    if [ "$default" = yes ]; then lpadmin -h "$server" -d "$name"; fi
  done <"$file"
}

start() {
  local port= watch= generate= queues=
  while [ $# -gt 0 ]; do
    case "$1" in
      --port) port=${2:?}; shift 2 ;;
      --watch) watch=${2:?}; shift 2 ;;
      --generate) generate=${2:?}; shift 2 ;;
      -*) die "unknown option $1" ;;
      *) queues=$1; shift ;;
    esac
  done
  [[ "$port$watch$generate" =~ ^[0-9]*$ ]] || die "port, process id and count are numbers"
  [ -z "$queues" ] || [ -r "$queues" ] || die "cannot read $queues"
  command -v cupsd >/dev/null || PATH=$PATH:/usr/sbin
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/private-cups.XXXXXX")
  touch "$dir/$marker"
  # Others may reach the socket (an unprivileged client in the tests), not the files.
  chmod 711 "$dir"
  mkdir -p "$dir/state" "$dir/cache" "$dir/spool/tmp" "$dir/log" "$dir/ppd" "$dir/ssl"
  write_config "$dir" "$port"
  [ -z "$generate" ] || write_printers "$dir" "$generate"
  # Detached from the caller's terminal and output, so that the caller never waits for it.
  setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
    </dev/null >>"$dir/log/cupsd.out" 2>&1 &
  local pid=$!
  # Watching from the start, so that a caller that ends while a big set loads stops it too.
  if [ -n "$watch" ]; then
    (
      while kill -0 "$watch" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
      stop "$pid"
    ) </dev/null >/dev/null 2>&1 &
  fi
  # cupsd's load of a generated set grows faster than its square: 8 s for 10,000 queues, up to
  # 40 minutes for 100,000 on a slow machine.
  if ! wait_for_socket "$dir" "$pid" $((100 + 5 * (${generate:-0} / 1000) ** 2)); then
    kill "$pid" 2>/dev/null || true
    rm -rf "$dir"
    die "cupsd did not start"
  fi
  if [ -n "$queues" ]; then
    add_queues "$dir/cups.sock" "$queues" || {
      stop "$pid"
      exit 1
    }
  fi
  echo "CUPS_SERVER=$dir/cups.sock"
  echo "CUPSD_PID=$pid"
}

# The folder of a private daemon, read from its command line; fails for any other process.
folder_of() {
  local pid=$1 arg previous= dir=
  [ -r "/proc/$pid/cmdline" ] || return 1
  while IFS= read -r -d '' arg; do
    if [ "$previous" = -c ]; then dir=$(dirname "$arg"); fi
    previous=$arg
  done <"/proc/$pid/cmdline"
  [ -n "$dir" ] && [ -e "$dir/$marker" ] && echo "$dir"
}

stop() {
  local pid=$1 dir
  [[ "$pid" =~ ^[0-9]+$ ]] || die "not a process id: $pid"
  dir=$(folder_of "$pid") || die "process $pid is not a private cupsd"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$dir"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) [ $# = 2 ] || die "usage: $0 stop PID"; stop "$2" ;;
  *) die "usage: $0 start [--port PORT] [--watch PID] [QUEUES] | stop PID" ;;
esac

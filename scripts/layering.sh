#!/usr/bin/env bash
# Keeps the floors of the program (docs/architecture.md):
# - a source includes only its own floor and those below it, by a path from src/ in quotes (no
#   header of the program in angle brackets, no ../), and no two folders include each other; the
#   devices' folders are floors of their own, in the order motion_io, stations, areas,
#   programmers, devices, each with its part of the machine (MachineMotionIo ... MachineDevices);
# - no source names a floor struct above its own (MachineRun, Machine, ...: not even to cast to
#   it), and no source below run/ names the run sequencer (Mrunning);
# - a call m.<member> reaches only members of the machine's floor structs on the caller's floor
#   or below;
# - no source below run/ writes the run state (m.run): no assignment, ++ or --, no call of a
#   member that changes it, no writable reference or pointer to it (reading it from below is
#   already a member of a higher floor; this also holds where a lower floor is handed one).
# Breaches that stand today are listed in scripts/layering-allow, which may only shrink.
# Prints each breach with its file and line and fails when there is one.
#   bash scripts/layering.sh [--run-writes] [SOURCE-ROOT]   (default: this checkout)
set -euo pipefail

# --run-writes is the default; the flag is still taken.
check_run_writes=yes
if [ "${1:-}" = "--run-writes" ]; then
  check_run_writes=yes
  shift
fi
root=${1:-"$(dirname "$0")/.."}
cd "$root"
allow_file=scripts/layering-allow

# Folder of src/ to its floor; the windows folders and app stand on top. The devices' folders
# stand one on the other (motion_io, stations, areas, programmers, devices), each a floor.
floor_map='platform 0 core 1 jobs 2 motion_io 3 stations 4 areas 5 programmers 6 devices 7 run 8 machine 9 setup 9 app 10 windows 10'
floor_names='platform core jobs motion_io stations areas programmers devices run machine app/windows'
# The machine's floor structs, bottom to top: each adds the members of its floor.
floor_structs='src/core/MachineCore.h 1 src/jobs/MachineJobs.h 2 src/motion_io/MachineMotionIo.h 3 src/stations/MachineStations.h 4 src/areas/MachineAreas.h 5 src/programmers/MachineProgrammers.h 6 src/devices/MachineDevices.h 7 src/run/MachineRun.h 8 src/machine/Machine.h 9'
# The types that stand for a floor, and the machine's services above core: a source below one
# never names it.
floor_types='MachineCore 1 MachineJobs 2 MachineMotionIo 3 PackageFiles 3 AxisReport 3 MachineStations 4 MachineAreas 5 MachineProgrammers 6 MachineDevices 7 MorvelDevices 7 ConfigurationCheck 7 MachineRun 8 Machine 9 MachineObjects 9 StartAndShutDown 9'

# member floor: the members each floor struct declares (the lowest floor where a name repeats).
set -- $floor_structs
struct_files=()
while [ $# -gt 0 ]; do
  [ -f "$1" ] || { echo "layering: $1 is missing" >&2; exit 1; }
  struct_files+=("$1")
  shift 2
done
members=$(
  awk -v floor_structs="$floor_structs" '
    BEGIN { n = split(floor_structs, f, " "); for (i = 1; i < n; i += 2) floor_of[f[i]] = f[i + 1] }
    function found(name) { if (!(name in lowest) || floor < lowest[name]) lowest[name] = floor }
    FNR == 1 { floor = floor_of[FILENAME]; inside = 0 }
    /^(struct|class) Machine[A-Za-z]* .*\{$/ { inside = 1; next }
    inside && /^};/ { inside = 0 }
    !inside { next }
    /^    \} [A-Za-z_][A-Za-z0-9_]*;/ { sub(/^    \} /, ""); sub(/;.*/, ""); found($0); next }
    !/^    [^ \/]/ || /^    (public|private|protected):/ || /^    (explicit|~|Machine)/ { next }
    {
      line = $0
      sub(/\/\/.*/, "", line)
      # Template arguments and initialisers hold commas and names that are not members.
      while (gsub(/<[^<>]*>/, "", line)) {}
      if (line ~ /^    (struct|class|enum) /) next
      paren = index(line, "("); brace = index(line, "{"); eq = index(line, "=")
      if (paren && (!brace || paren < brace) && (!eq || paren < eq)) {
        head = substr(line, 1, paren - 1)
        n = split(head, w, /[^A-Za-z0-9_]+/)
        while (n > 0 && w[n] == "") n--
        if (n > 0) found(w[n])
        next
      }
      sub(/[{=;].*/, "", line)
      k = split(line, parts, ",")
      for (i = 1; i <= k; i++) {
        n = split(parts[i], w, /[^A-Za-z0-9_]+/)
        while (n > 0 && w[n] == "") n--
        if (n > 0) found(w[n])
      }
    }
    END { for (name in lowest) print name, lowest[name] }' "${struct_files[@]}"
)

# The members of the run state that change it: those neither const nor static.
run_state_file=$(grep -rlE '^struct RunState \{' src | head -n 1 || true)
mutators=""
if [ -n "$run_state_file" ]; then
  mutators=$(awk '
    /^struct RunState \{/ { inside = 1; next }
    inside && /^};/ { inside = 0 }
    inside && /^[ \t]+[A-Za-z_][A-Za-z0-9_:<>]*[ \t]+[A-Za-z_][A-Za-z0-9_]*\(/ && !/static / && !/\) const/ {
      sub(/\(.*/, ""); sub(/.*[ \t]/, ""); print
    }' "$run_state_file" | tr '\n' ' ')
fi

allow_path=$allow_file
[ -f "$allow_file" ] || allow_path=/dev/null

find src -name '*.h' -o -name '*.cpp' | sort | awk -v floor_map="$floor_map" -v floor_names="$floor_names" -v members="$members" \
    -v floor_types="$floor_types" -v mutators="$mutators" -v check_writes="$check_run_writes" \
    -v allow_file="$allow_file" -v allow_path="$allow_path" '
  BEGIN {
    n = split(floor_map, f, " ")
    for (i = 1; i < n; i += 2) floor[f[i]] = f[i + 1]
    split(floor_names, name, " ")
    k = split(members, mm, "\n")
    for (i = 1; i <= k; i++) { split(mm[i], p, " "); member[p[1]] = p[2] }
    n = split(floor_types, f, " ")
    for (i = 1; i < n; i += 2) type_floor[f[i]] = f[i + 1]
    any_type = ""
    for (t in type_floor) any_type = any_type (any_type == "" ? "" : "|") t
    n = split(mutators, f, " ")
    for (i = 1; i <= n; i++) mutator[f[i]] = 1
    bad = 0
    read_allow()
  }

  # scripts/layering-allow: "cycle FOLDER FOLDER" and "run-write FILE WRITE", one line a breach.
  function read_allow(    line, at, w, rest, key) {
    at = 0
    while ((getline line < allow_path) > 0) {
      at++
      if (line ~ /^[ \t]*(#|$)/) continue
      split(line, w, " ")
      if (w[1] == "cycle" && w[3] != "") {
        key = pair(w[2], w[3]); allowed_cycle[key] = at
      } else if (w[1] == "run-write" && w[3] != "") {
        rest = line
        sub(/^[ \t]*run-write[ \t]+[^ \t]+[ \t]+/, "", rest); sub(/[ \t]+$/, "", rest)
        key = w[2] SUBSEP rest
        allowed_writes[key]++; allowed_at[key] = at
      } else {
        printf "%s:%d: not a line of the list: %s\n", allow_file, at, line; bad = 1
      }
    }
    close(allow_path)
  }
  function pair(a, b) { return a < b ? a SUBSEP b : b SUBSEP a }

  function normalize(path,    parts, n, i, out, k) {
    n = split(path, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "." || parts[i] == "") continue
      if (parts[i] == "..") { if (k > 0) k--; continue }
      out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  # The file an include names, as the compiler looks for it: a quoted one beside the includer
  # first, then from src/ (the only include folder); "" when it is not one of the sources.
  function resolve(inc, file, angle,    dir, cand) {
    if (!angle) {
      dir = file; sub(/\/[^\/]*$/, "", dir)
      cand = normalize(dir "/" inc)
      if (cand in have) return cand
    }
    cand = normalize("src/" inc)
    return (cand in have) ? cand : ""
  }
  function floor_of(path,    parts) {
    if (path ~ /(^|\/)windows\//) return floor["windows"]
    split(path, parts, "/")
    return (parts[1] in floor) ? floor[parts[1]] : -1
  }
  # A folder is a folder of src/, and each subsystem of the windows one of its own.
  function folder_of(path,    parts) {
    split(path, parts, "/")
    return parts[1] == "windows" ? parts[1] "/" parts[2] : parts[1]
  }
  function fname(fl) { return name[fl + 1] }
  function breach(text) { printf "%s:%d: %s\n", file, lineno, text; bad = 1 }

  # The line without comments, and with strings and characters emptied.
  function code_of(line,    out, c) {
    out = ""
    while (line != "") {
      if (in_comment) {
        if (!match(line, /\*\//)) return out
        line = substr(line, RSTART + 2); in_comment = 0; out = out " "
        continue
      }
      if (!match(line, /\/\/|\/\*|"|\047/)) return out line
      out = out substr(line, 1, RSTART - 1); c = substr(line, RSTART, 1)
      line = substr(line, RSTART)
      if (substr(line, 1, 2) == "//") return out
      if (substr(line, 1, 2) == "/*") { in_comment = 1; line = substr(line, 3); continue }
      if (c == "\"" && match(line, /^"([^"\\]|\\.)*"/)) { out = out "\"\""; line = substr(line, RLENGTH + 1); continue }
      if (c == "\047" && match(line, /^\047([^\047\\]|\\.)*\047/)) { out = out "\047\047"; line = substr(line, RLENGTH + 1); continue }
      out = out c; line = substr(line, 2)
    }
    return out
  }
  function braces(s,    open) { open = gsub(/\{/, "", s); return open - gsub(/\}/, "", s) }

  # The next reach into the run state in s: m.run... or an alias of the whole run state. Sets
  # at (where it starts), len and shown (what it reaches, as m.run.chips_done).
  function next_access(s,    a, best, pos) {
    best = 0
    if (match(s, /(\.|->)run([^A-Za-z0-9_]|$)/)) {
      best = RSTART; len = (substr(s, RSTART, 1) == "-") ? 5 : 4
      # Back to the name it is reached through.
      if (match(substr(s, 1, best - 1), /[A-Za-z_][A-Za-z0-9_]*$/)) { len += best - RSTART; best = RSTART }
    }
    for (a in alias) {
      if (!match(s, "(^|[^A-Za-z0-9_.>])" a "[.]")) continue
      pos = (substr(s, RSTART, length(a)) == a) ? RSTART : RSTART + 1
      if (!best || pos < best) { best = pos; len = length(a) }
    }
    if (!best) return 0
    at = best
    if (match(substr(s, at + len), /^(\.[A-Za-z_][A-Za-z0-9_]*|\[[^]]*\])*/)) len += RLENGTH
    shown = substr(s, at, len)
    return 1
  }
  function write_found(text,    key) {
    key = file SUBSEP text
    writes[key]++
    write_lines[key] = write_lines[key] sprintf("%s:%d: writes run state below run/: %s\n", file, lineno, text)
  }
  function run_writes(code,    rest, passed, before, after, method, op, bound, bound_here) {
    rest = code; passed = ""; bound_here = 0
    while (next_access(rest)) {
      before = substr(rest, 1, at - 1); after = substr(rest, at + len)
      method = shown; sub(/.*\./, "", method)
      if (match(after, /^[ \t]*(=[^=]|=$|[-+*\/%&|^]=|<<=|>>=|\+\+|--)/)) {
        op = substr(after, RSTART, RLENGTH); gsub(/[ \t]/, "", op)
        if (op ~ /^=/) op = "="
        write_found(shown " " op)
      } else if (match(before, /(\+\+|--)[ \t]*$/)) {
        write_found(substr(before, RSTART, 2) shown)
      } else if (after ~ /^[ \t]*\(/ && (method in mutator)) {
        write_found(shown "()")
      } else if (after ~ /^[ \t]*[;,]/ && match(before, /&[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*$/)) {
        # A reference bound to it is writable unless const; one to the whole run state is
        # followed to the end of its block.
        bound = substr(before, RSTART); gsub(/[&= \t]/, "", bound); bound_here = 1
        if ((passed before) !~ /(^|[^A-Za-z0-9_])const[^A-Za-z0-9_]/) {
          write_found("&" bound " = " shown)
          if (shown ~ /(\.|->)run$/ || shown in alias) {
            if (!(bound in alias)) aliases++
            alias[bound] = depth + braces(passed before)
          }
        }
      } else if (before ~ /(^|[^&])&[ \t]*$/ && (before ~ /return[ \t]*&[ \t]*$/ || before !~ /[A-Za-z0-9_)\]][ \t]*&[ \t]*$/)) {
        # Its address, not a bitwise and.
        write_found("&" shown)
      }
      passed = passed before shown; rest = after
    }
    # A writable RunState handed to a function or held by a variable.
    if (!bound_here && match(code, /(^|[^A-Za-z0-9_])RunState[ \t]*[&*]/) && substr(code, 1, RSTART) !~ /const[ \t]*$/)
      write_found("RunState" substr(code, RSTART + RLENGTH - 1, 1))
  }

  { have[$0] = 1; sources[++count] = $0 }

  END {
    for (i = 1; i <= count; i++) check_file(sources[i])
    report_cycles()
    if (check_writes == "yes") report_writes()
    exit bad
  }

  function check_file(path,    rel, own, from, a, line, code, written, angle, inc, target, to_path, to, to_folder, t, rest, call) {
    file = path
    rel = substr(file, 5)  # without "src/"
    own = floor_of(rel)
    if (own < 0) { printf "%s: the folder is on no floor (scripts/layering.sh)\n", file; bad = 1; return }
    from = folder_of(rel)
    lineno = 0; in_comment = 0; depth = 0
    for (a in alias) delete alias[a]
    aliases = 0
    while ((getline line < file) > 0) {
      lineno++
      code = code_of(line)
      if (match(line, /^[ \t]*#[ \t]*include[ \t]*("[^"]+"|<[^>]+>)/)) {
        written = substr(line, RSTART, RLENGTH); sub(/^[^"<]*/, "", written)
        angle = substr(written, 1, 1) == "<"
        inc = substr(written, 2, length(written) - 2)
        target = resolve(inc, file, angle)
        if (angle && target != "") breach("includes <" inc ">: a header of the program is included in quotes")
        if (inc ~ /(^|\/)\.\.\//) breach("includes " inc ": a header of the program is named from src/, without ../")
        to_path = target != "" ? substr(target, 5) : (!angle && inc ~ /\//) ? inc : ""
        if (to_path != "") {
          to = floor_of(to_path)
          if (to > own) breach(sprintf("includes %s: the %s floor reaches up to the %s floor", inc, fname(own), fname(to)))
          to_folder = folder_of(to_path)
          if (to_folder != from && !((from, to_folder) in edge))
            edge[from, to_folder] = sprintf("%s:%d: includes %s", file, lineno, inc)
        }
      }
      if (code ~ any_type) for (t in type_floor)
        if (type_floor[t] > own && code ~ ("(^|[^A-Za-z0-9_])" t "([^A-Za-z0-9_]|$)"))
          breach(sprintf("names %s of the %s floor on the %s floor", t, fname(type_floor[t]), fname(own)))
      if (own < floor["run"]) {
        if (line ~ /(^|[^A-Za-z0-9_])Mrunning([^A-Za-z0-9_]|$)/)
          breach(sprintf("names Mrunning below the run floor (%s floor)", fname(own)))
        if (check_writes == "yes" && (aliases || index(code, "run") || index(code, "RunState"))) run_writes(code)
      }
      if (own >= floor["core"] && own < floor["run"]) {
        rest = code
        while (match(rest, /(^|[^A-Za-z0-9_.>])m\.[A-Za-z_][A-Za-z0-9_]*/)) {
          call = substr(rest, RSTART, RLENGTH)
          sub(/^.*m\./, "", call)
          if ((call in member) && member[call] > own)
            breach(sprintf("m.%s is on the %s floor, above the %s floor", call, fname(member[call]), fname(own)))
          rest = substr(rest, RSTART + RLENGTH)
        }
      }
      depth += braces(code)
      if (aliases) for (a in alias) if (depth < alias[a]) { delete alias[a]; aliases-- }
    }
    close(file)
  }

  function report_cycles(    e, p, key) {
    for (e in edge) {
      split(e, p, SUBSEP)
      if (p[1] >= p[2] || !((p[2], p[1]) in edge)) continue
      key = pair(p[1], p[2])
      if (key in allowed_cycle) { seen_cycle[key] = 1; continue }
      printf "%s: %s and %s include each other\n", edge[p[1], p[2]], p[1], p[2]
      printf "%s: %s and %s include each other\n", edge[p[2], p[1]], p[2], p[1]
      bad = 1
    }
    for (key in allowed_cycle) if (!(key in seen_cycle)) {
      split(key, p, SUBSEP)
      printf "%s:%d: %s and %s no longer include each other: remove the line\n", allow_file, allowed_cycle[key], p[1], p[2]
      bad = 1
    }
  }
  function report_writes(    key, p) {
    for (key in writes) if (writes[key] > allowed_writes[key]) { printf "%s", write_lines[key]; bad = 1 }
    for (key in allowed_writes) if (writes[key] < allowed_writes[key]) {
      split(key, p, SUBSEP)
      printf "%s:%d: %s writes %s %d times, not %d: remove the lines it no longer needs\n", allow_file, allowed_at[key], p[1], p[2], writes[key], allowed_writes[key]
      bad = 1
    }
  }
' || { echo "layering: the floors are breached (see above); docs/architecture.md says how to reach up" >&2; exit 1; }
echo "layering: every include and machine member call points down, and no two folders include each other beyond $allow_file"

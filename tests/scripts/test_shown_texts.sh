#!/usr/bin/env bash
# The text table's check of the texts the program shows: the sources as they are pass it; a text
# with words written into a copy of them (a message window, a refusal handed to one, a caption, a
# status line, a run window's line) fails it with its file and line; what never reaches a window
# (the event log, the error output, a fault thrown, a comment, a text of the table) passes; and a
# line of the allow list whose literal is gone fails.
#   bash test_shown_texts.sh CMAKE PATH-TO-check_texts.cmake SOURCE-ROOT
set -euo pipefail
cmake="$1"
check="$2"
source_root="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
# The check's report on one line: CMake breaks its messages at blanks.
run_check() { "$cmake" -DSRC="$work/tree" -P "$check" 2>&1 | tr '\n' ' ' | tr -s ' '; }

fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -r "$source_root/src" "$source_root/resources" "$work/tree/"
  cp "$source_root/scripts/shown-texts-allow" "$work/tree/scripts/"
  wants=()
}

if ! out=$("$cmake" -DSRC="$source_root" -P "$check" 2>&1); then
  fail "the sources as they are: $out"
fi

# plant NAME FILE TEXT-TO-APPEND LITERAL: the check names the literal at the text's last line.
plant() {
  local name="$1" file="$2" text="$3" literal="$4"
  printf '%s\n' "$text" >>"$work/tree/$file"
  wants+=("$name"$'\t'"$file:$(wc -l <"$work/tree/$file"): $literal is a text with words in the code")
}
found_all() {
  local out entry
  if out=$(run_check); then
    fail "${#wants[@]} texts planted: passed"
    return
  fi
  for entry in "${wants[@]}"; do
    grep -qF "${entry#*$'\t'}" <<<"$out" || fail "${entry%%$'\t'*}: not '${entry#*$'\t'}' in: $out"
  done
}

fresh_tree
plant "a message window" src/setup/MarkTest.cpp \
  'void planted(Machine& m) { m.MWzAdds.message_box("The station is not ready.", MB_STYLE_OK, m.MWzAdds.res_text(1)); }' \
  '"The station is not ready."'
plant "a refusal handed to a message window" src/setup/MarkTest.cpp \
  'std::string planted_refusal() { return "The doors are open: close them."; }' '"The doors are open: close them."'
plant "a value inserted between words" src/jobs/CStdJob.cpp \
  'std::string planted_job(const std::string& order) { return "Job " + order + " is not loaded:"; }' \
  '" is not loaded:"'
plant "a window caption" src/windows/motion_io/FServor.cpp \
  'void planted_caption(QWidget* w) { w->setWindowTitle("Servo motors of the gantry"); }' \
  '"Servo motors of the gantry"'
plant "a status line" src/setup/SetupWindow.cpp \
  'void planted_status(SetupWindow& s) { s.status_message = "Chip Volume changed"; }' '"Chip Volume changed"'
plant "a run window's line" src/run/RunWindow.cpp \
  'std::string planted_line(int n) { return "Chips done: " + std::to_string(n); }' '"Chips done: "'
found_all

# What never reaches a window passes, and so does a text of the table.
fresh_tree
cat >>"$work/tree/src/core/MWzAdds.cpp" <<'EOF'
// A comment with "quoted words" in it, and a character '"' that opens no literal.
/* "a block comment's words" */
void planted_records(MachineCore& m) {
    m.report_fault("a fault for the event log only");
    m.diag(std::string("a line for the error output: ") + "its reason");
    m.event_log.log_event(m.clock.now(), 0, "Program started again", "Normal");
    const char quote = '"';
    m.MWzAdds.message_box(m.MWzAdds.res_text(3811) + quote, MB_STYLE_OK, "Attention");
    if (quote == 0) throw std::logic_error("a fault of the program itself");
}
EOF
if ! out=$(run_check) || [[ "$out" == *"is a text with words"* ]]; then
  fail "what no window shows, and a table text: refused: $out"
fi

# The allow list only shrinks: a line whose literal is gone fails.
fresh_tree
printf 'src/setup/MarkTest.cpp\t"A literal that is gone"\n' >>"$work/tree/scripts/shown-texts-allow"
if out=$(run_check) ||
  [[ "$out" != *'scripts/shown-texts-allow: src/setup/MarkTest.cpp: "A literal that is gone" stands in no source any more'* ]]; then
  fail "an allow line whose literal is gone: said '$out'"
fi

# A literal the allow list names passes where it stands, and fails in another file.
fresh_tree
printf '%s\n' 'const char* planted_keyword() { return "NUR VERIFY"; }' >>"$work/tree/src/setup/MarkTest.cpp"
at=$(wc -l <"$work/tree/src/setup/MarkTest.cpp")
if out=$(run_check) || [[ "$out" != *"src/setup/MarkTest.cpp:$at: \"NUR VERIFY\" is a text with words"* ]]; then
  fail "a literal allowed in another file, planted in this one: said '$out'"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "the check of the shown texts holds"

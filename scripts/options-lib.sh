# shellcheck shell=bash
# Shared by every script's option parsing (sourced before anything is built or started): its usage
# taken from its own opening comment, and the refusals of a wrong option or value (exit 2).
# Run by itself, a library such as this one answers --help and refuses anything else:
#   bash scripts/options-lib.sh --help

# Prints the opening comment of the script $1 (from its second line up to the first line that is
# not a comment) without the comment marks.
script_usage() {
  sed -n '2,/^[^#]/{/^#/p}' "$1" | sed 's/^# \{0,1\}//; /^shellcheck /d'
}

# Refuses option $2 of script $1 (exit 2), with a pointer to --help.
unknown_option() {
  echo "$1: unknown option $2 (see --help)" >&2
  exit 2
}

# need_value SCRIPT OPTION [VALUE...]: refuses an option given without its value (exit 2).
need_value() {
  local script=$1
  shift
  (($# >= 2)) || { echo "$script: $1 needs a value (see --help)" >&2; exit 2; }
}

# need_number SCRIPT WHAT VALUE [LEAST]: refuses a value that is not a whole number of at least
# LEAST (default 0), exit 2. WHAT names the option or the argument in the message.
need_number() {
  local script=$1 what=$2 value=$3 least=${4:-0}
  if [[ ! $value =~ ^[0-9]{1,9}$ ]] || ((10#$value < least)); then
    echo "$script: $what must be a whole number of at least $least, not \"$value\"" >&2
    exit 2
  fi
}

# no_options SCRIPT [ARGUMENT...]: for a script that takes no arguments: --help (or -h) prints
# its usage, anything else is refused (exit 2).
no_options() {
  local script=$1 argument
  shift
  for argument in "$@"; do
    case "$argument" in
      -h | --help) script_usage "$0"; exit 0 ;;
      *) unknown_option "$script" "$argument" ;;
    esac
  done
}

# The parallel jobs of builds and test runs: TOVAN_JOBS when set (a whole number from 1), else the
# number of processors; a malformed TOVAN_JOBS is refused (exit 2) as script $1.
tovan_jobs() {
  if [ -n "${TOVAN_JOBS:-}" ]; then
    need_number "$1" TOVAN_JOBS "$TOVAN_JOBS" 1
    echo "$((10#$TOVAN_JOBS))"
  else
    nproc
  fi
}

# What a library of scripts/ does when it is run instead of sourced: --help (or -h) prints its
# opening comment, anything else is refused. $1: the library's file, then the arguments.
library_main() {
  local file=$1 name=${1##*/}
  shift
  case "${1:-}" in
    -h | --help) script_usage "$file"; exit 0 ;;
    "") echo "$name: a library for the other scripts (sourced, not run); see --help" >&2; exit 2 ;;
    *) unknown_option "$name" "$1" ;;
  esac
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  library_main "$0" "$@"
fi

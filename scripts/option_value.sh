# Sourced by the scripts that read options with a value (-j N, --build-dir
# DIR, --seconds N):
#
#   --build-dir) build_dir=$(option_value "$@"); shift ;;
#
# prints the value after the option, or says which option lacks one and
# ends the script with status 2 (a bad command line) when none follows.
option_value() {
  if [ $# -lt 2 ]; then
    echo "$1 needs a value (see --help)" >&2
    exit 2
  fi
  printf '%s' "$2"
}

# Sourced by the scripts that drive the programs in tmux: a server of their own, so that no
# session of the user's is seen or touched, started with the MIRVAL_ settings unset so that none
# of the caller's reaches the panes unasked, and removed with its scratch directory at the end.
#
#   source tests/tmux_server.sh NAME    then: tm COMMAND..., and $work for scratch files
socket=$1-$$
work=$(mktemp -d)
unset TMUX MIRVAL_DISPLAY MIRVAL_SPEED MIRVAL_TEXT_MODE MIRVAL_SNAPSHOT
tm() { tmux -L "$socket" -f /dev/null "$@"; }
socket_path=
cleanup() {
  tm kill-server >/dev/null 2>&1
  # The server leaves its socket file behind.
  [[ -n $socket_path ]] && rm -f "$socket_path"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

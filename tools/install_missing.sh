# Sourced by the set-up scripts: install_missing <Debian package> ... installs
# the named packages (as root, without questions); without root it names them
# and fails. Nothing happens when no package is named.
install_missing() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
  else
    echo "Missing packages: $* (install them with apt-get as root)" >&2
    exit 1
  fi
}

#!/usr/bin/env bash
# Runs vesk's tests and the golden suite again as an unprivileged user. Root
# passes every permission check, which would hide faults in vesk's permission
# and symlink handling. CI runs this as root after `make test`; the optional
# argument is the build directory (default target/debug).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-target/debug}" && pwd)
user=golden-tests

if (( EUID != 0 )); then
  echo "error: $0 must run as root: it creates and switches to the user $user" >&2
  exit 2
fi

binaries=("$build/vesk_lib/vesk_tests" "$build/tests/e2e/vesk_e2e_test"
          "$build/golden_vesk")
for binary in "${binaries[@]}"; do
  if [[ ! -x $binary ]]; then
    echo "error: $binary is missing; build first (make test)" >&2
    exit 2
  fi
done

if ! id -u "$user" > /dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
fi

# A home and a temporary directory of the user's own, removed afterwards.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/tmp"
chown "$user:" "$scratch/home" "$scratch/tmp"
chmod 755 "$scratch"

as_user() {
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$scratch/home" \
    TMPDIR="$scratch/tmp" LANG=C.UTF-8 "$@"
}

# The user reads the source tree (golden files) and runs the build output.
if ! as_user test -r "$root/tests/golden/vesk/setup.exitcode" \
    -a -x "$build/golden_vesk"; then
  echo "giving $user read access to $root and $build"
  chmod -R o+rX "$root" "$build"
  for dir in "$root" "$build"; do
    while [[ $dir != / ]]; do
      chmod o+x "$dir"
      dir=$(dirname "$dir")
    done
  done
fi

echo "running as $(as_user id -un) (uid $(as_user id -u))"
status=0
for binary in "${binaries[@]}"; do
  echo "== ${binary#"$build"/}"
  # Each from a directory the user may write to, like any user would.
  (cd "$scratch/tmp" && as_user "$binary") || status=1
done
exit "$status"

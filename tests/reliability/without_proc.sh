#!/bin/sh
# without_proc.sh COMMAND [ARG...]: runs the command with an empty /proc, in a mount namespace of
# its own, as in a container or a chroot without /proc. Where this machine allows no such
# namespace, says why and exits 77, which the test list counts as skipped.
if [ -n "${VANDREL_SANITIZED:-}" ]; then
    # The leak check reads the threads from /proc at the exit, and its options come from /proc
    # too, so it cannot even be turned off there.
    echo "skipped: a sanitizer build cannot end a run without /proc cleanly"
    exit 77
fi
if [ "$(id -u)" = 0 ]; then
    namespace="unshare --mount"
else
    namespace="unshare --mount --map-root-user"
fi
if ! reason=$($namespace sh -c 'mount -t tmpfs none /proc' 2>&1); then
    echo "skipped: cannot put an empty /proc in a mount namespace of our own: $reason"
    exit 77
fi
exec $namespace sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$@"

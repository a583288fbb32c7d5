#!/usr/bin/env bash
# Writes a coturn configuration for trying the service on this machine alone, made from
# turnserver.conf beside it: coturn on the loopback, relaying on the loopback, and the loopback
# allowed as a peer (two programs here are each other's only peers); every other private range
# stays denied. The secret is read from the file given, as vandrel-meet reads it.
#   loopback-turnserver.sh PORT SECRET_FILE PID_FILE >turnserver.conf
set -euo pipefail
port=${1:?usage: loopback-turnserver.sh PORT SECRET_FILE PID_FILE}
secret=$(cat "${2:?usage: loopback-turnserver.sh PORT SECRET_FILE PID_FILE}")
pid_file=${3:?usage: loopback-turnserver.sh PORT SECRET_FILE PID_FILE}
sed -E -e "s|^listening-port=.*|listening-port=$port|" \
    -e "s|^static-auth-secret=.*|static-auth-secret=$secret|" \
    -e 's/^denied-peer-ip=(127\.|::1$)/# &/' \
    "$(dirname "$0")/turnserver.conf"
cat <<CONF

# On this machine alone.
listening-ip=127.0.0.1
relay-ip=127.0.0.1
allow-loopback-peers
pidfile=$pid_file
log-file=stdout
simple-log
CONF

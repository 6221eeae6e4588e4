# Sourced near the top of a test script, with the script and its arguments:
#   . "$root/scripts/private-shm.sh" "$0" "$@"
# Runs the script again in a /dev/shm of its own, where the system allows it (root and unshare).
# JACK binds each client's socket in /dev/shm under the client's name and the user alone, whatever
# the server: a client of the same name on another JACK server of this machine (another test run
# at the same time) takes that socket over, and the server then stalls in 5-second cycles for a
# client it cannot reach. A private /dev/shm keeps the runs' servers and clients apart.
if [[ -z ${QUON_PRIVATE_SHM:-} ]] && unshare --mount --propagation private true 2>/dev/null; then
  export QUON_PRIVATE_SHM=1
  exec unshare --mount --propagation private bash -c \
    'mount -t tmpfs -o mode=1777 tmpfs /dev/shm || echo "no private /dev/shm: JACK clients of other runs may interfere" >&2
     exec bash "$@"' bash "$@"
fi

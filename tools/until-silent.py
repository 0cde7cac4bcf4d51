#!/usr/bin/env python3
"""Runs a command until it goes silent: a guard against a hang, not against a slow machine.

    tools/until-silent.py SECONDS COMMAND [ARGUMENT...]

The command runs in a process group of its own, its standard output and error passed on each
to its own place as they come. Once it has written nothing to either for SECONDS, the whole
group is stopped (TERM, then KILL 10 s later) and this exits with 124, as timeout(1) does.
Otherwise the command's own exit status comes through (128 + N for a command killed by signal
N). A TERM, INT or HUP sent here stops the group the same way, then exits with 128 + N.
"""
import os
import select
import signal
import subprocess
import sys
import time

GRACE = 10  # seconds from TERM to KILL: time for a script's clean-up trap


def stop_group(child):
    try:
        os.killpg(child.pid, signal.SIGTERM)
        try:
            child.wait(timeout=GRACE)
        except subprocess.TimeoutExpired:
            pass
        # Whatever is left of the group, the leader gone or not.
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    child.wait()


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        sys.exit("usage: until-silent.py SECONDS COMMAND [ARGUMENT...]")
    seconds = int(sys.argv[1])
    command = sys.argv[2:]

    # A child's end and a stop request wake the wait below through this pipe.
    wake_read, wake_write = os.pipe()
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write)
    signal.signal(signal.SIGCHLD, lambda *_: None)
    requested = []

    def request_stop(number, _frame):
        requested.append(number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        # One ignored from the start stays so, as in a shell: a background job's Ctrl-C.
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, request_stop)

    try:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 process_group=0)
    except OSError as error:
        print("until-silent: %s" % error, file=sys.stderr)
        sys.exit(127)
    passes = {child.stdout.fileno(): sys.stdout.fileno(),
              child.stderr.fileno(): sys.stderr.fileno()}
    try:
        stopped = pass_through(child, passes, wake_read, seconds, requested)
    except BaseException:
        stop_group(child)
        raise
    if stopped is not None:
        if stopped == 124:
            print("until-silent: %s wrote nothing for %d s: stopped"
                  % (os.path.basename(command[0]), seconds), file=sys.stderr, flush=True)
        stop_group(child)
        sys.exit(stopped)
    status = child.returncode
    sys.exit(128 - status if status < 0 else status)


def pass_through(child, passes, wake_read, seconds, requested):
    """The command's output passed on until it ends (None), or the status to exit with once
    it must be stopped."""
    silent_for = 0.0
    while child.poll() is None:
        if requested:
            return 128 + requested[0]
        wait = seconds - silent_for
        if wait <= 0:
            return 124
        started = time.monotonic()
        ready, _, _ = select.select(list(passes) + [wake_read], [], [], wait)
        silent_for += time.monotonic() - started
        for fd in ready:
            if fd == wake_read:
                os.read(wake_read, 512)
                continue
            data = os.read(fd, 65536)
            if data:
                write_all(passes[fd], data)
                silent_for = 0.0
            else:
                del passes[fd]
    # What the command wrote before it ended is still in the pipes; processes it left behind
    # that hold them open are not waited for.
    for fd, to in passes.items():
        os.set_blocking(fd, False)
        try:
            while data := os.read(fd, 65536):
                write_all(to, data)
        except BlockingIOError:
            pass
    return None


if __name__ == "__main__":
    main()

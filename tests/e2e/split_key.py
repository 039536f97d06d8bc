#!/usr/bin/env python3
"""A key whose bytes arrive in two reads, as over SSH or a busy terminal.

Runs the program on a pseudo-terminal of its own (tmux would re-encode the
keys), starts a search, and writes Down as ESC, then "[B" 15 ms later. Down
does nothing while searching; taken as Esc it would end the search, and the
"9" typed next would open the after-hours tab, whose " Prev " column header
then shows in the output. A lone Esc then ends the search and "q" quits.

usage: split_key.py PROGRAM
"""

import fcntl
import os
import select
import struct
import sys
import termios
import time

FEED_URL = "ws://127.0.0.1:9/api/ws/scanner"  # a closed loopback port
COLUMNS, ROWS = 120, 30
PAUSE = 0.3  # between steps, for the program to take each one


def spawn(program):
    """The program on a new pseudo-terminal; returns its pid and our side."""
    ours, theirs = os.openpty()
    fcntl.ioctl(theirs, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(ours)
        os.setsid()
        fcntl.ioctl(theirs, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(theirs, fd)
        os.close(theirs)
        os.execv(program, [program, "--url", FEED_URL])
    os.close(theirs)
    return pid, ours


class Program:
    def __init__(self, path):
        self.pid, self.fd = spawn(path)
        self.output = bytearray()
        self.status = None

    def pump(self, seconds):
        """Reads the program's output for `seconds`, or until it has ended."""
        deadline = time.monotonic() + seconds
        while self.status is None and time.monotonic() < deadline:
            readable, _, _ = select.select([self.fd], [], [], 0.02)
            if readable:
                try:
                    self.output += os.read(self.fd, 65536)
                except OSError:  # the program's side closed
                    pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)

    def write(self, data):
        os.write(self.fd, data)

    def stop(self):
        if self.status is None:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def fail(program, message):
    print(f"FAIL: {message}", file=sys.stderr)
    print(f"--- output: {bytes(program.output[-2000:])!r}", file=sys.stderr)
    sys.exit(1)


def main():
    program = Program(sys.argv[1])
    try:
        deadline = time.monotonic() + 30
        while b"0/0" not in program.output:
            if time.monotonic() > deadline or program.status is not None:
                fail(program, "no first screen")
            program.pump(0.1)

        program.write(b"/ab")
        program.pump(PAUSE)
        program.write(b"\x1b")
        time.sleep(0.015)
        program.write(b"[B")
        program.pump(PAUSE)
        program.write(b"9")
        program.pump(PAUSE)
        program.write(b"\x1b")  # a lone Esc: ends the search
        program.pump(PAUSE)
        program.write(b"q")
        program.pump(10)

        if program.status is None:
            fail(program, "the program did not quit")
        if program.status != 0:
            fail(program, f"exit status {program.status}")
        if b"Search: " not in program.output:
            fail(program, "the search never started")
        if b"Prev" in program.output:
            fail(program, "Down split across two reads was taken as Esc")
    finally:
        program.stop()
    print("PASS")


if __name__ == "__main__":
    main()

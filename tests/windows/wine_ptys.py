"""Pseudo-terminals as the COM ports of a program run under wine, through
tools/wine-safe.sh: each pair's slave is what a COM name opens, its master
the far end of the line, read from the start as a line takes what is sent."""
import errno
import os
import select
import subprocess
import termios
import threading
import time


class FarEnd:
    """A pseudo-terminal pair whose master a thread reads until hang_up."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.slave_path = os.ttyname(slave)
        # The program must be the only one that holds the slave.
        os.close(slave)
        self._lock = threading.Condition()
        self._data = bytearray()
        self._open = True
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            with self._lock:
                if not self._open:
                    return
                master = self.master
            ready, _, _ = select.select([master], [], [], 0.01)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError as e:
                # No slave is open (yet, or any more): nothing to read until one is.
                if e.errno != errno.EIO:
                    return
                time.sleep(0.01)
                continue
            with self._lock:
                self._data += chunk
                self._lock.notify_all()

    def received(self):
        with self._lock:
            return bytes(self._data)

    def await_bytes(self, count, limit):
        """True once `count` bytes have come, False when `limit` seconds passed first."""
        deadline = time.monotonic() + limit
        with self._lock:
            while len(self._data) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._lock.wait(left)
            return True

    def line_speed(self):
        """The rate the slave is set to now, as termios has it (a B constant)."""
        fd = os.open(self.slave_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)[5]
        finally:
            os.close(fd)

    def hang_up(self):
        """Closes the master: the port's far end goes away. Once only, whoever
        asks: a thread of the test's may hang up while the test ends."""
        with self._lock:
            if not self._open:
                return
            self._open = False
        self._reader.join()
        os.close(self.master)
        self.master = -1

    def close(self):
        self.hang_up()


def coms(ends):
    """TALMIR_WINE_COMS for `ends` as COM1, COM2, ..."""
    return ";".join(f"com{n}={end.slave_path}" for n, end in enumerate(ends, start=1))


def start(wrapper, prefix, ends, argv, env=None, **popen):
    """Starts `argv` under wine with `ends` as COM1.. and no other port;
    `env` changes the environment, a variable set to None taken out."""
    # The port layer reads the system's ports (wine's) unless TALMIR_PORTS says otherwise.
    changed = {**os.environ, **(env or {}), "TALMIR_WINE_COMS": coms(ends), "TALMIR_PORTS": None}
    environment = {name: value for name, value in changed.items() if value is not None}
    return subprocess.Popen([wrapper, "--prefix", prefix, *argv], env=environment, **popen)

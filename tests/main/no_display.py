#!/usr/bin/env python3
"""The program with no display to open its window on, and with one.

With none it says so in the user's language, names the ways on and ends with
status 1, having opened no port and written no file; tools/run.sh's check
says the same. With a display, or with a platform named, the window opens as
before: it saves a picture of itself (TALMIR_SCREENSHOT) and ends with 0.

    no_display.py TALMIR DISPLAY_CHECK XVFB LSAN_SUPPRESSIONS
"""

import ctypes
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TALMIR, DISPLAY_CHECK, XVFB, LSAN_SUPPRESSIONS = map(os.path.abspath, sys.argv[1:5])
IN_OPEN = 0x20

# What each language's two lines must hold: there is no display, and both
# ways on.
ADVICE = {
    "ru": ["нет дисплея", "сеансе рабочего стола", "ssh -X", "talmir-cli"],
    "en": ["no display", "desktop session", "ssh -X", "talmir-cli"],
}


def free_display_number():
    """A display number that no X server answers on, locally or over TCP."""
    for number in range(1999, 1900, -1):
        path = f"/tmp/.X11-unix/X{number}"
        taken = os.path.exists(path)
        for address, family in (("\0" + path, socket.AF_UNIX), (("127.0.0.1", 6000 + number), socket.AF_INET)):
            with socket.socket(family, socket.SOCK_STREAM) as probe:
                taken = taken or probe.connect_ex(address) == 0
        if not taken:
            return number
    raise RuntimeError("no free display number")


class OpenWatch:
    """inotify's IN_OPEN on one path: whether anything opened it."""

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, path.encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + path)

    def opened(self):
        try:
            return len(os.read(self.fd, 4096)) > 0
        except BlockingIOError:
            return False

    def close(self):
        os.close(self.fd)


class Fixture(unittest.TestCase):
    def setUp(self):
        # The port the program would look at: a pseudo-terminal.
        self.master, self.slave = os.openpty()
        self.port = os.ttyname(self.slave)
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)

    def environment(self, **changes):
        """The user's environment with no display, the port mapped, and every
        place the program could write to inside a folder of the test's own."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
        env.update(TALMIR_PORTS="COM1=" + self.port, HOME=self.home.name, TMPDIR=self.home.name,
                   XDG_RUNTIME_DIR=self.home.name, XDG_CONFIG_HOME=self.home.name, XDG_CACHE_HOME=self.home.name,
                   LSAN_OPTIONS="suppressions=" + LSAN_SUPPRESSIONS)
        env.update(changes)
        return env

    def run_watched(self, program, env):
        """Runs `program`; returns it finished and whether it opened the port."""
        watch = OpenWatch(self.port)
        try:
            done = subprocess.run([program], env=env, cwd=self.home.name, capture_output=True, timeout=120)
            return done, watch.opened()
        finally:
            watch.close()


class WithoutDisplay(Fixture):
    def test_says_why_and_ends_with_1(self):
        number = free_display_number()
        cases = {
            "no display named": {},
            "a local display that does not exist": {"DISPLAY": f":{number}"},
            "a screen of it": {"DISPLAY": f"unix:{number}.0"},
            "a remote one that does not answer": {"DISPLAY": f"localhost:{number}"},
            "a socket's path that does not exist": {"DISPLAY": f"/tmp/.X11-unix/X{number}"},
            "a DISPLAY that means nothing": {"DISPLAY": "screen"},
            "a Wayland socket that is not there": {"WAYLAND_DISPLAY": "wayland-test"},
            "a Wayland session with no compositor": {"XDG_SESSION_TYPE": "wayland"},
        }
        for name, changes in cases.items():
            for language, words in ADVICE.items():
                outputs = []
                for program in (TALMIR, DISPLAY_CHECK):
                    with self.subTest(case=name, language=language, program=os.path.basename(program)):
                        done, opened = self.run_watched(program, self.environment(TALMIR_LANG=language, **changes))
                        stderr = done.stderr.decode()
                        outputs.append(stderr)
                        # 1, not a signal (a negative status here): no abort, no core.
                        self.assertEqual(done.returncode, 1, stderr)
                        self.assertEqual(done.stdout, b"")
                        lines = stderr.splitlines()
                        self.assertEqual(len(lines), 2, stderr)
                        for word in words:
                            self.assertIn(word, stderr)
                        self.assertFalse(opened, "the port was opened")
                        self.assertEqual(os.listdir(self.home.name), [])
                with self.subTest(case=name, language=language, same_advice="tools/run.sh's check"):
                    self.assertEqual(len(set(outputs)), 1, outputs)


class WithDisplay(Fixture):
    def start_and_picture(self, **changes):
        """The window opens, paints, saves its picture and ends with 0; it
        looks at its port as it always does."""
        picture = os.path.join(tempfile.mkdtemp(dir=self.home.name), "window.png")
        done, opened = self.run_watched(TALMIR, self.environment(TALMIR_SCREENSHOT=picture, **changes))
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertGreater(os.path.getsize(picture), 0)
        self.assertTrue(opened, "the port was not looked at")

    def test_a_named_platform_is_taken_as_it_is(self):
        self.start_and_picture(QT_QPA_PLATFORM="offscreen")

    def test_a_virtual_x_display_is_reached(self):
        # Its own server, on its file sockets alone (no abstract one) and TCP,
        # at a number far above those that other tests' servers take from 0
        # up (-displayfd): a program that asks for this display can reach
        # no server but this one.
        number = str(free_display_number())
        server = subprocess.Popen([XVFB, f":{number}", "-listen", "tcp", "-nolisten", "local",
                                   "-screen", "0", "640x480x24"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        socket_path = f"/tmp/.X11-unix/X{number}"
        for _ in range(3000):
            if os.path.exists(socket_path) or server.poll() is not None:
                break
            time.sleep(0.01)
        self.assertTrue(os.path.exists(socket_path), "the X server did not start")
        for display in (f":{number}", f"unix:{number}.0", f"localhost:{number}", f"/tmp/.X11-unix/X{number}"):
            with self.subTest(display=display):
                done = subprocess.run([DISPLAY_CHECK], env=self.environment(DISPLAY=display), capture_output=True,
                                      timeout=30)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.start_and_picture(DISPLAY=f":{number}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/env python3
"""talmir-cli.exe run under wine as a user runs it, on pseudo-terminals:
  cli_under_wine.py WRAPPER PREFIX TALMIR-CLI.EXE [unittest arguments]"""
import os
import signal
import subprocess
import sys
import termios
import time
import unittest
import unittest.mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_ptys  # noqa: E402

WRAPPER, PREFIX, CLI = sys.argv[1:4]
# A run's own limit: a wine start takes a second or two here, a fresh prefix half a minute.
RUN_LIMIT = 120


class CliUnderWine(unittest.TestCase):
    def setUp(self):
        self.far = wine_ptys.FarEnd()
        self.addCleanup(self.far.close)

    def start(self, *args):
        return wine_ptys.start(WRAPPER, PREFIX, [self.far], [CLI, *args],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def run_cli(self, *args):
        process = self.start(*args)
        out, err = process.communicate(timeout=RUN_LIMIT)
        return process.returncode, out, err

    def await_end(self, process, limit):
        """The exit status, or None when the run did not end within `limit` seconds."""
        try:
            process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return None
        process.communicate()
        return process.returncode

    def test_series_sends_exactly_its_frames(self):
        for frames, pattern in ((1, 0x55), (7, 0x0F), (300, 0xA3)):
            with self.subTest(frames=frames):
                before = len(self.far.received())
                status, _, err = self.run_cli("send", "--port", "COM1", "--series", str(frames),
                                              "--pattern", hex(pattern), "-q")
                self.assertEqual(status, 0, err)
                self.assertTrue(self.far.await_bytes(before + frames, 5))
                time.sleep(0.2)  # nothing more may follow
                self.assertEqual(self.far.received()[before:], bytes([pattern]) * frames)

    def test_standard_rates_are_set_on_the_line(self):
        for divisor, speed in ((1, termios.B115200), (3, termios.B38400), (12, termios.B9600),
                               (96, termios.B1200)):
            with self.subTest(divisor=divisor):
                before = len(self.far.received())
                process = self.start("send", "--port", "COM1", "--divisor", str(divisor),
                                     "--stream", "--seconds", "3", "-q")
                self.addCleanup(process.kill)
                self.assertTrue(self.far.await_bytes(before + 1, RUN_LIMIT), "the stream never came")
                self.assertEqual(self.far.line_speed(), speed)
                self.assertEqual(self.await_end(process, RUN_LIMIT), 0)

    def test_a_rate_wine_cannot_set_is_refused_and_nothing_is_sent(self):
        # 115200 / 7: wine takes it and reads 38400 back.
        status, _, err = self.run_cli("send", "--port", "COM1", "--divisor", "7", "--series", "5", "-q")
        self.assertEqual(status, 1)
        self.assertIn("Bad baud rate", err)
        time.sleep(0.3)
        self.assertEqual(self.far.received(), b"")

    def test_ctrl_c_stops_a_stream_within_a_second(self):
        process = self.start("send", "--port", "COM1", "--stream", "-q")
        self.addCleanup(process.kill)
        self.assertTrue(self.far.await_bytes(1, RUN_LIMIT), "the stream never came")
        # wine hands SIGINT to a console program as CTRL_C_EVENT.
        process.send_signal(signal.SIGINT)
        asked = time.monotonic()
        status = self.await_end(process, 5)
        self.assertEqual(status, 128 + signal.SIGINT)
        self.assertLess(time.monotonic() - asked, 1.0)

    def test_the_far_end_hanging_up_ends_the_run_with_3(self):
        process = self.start("send", "--port", "COM1", "--stream", "-q")
        self.addCleanup(process.kill)
        self.assertTrue(self.far.await_bytes(1, RUN_LIMIT), "the stream never came")
        self.far.hang_up()
        self.assertEqual(self.await_end(process, 10), 3)

    def test_readout_speaks_the_users_display_language(self):
        # Windows has no LANG of its own: the C locale, Russian on Linux, is a
        # user of wine's English display here; TALMIR_LANG decides first.
        for talmir_lang, units in (("", "3840.000 Hz / 1.042 ms"), ("ru", "3840.000 Гц / 1.042 мс")):
            with self.subTest(talmir_lang=talmir_lang), \
                    unittest.mock.patch.dict(os.environ, {"LC_ALL": "C", "TALMIR_LANG": talmir_lang}):
                status, out, err = self.run_cli("readout", "--c-locale", "-d", "12", "--pattern", "0xAA")
                self.assertEqual(status, 0, err)
                self.assertEqual(out.strip(), units)

    def test_bad_arguments_exit_2_and_touch_no_port(self):
        for args in (("--divisor", "0"), ("--series", "10000"), ("--pattern", "0x100")):
            with self.subTest(args=args):
                status, out, err = self.run_cli("send", "--port", "COM1", *args)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertNotEqual(err, "")
        time.sleep(0.2)
        self.assertEqual(self.far.received(), b"")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)

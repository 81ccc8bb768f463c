#!/usr/bin/env python3
"""talmir.exe as a Windows user gets it: the win64 zip, unpacked into an empty
folder and started from there under a fresh wine prefix, so that it finds no
DLL but the zip's; on a virtual X display of its own, COM1 a pseudo-terminal,
driven with xdotool as a user drives it.
  window_under_wine.py WRAPPER BUILD_DIR CPACK PROBE.exe FORM.ui [unittest arguments]
Pictures of the window in both languages are left in BUILD_DIR."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import termios
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_ptys  # noqa: E402

WRAPPER, BUILD, CPACK, PROBE, FORM_UI = (os.path.abspath(a) for a in sys.argv[1:6])
TITLE = "Talmir V1.0"
# A start on a prefix with its server running takes a second or two; the
# first one on a fresh prefix makes the prefix (about half a minute).
START_LIMIT = 120
# The window's controls, in window coordinates, as the form lays them out.
PANEL = (0, 8)


def form_places():
    """Every named control of the form, with its place in the window."""
    places = {}

    def walk(widget, dx, dy):
        for child in widget.findall("widget"):
            rect = child.find("property[@name='geometry']/rect")
            x, y, w, h = (int(rect.find(k).text) for k in ("x", "y", "width", "height"))
            places[child.get("name")] = (x + dx, y + dy, w, h)
            walk(child, x + dx, y + dy)

    walk(ElementTree.parse(FORM_UI).getroot().find("widget"), 0, 0)
    return places


PLACES = form_places()


def centre(name, dy=0):
    x, y, w, h = PLACES[name]
    return x + w // 2, y + h // 2 + dy


def xdotool(*args, timeout=10):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout,
                          check=True).stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Display:
    """An Xvfb server of its own, on the first free display number, with a
    window manager as a desktop has one: wine holds a closing window until a
    manager has withdrawn it, and gives up waiting only after 2 s."""

    def __init__(self, work):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()
        # Its built-in settings, whatever the machine's are; it says when it
        # manages the display.
        settings = os.path.join(work, "openbox.xml")
        with open(settings, "w") as f:
            f.write('<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n')
        self.manager = subprocess.Popen(
            ["openbox", "--config-file", settings, "--sm-disable", "--startup", "echo managing"],
            env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        said = self.manager.stdout.readline()
        if said != "managing\n":
            self.close()
            raise RuntimeError(f"openbox did not start: {said!r}")

    def close(self):
        for process in (self.manager, self.server):
            process.terminate()
            process.wait(10)
        self.manager.stdout.close()


class WindowUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(BUILD, "window-under-wine")
        cls.prefix = os.path.join(cls.work, "prefix")
        # A server of a prefix that has gone can no longer be reached.
        subprocess.run([WRAPPER, "--end", "--prefix", cls.prefix], check=True)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        # A Windows machine keeps its own faces, its dialog faces among them,
        # in its Fonts folder. wine's (fonts-wine) stay in wine's data folder,
        # which this wine names with "..", a name its own file system
        # refuses: a fresh prefix would have only the host's faces. So they
        # go where Windows has them, before the prefix is made.
        wine_fonts = sorted(glob.glob("/usr/share/wine/fonts/*"))
        assert "/usr/share/wine/fonts/tahoma.ttf" in wine_fonts, "no wine fonts (tools/install-deps.sh)"
        fonts = os.path.join(cls.prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts)
        for font in wine_fonts:
            shutil.copy(font, fonts)
        package = os.path.join(cls.work, "package")
        subprocess.run([CPACK, "-G", "ZIP", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", package], check=True, stdout=subprocess.DEVNULL)
        (cls.zip_path,) = glob.glob(os.path.join(package, "*-win64.zip"))
        run = os.path.join(cls.work, "run")
        os.makedirs(run)
        with zipfile.ZipFile(cls.zip_path) as archive:
            archive.extractall(run)
        (cls.bin,) = glob.glob(os.path.join(run, "*", "bin"))
        cls.program = os.path.join(cls.bin, "talmir.exe")
        # The probe runs on the zip's DLLs as well.
        shutil.copy(PROBE, cls.bin)
        # wine takes the user's locale, and with it the decimal separator,
        # from the host's locale; the ones the tests use are made for them.
        locales = os.path.join(cls.work, "locales")
        os.makedirs(locales)
        for name in ("ru_RU", "en_US", "en_GB"):
            subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(locales, name + ".UTF-8")],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            assert os.path.isdir(os.path.join(locales, name + ".UTF-8")), f"localedef made no {name}"
        os.environ["LOCPATH"] = locales
        cls.display = Display(cls.work)
        os.environ["DISPLAY"] = cls.display.name
        # The preset's platform is for the Linux tests: talmir.exe takes Windows'.
        os.environ.pop("QT_QPA_PLATFORM", None)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WRAPPER, "--end", "--prefix", cls.prefix], check=False)
        cls.display.close()

    def setUp(self):
        self.far = wine_ptys.FarEnd()
        self.addCleanup(self.far.close)

    def start(self, program, *args, lang="ru_RU.UTF-8", **env):
        return wine_ptys.start(WRAPPER, self.prefix, [self.far], [program, *args],
                               env={"LANG": lang, "LC_ALL": None, **env},
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=self.bin)

    def open_window(self, **env):
        """Starts talmir.exe and waits for its window: (process, window id)."""
        process = self.start(self.program, **env)
        self.addCleanup(self.end, process)
        window = self.await_window(f"^{TITLE}$", process)
        return process, window

    def await_window(self, name, process, limit=START_LIMIT):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if process.poll() is not None:
                self.fail(f"the program ended: {process.communicate()}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   capture_output=True, text=True).stdout.split()
            if found:
                # The window takes a moment more to draw its controls.
                time.sleep(0.5)
                return found[-1]
            time.sleep(0.2)
        self.fail(f"no window {name} within {limit} s")

    def end(self, process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    def click(self, window, place, repeat=1):
        x, y = place
        xdotool("mousemove", "--window", window, str(x), str(y))
        for _ in range(repeat):
            xdotool("click", "1")
            time.sleep(0.15)

    def received_after(self, settle=0.5):
        """What the line took, once nothing more came for `settle` seconds."""
        seen = -1
        while len(self.far.received()) != seen:
            seen = len(self.far.received())
            time.sleep(settle)
        return self.far.received()

    def probe(self, **env):
        """The window's description from the probe, as {kind: [values]}."""
        process = self.start(os.path.join(self.bin, os.path.basename(PROBE)), **env)
        out, err = process.communicate(timeout=START_LIMIT)
        self.assertEqual(process.returncode, 0, err)
        lines = {}
        for line in out.splitlines():
            kind, _, rest = line.partition(" ")
            lines.setdefault(kind, []).append(rest)
        return lines

    # Opening.

    def test_zip_holds_the_programs_and_exactly_what_they_load(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            names = sorted(name.split("/", 1)[1] for name in archive.namelist() if not name.endswith("/"))
        self.assertEqual(names, [
            "LICENSE", "README.md",
            "bin/Qt6Core.dll", "bin/Qt6Gui.dll", "bin/Qt6Widgets.dll",
            "bin/libgcc_s_seh-1.dll", "bin/libstdc++-6.dll", "bin/libwinpthread-1.dll",
            "bin/platforms/qwindows.dll", "bin/styles/qwindowsvistastyle.dll",
            "bin/talmir-cli.exe", "bin/talmir.exe"])

    def test_window_opens_with_its_client_area(self):
        _, window = self.open_window()
        geometry = xdotool("getwindowgeometry", window)
        self.assertIn("Geometry: 361x187", geometry)

    def test_texts_follow_the_windows_language_and_the_readout_its_locale(self):
        for lang, chosen, stop, separator in (
                ("ru_RU.UTF-8", None, "Стоп", ","),
                ("en_US.UTF-8", None, "Stop", "."),
                ("ru_RU.UTF-8", "en", "Stop", ","),
                ("en_GB.UTF-8", "ru", "Стоп", ".")):
            with self.subTest(lang=lang, talmir_lang=chosen):
                env = {"TALMIR_LANG": chosen} if chosen else {}
                described = self.probe(lang=lang, **env)
                self.assertEqual(described["stop"], [stop])
                (readout,) = described["readout"]
                # Divisor 1: two low pulses a frame.
                self.assertTrue(readout.startswith(f"57600{separator}000 "), readout)

    def test_face_is_the_windows_dialog_face(self):
        for language in ("ru", "en"):
            with self.subTest(language=language):
                (face,) = self.probe(TALMIR_LANG=language)["face"]
                asked, size, given, given_size = face.split("|")
                # The classic face where it comes at its size; where it comes
                # as Windows has it, a bitmap face the toolkit takes a size up,
                # the name Windows keeps for its dialog face, which its font
                # substitutes resolve to Tahoma.
                self.assertIn((asked, given), (("MS Sans Serif", "MS Sans Serif"), ("MS Shell Dlg 2", "Tahoma")))
                self.assertEqual((size, given_size), ("11", "11"))

    def test_divisor_and_readout_show_their_whole_texts(self):
        for language in ("ru", "en"):
            with self.subTest(language=language):
                described = self.probe(TALMIR_LANG=language)
                fits = {}
                for line in described["fit"]:
                    name, rest = line.split(" ", 1)
                    text, *numbers = rest.split("|")
                    fits[name] = (text, *(int(n) for n in numbers))
                divisor, width, height, room_width, room_height = fits["BaudEdit"]
                self.assertEqual(divisor.split(), list("00001"))
                self.assertLessEqual(width, room_width, divisor)
                self.assertLessEqual(height, room_height, divisor)
                # Each of the five digits leaves its own mark.
                self.assertEqual(described["ink"], ["BaudEdit 5"])
                readout, width, _, room_width, _ = fits["BaudLabel"]
                self.assertEqual(readout, described["readout"][0])
                self.assertLessEqual(width, room_width, readout)

    def test_controls_stand_where_the_form_puts_them(self):
        described = self.probe()
        self.assertEqual(described["client"], ["0 0 361 187"])
        seen = {}
        for line in described["control"]:
            name, *numbers = line.split()
            seen[name] = tuple(int(n) for n in numbers)
        # The captions that take their text's width, on Linux too.
        own_width = {"Label2", "Label3", "Label12", "Label4"}
        for name, (x, y, w, h) in PLACES.items():
            with self.subTest(control=name):
                self.assertIn(name, seen)
                sx, sy, sw, sh, hint = seen[name]
                self.assertLessEqual(abs(sx - x), 2)
                self.assertLessEqual(abs(sy - y), 2)
                self.assertLessEqual(abs(sh - h), 2)
                if name in own_width:
                    self.assertEqual(sw, hint)
                else:
                    self.assertLessEqual(abs(sw - w), 2)

    def test_pictures_of_both_languages(self):
        pictures = {}
        for language in ("ru", "en"):
            path = os.path.join(BUILD, f"talmir-window-{language}.png")
            if os.path.exists(path):
                os.remove(path)
            process = self.start(self.program, TALMIR_LANG=language, TALMIR_SCREENSHOT="Z:" + path)
            _, err = process.communicate(timeout=START_LIMIT)
            self.assertEqual(process.returncode, 0, err)
            self.assertEqual(png_size(path), (361, 187))
            with open(path, "rb") as f:
                pictures[language] = f.read()
        self.assertNotEqual(pictures["ru"], pictures["en"])

    # The modes.

    def test_series_of_20_puts_exactly_20_frames_on_the_line(self):
        _, window = self.open_window()
        self.click(window, centre("SeriesEdit"))
        xdotool("key", "ctrl+a")
        xdotool("type", "20")
        self.click(window, centre("SeriesGenBtn"))
        self.assertTrue(self.far.await_bytes(20, 10), self.far.received())
        self.assertEqual(self.received_after(), b"\x55" * 20)

    def test_a_cell_click_changes_the_stream_and_stop_ends_it(self):
        _, window = self.open_window()
        self.click(window, centre("ContGenBtn"))
        self.assertTrue(self.far.await_bytes(64, 10), "the stream never came")
        self.assertEqual(set(self.far.received()), {0x55})
        self.click(window, centre("Bit0"))
        deadline = time.monotonic() + 5
        while set(self.far.received()) == {0x55} and time.monotonic() < deadline:
            time.sleep(0.05)
        changed = set(self.far.received()) - {0x55}
        self.assertEqual(len(changed), 1, "the pattern on the line did not change")
        self.click(window, centre("StopGenBtn"))
        stopped = len(self.received_after())
        time.sleep(1)
        self.assertEqual(len(self.far.received()), stopped)

    def test_divisor_spinner_changes_the_rate_on_the_line(self):
        _, window = self.open_window()
        self.click(window, centre("ContGenBtn"))
        self.assertTrue(self.far.await_bytes(1, 10), "the stream never came")
        self.assertEqual(self.far.line_speed(), termios.B115200)
        up = centre("UpDown1", dy=-5)
        for clicks, speed in ((1, termios.B57600), (1, termios.B38400)):
            self.click(window, up, clicks)
            deadline = time.monotonic() + 5
            while self.far.line_speed() != speed and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.far.line_speed(), speed)
        self.click(window, centre("StopGenBtn"))

    def test_a_rate_wine_cannot_set_gives_bad_baud_rate(self):
        process, window = self.open_window()
        # Divisor 7: 16457 baud, which wine sets on the line as 38400.
        self.click(window, centre("UpDown1", dy=-5), 6)
        self.click(window, centre("ContGenBtn"))
        box = self.await_window("^Ошибка$", process, 10)
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"", check=True)
        xdotool("mousemove", "--window", box, "20", "20")
        xdotool("key", "ctrl+c")
        time.sleep(0.5)
        copied = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                                text=True).stdout
        self.assertIn("Bad baud rate", copied)
        xdotool("key", "Return")
        time.sleep(0.5)
        self.assertEqual(self.far.received(), b"")

    # Closing.

    def close_time(self, process, close):
        """Seconds from `close` to the end of `process`."""
        asked = time.monotonic()
        close()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")
        return time.monotonic() - asked

    def test_closing_while_streaming_ends_the_program_within_a_second(self):
        process, window = self.open_window()
        self.click(window, centre("ContGenBtn"))
        self.assertTrue(self.far.await_bytes(64, 10), "the stream never came")
        xdotool("mousemove", "--window", window, "180", "30")
        taken = self.close_time(process, lambda: xdotool("key", "alt+F4"))
        self.assertEqual(process.returncode, 0)
        self.assertLess(taken, 1.0)

    def test_the_end_of_the_session_ends_a_stream_and_the_program(self):
        process, window = self.open_window()
        self.click(window, centre("ContGenBtn"))
        self.assertTrue(self.far.await_bytes(64, 10), "the stream never came")
        ending = self.start("wineboot", "--end-session")
        # wineboot asks every window, then tells it the session ends; the
        # program is gone a second after at the latest.
        ending.communicate(timeout=60)
        self.assertLess(self.close_time(process, lambda: None), 1.0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[6:]], verbosity=2)

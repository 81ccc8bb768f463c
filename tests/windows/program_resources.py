#!/usr/bin/env python3
"""What Windows reads from talmir.exe's file, read back with wrestool:
  program_resources.py WRESTOOL TALMIR.EXE TALMIR.ICO VERSION [unittest arguments]
the icon (the one drawn from the SVG), the name and version shown in the
file's properties, and a manifest that declares the program DPI-aware."""
import hashlib
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

WRESTOOL, PROGRAM, ICO, VERSION = sys.argv[1:5]


def resource(kind, name=None):
    args = [WRESTOOL, "--extract", "--raw", f"--type={kind}", PROGRAM]
    if name is not None:
        args.insert(-1, f"--name={name}")
    return subprocess.run(args, capture_output=True, check=True).stdout


def icon_pictures(data):
    """The pictures of an .ico, as (width, height, digest), in the file's order."""
    _, kind, count = struct.unpack_from("<HHH", data)
    assert kind == 1, "not an icon"
    pictures = []
    for i in range(count):
        width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        picture = data[offset:offset + size]
        assert len(picture) == size, "a picture runs past the end"
        pictures.append((width or 256, height or 256, hashlib.sha256(picture).hexdigest()))
    return pictures


def version_strings(data):
    """The StringFileInfo values of a version resource, as {name: value}."""
    text = data.decode("utf-16-le", errors="replace")
    values = {}
    for name in ("ProductName", "ProductVersion", "FileVersion", "OriginalFilename"):
        at = text.find(name + "\0")
        if at >= 0:
            rest = text[at + len(name) + 1:].lstrip("\0")
            values[name] = rest.split("\0", 1)[0]
    return values


class ProgramResources(unittest.TestCase):
    def test_icon_is_the_drawn_one_in_every_size(self):
        listing = subprocess.run([WRESTOOL, "--list", "--type=14", PROGRAM], capture_output=True,
                                 text=True, check=True).stdout
        self.assertEqual(len(listing.splitlines()), 1, listing)
        # wrestool puts the group and its pictures back together as an .ico.
        shown = subprocess.run([WRESTOOL, "--extract", "--type=14", PROGRAM], capture_output=True,
                               check=True).stdout
        with open(ICO, "rb") as f:
            drawn = icon_pictures(f.read())
        self.assertEqual([(w, h) for w, h, _ in drawn], [(16, 16), (32, 32), (48, 48), (256, 256)])
        self.assertEqual(icon_pictures(shown), drawn)

    def test_version_names_the_program_and_its_version(self):
        data = resource(16)
        values = version_strings(data)
        self.assertEqual(values.get("ProductName"), "Talmir")
        self.assertEqual(values.get("ProductVersion"), VERSION)
        self.assertEqual(values.get("FileVersion"), VERSION)
        self.assertEqual(values.get("OriginalFilename"), "talmir.exe")
        # The numbers Explorer shows: VS_FIXEDFILEINFO's file version.
        at = data.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreaterEqual(at, 0)
        major, minor = (int(n) for n in VERSION.split(".")[:2])
        file_ms, file_ls = struct.unpack_from("<II", data, at + 8)
        self.assertEqual((file_ms >> 16, file_ms & 0xFFFF, file_ls), (major, minor, 0))

    def test_manifest_declares_per_monitor_dpi_awareness(self):
        manifest = ElementTree.fromstring(resource(24, 1))
        settings = {element.tag.split("}")[1]: element.text for element in manifest.iter()
                    if element.tag.endswith(("}dpiAware", "}dpiAwareness"))}
        self.assertEqual(settings, {"dpiAware": "true/pm", "dpiAwareness": "PerMonitorV2"})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[5:]], verbosity=2)

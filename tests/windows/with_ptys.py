#!/usr/bin/env python3
"""Runs a Windows test program under wine with N pseudo-terminals as COM1..COMN:
  with_ptys.py WRAPPER PREFIX N PROGRAM [ARGS...]
Their masters are read all along; the program's exit status is this one's."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_ptys  # noqa: E402


def main():
    wrapper, prefix, count, *argv = sys.argv[1:]
    ends = [wine_ptys.FarEnd() for _ in range(int(count))]
    try:
        process = wine_ptys.start(wrapper, prefix, ends, argv)
        try:
            return process.wait(timeout=240)
        except BaseException:
            process.kill()
            process.wait()
            raise
    finally:
        for end in ends:
            end.close()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs a Windows test program under wine with two pseudo-terminals as its
ports, and exits with its status:
  with_wine_ptys.py WRAPPER PREFIX PROGRAM.exe [ARGS...]
COM1 is a line that takes what is sent (its far end is read all the time);
COM2 is one that takes nothing (its far end is held open and never read), so
that a long write to it stays pending; COM4 is one whose far end goes away
once the first bytes reach it, as a pulled adapter does."""
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_ptys  # noqa: E402

WRAPPER, PREFIX, *ARGV = sys.argv[1:]
taking = wine_ptys.FarEnd()
held, held_slave = os.openpty()
held_path = os.ttyname(held_slave)
os.close(held_slave)
pulled = wine_ptys.FarEnd()
threading.Thread(target=lambda: pulled.await_bytes(1, 600) and pulled.hang_up(), daemon=True).start()
try:
    env = dict(os.environ, TALMIR_WINE_COMS=f"com1={taking.slave_path};com2={held_path};com4={pulled.slave_path}")
    sys.exit(subprocess.run([WRAPPER, "--prefix", PREFIX, *ARGV], env=env).returncode)
finally:
    taking.close()
    os.close(held)
    pulled.close()

#!/usr/bin/env python3
"""Opens a pseudo-terminal pair, prints the slave's path and keeps the pair
open until its standard input closes. The scripts map a port name to that
path with TALMIR_PORTS, so no real serial device is ever touched."""
import os
import pty
import sys

master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
sys.stdin.read()

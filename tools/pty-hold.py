#!/usr/bin/env python3
"""Opens a pseudo-terminal pair, prints the slave's path and keeps the master
open until its standard input closes. The scripts map a port name to that
path with TALMIR_PORTS, so no real serial device is ever touched. The slave
is closed at once: a process that holds it is another program with the port
open, and Talmir would leave the port alone."""
import os
import pty
import sys

master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
os.close(slave)
sys.stdin.read()

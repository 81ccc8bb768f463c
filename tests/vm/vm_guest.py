"""The guest of the virtual-machine tier and what its emulated hardware saw.

One QEMU (TCG, no KVM) per test program: the console on ttyS0 goes to a
file, a second 16550A (ttyS1) and QEMU's FTDI adapter behind qemu-xhci
(ttyUSB0) each to a unix socket whose bytes are collected here, commands
for the guest over a virtio console, QMP for plugging the adapter, and the
models' trace events (what the drivers told the hardware) to a file.
"""

import base64
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time

TRACE_EVENTS = [
    "serial_write",
    "serial_update_parameters",
    "usb_serial_*",
    # Endpoint kicks tell the adapter's data transfers from its control requests.
    "usb_xhci_ep_kick",
]

BOOT_LIMIT = 180  # seconds; a boot to the agent takes 8-12 s here


class GuestError(Exception):
    pass


def _connect(path, deadline):
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise GuestError("no socket " + path)
            time.sleep(0.05)


class _Collector:
    """Collects what a socket brings, on a thread of its own."""

    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()
        self.data = bytearray()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def mark(self):
        with self.lock:
            return len(self.data)

    def since(self, mark):
        with self.lock:
            return bytes(self.data[mark:])


class Guest:
    def __init__(self, build_dir, qemu):
        self.dir = os.path.join(build_dir, "run")
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        events = self._path("events")
        with open(events, "w") as f:
            f.write("\n".join(TRACE_EVENTS) + "\n")
        self.trace_path = self._path("trace.log")
        self.uart = Uart()
        self.console_path = self._path("console.log")
        command = [
            qemu, "-machine", "pc,accel=tcg", "-m", "256", "-display", "none", "-no-reboot",
            "-monitor", "none",
            "-kernel", os.path.join(build_dir, "kernel", "vmlinuz"),
            "-initrd", os.path.join(build_dir, "initramfs.cpio.gz"),
            # Only emergencies reach the console: ttyS0's writes must not mix
            # with ttyS1's in the trace.
            "-append", "console=ttyS0 quiet loglevel=1 panic=-1",
            "-serial", "file:" + self.console_path,
            "-serial", "unix:%s,server=on,wait=off" % self._path("ttyS1.sock"),
            "-device", "qemu-xhci,id=xhci",
            "-chardev", "socket,id=usb0,path=%s,server=on,wait=off" % self._path("ttyUSB0.sock"),
            "-device", "usb-serial,bus=xhci.0,chardev=usb0,id=ftdi",
            "-device", "virtio-serial-pci",
            "-chardev", "socket,id=ctl,path=%s,server=on,wait=off" % self._path("ctl.sock"),
            "-device", "virtconsole,chardev=ctl",
            "-qmp", "unix:%s,server=on,wait=off" % self._path("qmp.sock"),
            "-trace", "events=" + events, "-D", self.trace_path,
        ]
        self.started = time.monotonic()
        self.qemu_out = open(self._path("qemu.out"), "w")
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.qemu_out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        self.ctl = _connect(self._path("ctl.sock"), deadline)
        self.ctl_file = self.ctl.makefile("rwb", buffering=0)
        self.ttyS1 = _Collector(_connect(self._path("ttyS1.sock"), deadline))
        self.ttyUSB0 = _Collector(_connect(self._path("ttyUSB0.sock"), deadline))
        self.qmp_sock = _connect(self._path("qmp.sock"), deadline)
        self.qmp_file = self.qmp_sock.makefile("rwb", buffering=0)
        self._qmp_read()  # the greeting
        self.qmp("qmp_capabilities")
        self._expect_ready()
        self.boot_seconds = time.monotonic() - self.started

    def _path(self, name):
        return os.path.join(self.dir, name)

    def _readline(self, deadline):
        self.ctl.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            line = self.ctl_file.readline()
        except (socket.timeout, TimeoutError):
            raise GuestError("the guest did not answer in time; console:\n" + self.console())
        if not line:
            raise GuestError("the guest's channel closed; console:\n" + self.console())
        return line.decode(errors="replace").rstrip("\r\n")

    def _expect_ready(self):
        deadline = time.monotonic() + BOOT_LIMIT
        while self._readline(deadline) != "@@ready":
            pass

    def console(self):
        try:
            with open(self.console_path, errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # ---- commands --------------------------------------------------------

    def start(self, script):
        """Sends a shell script to the guest; result() collects its answer."""
        self.ctl_file.write(base64.b64encode(script.encode()) + b"\n")

    def result(self, timeout=60):
        deadline = time.monotonic() + timeout
        while self._readline(deadline) != "@@begin":
            pass
        out = []
        while True:
            line = self._readline(deadline)
            m = re.fullmatch(r"@@status (\d+)", line)
            if m:
                return int(m.group(1)), "\n".join(out)
            out.append(line)

    def run(self, script, timeout=60):
        """Runs a shell script in the guest: (exit status, output)."""
        self.start(script)
        return self.result(timeout)

    # ---- QMP -------------------------------------------------------------

    def _qmp_read(self):
        line = self.qmp_file.readline()
        if not line:
            raise GuestError("QMP closed")
        return json.loads(line)

    def qmp(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.qmp_file.write(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._qmp_read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise GuestError("%s: %s" % (command, reply["error"]))
            self._events.append(reply)

    _events = []

    def wait_event(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self._events):
                if event.get("event") == name:
                    del self._events[i]
                    return event
            self.qmp_sock.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                self._events.append(self._qmp_read())
            except (socket.timeout, TimeoutError):
                raise GuestError("no QMP event " + name)
            finally:
                self.qmp_sock.settimeout(None)

    # ---- the trace -------------------------------------------------------

    _trace_pos = 0

    def take(self):
        """The trace lines written since the last take, with what the 16550
        was sent meanwhile (Uart.feed): every line passes through the
        register model, so it knows the registers at any point."""
        with open(self.trace_path, "rb") as f:
            f.seek(self._trace_pos)
            data = f.read()
        # A guest's answer comes after every trace line of its command; what
        # follows the last newline is kept for the next take.
        end = data.rfind(b"\n") + 1
        self._trace_pos += end
        lines = [line for line in data[:end].decode(errors="replace").splitlines() if line]
        sent, mcrs = self.uart.feed(lines)
        return lines, sent, mcrs

    def close(self):
        try:
            self.run("poweroff -f", timeout=5)
        except Exception:
            pass
        try:
            self.qemu.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()
        for s in (self.ctl, self.qmp_sock, self.ttyS1.sock, self.ttyUSB0.sock):
            s.close()
        self.qemu_out.close()


_EVENT = re.compile(r"(?:\d+@[\d.]+:)?(\w+) (.*)")


def events(lines, *names):
    """(event name, its text) for each trace line of one of `names`."""
    out = []
    for line in lines:
        m = _EVENT.match(line)
        if m and (not names or m.group(1) in names):
            out.append((m.group(1), m.group(2)))
    return out


class Uart:
    """The 16550's registers as the trace's writes leave them."""

    LCR, MCR = 3, 4

    def __init__(self):
        self.lcr = 0
        self.dll = 0
        self.dlm = 0
        self.mcr = 0
        self.loads_after_sending = []

    @property
    def latch(self):
        return self.dlm << 8 | self.dll

    def feed(self, lines):
        """What the driver sent while the registers were so: a list of
        (byte, latch, LCR, MCR), and every MCR value written, in order."""
        sent = []
        mcrs = []
        # The latches loaded after the last byte: what a close did to the rate.
        self.loads_after_sending = []
        for _, text in events(lines, "serial_write"):
            m = re.search(r"addr 0x([0-9a-f]+) val 0x([0-9a-f]+)", text)
            if not m:
                continue
            addr, value = int(m.group(1), 16), int(m.group(2), 16)
            dlab = self.lcr & 0x80
            if addr == self.LCR:
                self.lcr = value
            elif addr == 0 and dlab:
                self.dll = value
            elif addr == 1 and dlab:
                # The driver writes the low byte, then the high one.
                self.dlm = value
                self.loads_after_sending.append(self.latch)
            elif addr == 0:
                sent.append((value, self.latch, self.lcr, self.mcr))
                self.loads_after_sending = []
            elif addr == self.MCR:
                self.mcr = value
                mcrs.append(value)
        return sent, mcrs

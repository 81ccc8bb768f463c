#!/usr/bin/env python3
"""talmir-cli on the real Linux serial drivers, in one QEMU guest.

    vm_tier.py GUEST_DIR QEMU

GUEST_DIR holds the kernel and the initramfs make_guest.sh made; the run's
files (console, trace, observations) go to GUEST_DIR/run. Each check runs
programs in the guest and compares what they did with what QEMU's 16550A
(ttyS1) and FTDI adapter (ttyUSB0) were told, from the trace events.
"""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vm_guest import Guest, events  # noqa: E402

GUEST_DIR = sys.argv[1] if len(sys.argv) > 1 else ""
QEMU = sys.argv[2] if len(sys.argv) > 2 else "qemu-system-x86_64"

PORTS = "export TALMIR_PORTS='COM2=/dev/ttyS1;COM5=/dev/ttyUSB0'\n"
SEND_8250 = "talmir-cli send --port COM2 --quiet "
SEND_FTDI = "talmir-cli send --port COM5 --quiet "
LOCK = "/run/lock/LCK..ttyS1"

# The FTDI model's vendor requests as its trace gives them (0x40 << 8 | bRequest).
FTDI_RESET, FTDI_MODEM_CONTROL, FTDI_SET_BAUD = 0x4000, 0x4001, 0x4003
FTDI_GET_MODEM_STATUS = 0xc005
FTDI_SET_DATA = 0x4004
FTDI_BREAK = 1 << 14  # in SET_DATA's value
UART_LCR_BREAK = 1 << 6

guest = None


def setUpModule():
    global guest
    guest = Guest(GUEST_DIR, QEMU)
    print("boot to the agent: %.1f s" % guest.boot_seconds, file=sys.stderr)


def tearDownModule():
    if guest is not None:
        guest.close()


def integer_rate_loads(divisor):
    """Whether the 8250 driver's rounding of the integer rate 115200 // d
    loads the latch d itself (then no custom divisor is needed)."""
    rate = 115200 // divisor
    return rate > 0 and ((1843200 + 8 * rate) // (16 * rate)) & 0xFFFF == divisor


def observe(title, lines):
    """Keeps what the tier shows for later work in run/observations.txt."""
    with open(os.path.join(guest.dir, "observations.txt"), "a") as f:
        f.write("== %s\n" % title)
        for line in lines:
            f.write(line + "\n")


def ftdi_requests(lines):
    """(request, value) of every control request the FTDI model traced."""
    out = []
    for _, text in events(lines, "usb_serial_handle_control"):
        m = re.search(r"got control 0x([0-9a-f]+), value 0x([0-9a-f]+)", text)
        if m:
            out.append((int(m.group(1), 16), int(m.group(2), 16)))
    return out


def break_edges(states):
    """A sequence of break states with its repeats dropped: its changes."""
    edges = []
    for on in states:
        if not edges or edges[-1] != on:
            edges.append(on)
    return edges


def lcr_breaks(lines):
    """The 16550's break bit at each write of its LCR."""
    writes = (re.search(r"addr 0x([0-9a-f]+) val 0x([0-9a-f]+)", t) for _, t in events(lines, "serial_write"))
    return [bool(int(m.group(2), 16) & UART_LCR_BREAK) for m in writes if m and int(m.group(1), 16) == 3]


def set_data_breaks(requests):
    """The FTDI break bit of each SET_DATA request."""
    return [bool(value & FTDI_BREAK) for request, value in requests if request == FTDI_SET_DATA]


# The FT232B/FT232R's divisor (FTDI's application note AN232B-05): 3 MHz
# over an integer part, bits 0-13 of SET_BAUD's value, and a sub-integer
# part coded in value bits 14-15 and index bit 0, as eighths by this table;
# the divisors 0 and 1 stand for 3 and 2 Mbaud.
FTDI_EIGHTHS = {0: 0, 1: 4, 2: 2, 3: 1, 4: 3, 5: 5, 6: 6, 7: 7}


def ftdi_baud(value, index):
    """The rate an FT232B/R makes of a SET_BAUD request's value and index."""
    eighths = 8 * (value & 0x3FFF) + FTDI_EIGHTHS[(value >> 14) | (index & 1) << 2]
    if eighths == 0:
        return 3000000.0
    if eighths == 8:
        return 2000000.0
    return 3000000.0 * 8 / eighths


def ftdi_set_baud_setups(lines):
    """(value, index) of each SET_BAUD request, from the setup stages the
    xHCI controller fetched (the packet's eight bytes, little-endian)."""
    out = []
    for _, text in events(lines, "usb_xhci_fetch_trb"):
        m = re.search(r"SETUP, p 0x([0-9a-f]+)", text)
        if not m:
            continue
        packet = int(m.group(1), 16)
        if packet & 0xFFFF == FTDI_SET_BAUD >> 8 | (FTDI_SET_BAUD & 0xFF) << 8:
            out.append(((packet >> 16) & 0xFFFF, (packet >> 32) & 0xFFFF))
    return out


def lines_after(requests, dtr=0, rts=0):
    """DTR and RTS after each modem-control request (FTDI: bit 0 DTR and bit 1
    RTS, each changed only where its mask bit, 8 above it, is set)."""
    states = []
    for request, value in requests:
        if request != FTDI_MODEM_CONTROL:
            continue
        if value & 0x100:
            dtr = value & 1
        if value & 0x200:
            rts = (value >> 1) & 1
        states.append((dtr, rts))
    return states


class Tier(unittest.TestCase):
    def run_guest(self, script, timeout=60):
        guest.take()  # what came before belongs to no check
        status, out = guest.run(PORTS + script, timeout)
        lines, sent, mcrs = guest.take()
        return status, out, lines, sent, mcrs

    def wait_bytes(self, collector, mark, count, limit=5.0):
        deadline = time.monotonic() + limit
        while len(collector.since(mark)) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return collector.since(mark)

    # ---- the list ------------------------------------------------------

    def test_1_list_offers_the_uart_and_the_adapter_not_the_console(self):
        status, out = guest.run("unset TALMIR_PORTS; talmir-cli list")
        self.assertEqual(status, 0, out)
        offered = out.split("Not available:")[0]
        self.assertEqual(re.findall(r"^COM\d+\t(/dev/\S+)", offered, re.M), ["/dev/ttyS1", "/dev/ttyUSB0"], out)
        for absent in ("/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS3"):
            self.assertNotIn(absent, out)

    # ---- the 8250 ------------------------------------------------------

    def test_2_the_exact_divisor_reaches_the_latch(self):
        # Divisors from 384 up take seconds a frame: one frame each.
        for divisor in (1, 3, 7, 12, 250, 251, 384, 38401, 57601, 65535):
            frames = 32 if divisor < 384 else 1
            mode = "--series %d" % frames if frames > 1 else "--single"
            with self.subTest(divisor=divisor):
                guest.run("dmesg -c >/dev/null")
                mark = guest.ttyS1.mark()
                status, out, _, sent, _ = self.run_guest(
                    SEND_8250 + "--divisor %d --pattern 0xA5 %s; echo status $?; dmesg" % (divisor, mode))
                self.assertIn("status 0", out)
                self.assertEqual([b for b, *_ in sent], [0xA5] * frames)
                self.assertEqual({latch for _, latch, _, _ in sent}, {divisor})
                # 8 data bits, no parity, one stop bit, no break, latch closed.
                self.assertEqual({lcr & 0xCF for _, _, lcr, _ in sent}, {0x03})
                self.assertEqual(self.wait_bytes(guest.ttyS1, mark, frames), bytes([0xA5] * frames))
                # The close goes from the divisor straight back to 9600's latch,
                # never through 38400's (3) while the FIFO may still send.
                # (At 12 itself there is nothing to change.)
                self.assertEqual(set(guest.uart.loads_after_sending), set() if divisor == 12 else {12})
                # The custom divisor, which the driver logs as deprecated, only
                # where the integer rate would load another latch.
                self.assertEqual("deprecated" in out, not integer_rate_loads(divisor), out)

    def test_3_dtr_and_rts_reach_the_modem_control_register(self):
        for dtr in (0, 1):
            for rts in (0, 1):
                with self.subTest(dtr=dtr, rts=rts):
                    status, out, _, sent, mcrs = self.run_guest(
                        SEND_8250 + "--series 16 --dtr %s --rts %s" % ("on" if dtr else "off", "on" if rts else "off"))
                    self.assertEqual(status, 0, out)
                    self.assertEqual(len(sent), 16)
                    self.assertEqual({mcr & 3 for *_, mcr in sent}, {dtr | rts << 1})
                    # HUPCL, on in the default settings, drops both at the close.
                    self.assertEqual(mcrs[-1] & 3, 0, mcrs)

    STATE = "stty -F /dev/ttyS1 -a; port_tool record /dev/ttyS1"

    def test_4_settings_and_record_are_left_as_found(self):
        status, found = guest.run(self.STATE)
        self.assertEqual(status, 0, found)
        flags = int(re.search(r"flags=(0x[0-9a-f]+)", found).group(1), 16)
        unusual = ("stty -F /dev/ttyS1 1200 cs7 parenb parodd cstopb -hupcl ixon; "
                   "port_tool record /dev/ttyS1 flags=0x%x custom_divisor=5 close_delay=10 closing_wait=200"
                   % (flags | 0x30))
        default = ("stty -F /dev/ttyS1 9600 cs8 -parenb -parodd -cstopb hupcl -ixon; "
                   "port_tool record /dev/ttyS1 flags=0x%x custom_divisor=0 close_delay=50 closing_wait=3000"
                   % flags)
        try:
            for name, setup in (("default", default), ("unusual", unusual)):
                for divisor in (7, 251, 38401):
                    with self.subTest(state=name, divisor=divisor):
                        self.assertEqual(guest.run(setup)[0], 0)
                        _, before = guest.run(self.STATE)
                        status, out, _, sent, _ = self.run_guest(SEND_8250 + "--divisor %d --single" % divisor)
                        self.assertEqual(status, 0, out)
                        self.assertEqual({latch for _, latch, _, _ in sent}, {divisor})
                        _, after = guest.run(self.STATE)
                        self.assertEqual(after, before)
        finally:
            guest.run(default)

    def test_5_held_locked_and_stale_locked_ports(self):
        cases = [
            # (name, setup, expected status, text in the output, lock file left)
            ("held", "sleep 20 <>/dev/ttyS1 & holder=$!; usleep 300000", 1,
             "Another program has the port open", False),
            ("locked", "sleep 20 & holder=$!; printf '%10d\\n' $holder >" + LOCK, 1, "Can`t open port", True),
            # A lock of a process that is gone is taken over, and goes with our run.
            ("stale lock", "holder=; printf '%10d\\n' 32000 >" + LOCK, 0, "", False),
        ]
        for name, setup, expected, text, left in cases:
            with self.subTest(name):
                status, out = guest.run(PORTS + setup + "\n" + SEND_8250 + "--single; echo status $?\n"
                                        "[ -e %s ] && echo lock left\n[ -n \"$holder\" ] && kill $holder\n"
                                        "rm -f %s" % (LOCK, LOCK))
                self.assertIn("status %d" % expected, out)
                self.assertIn(text, out)
                self.assertEqual("lock left" in out, left, out)

    def test_6_our_own_lock_while_sending(self):
        # 30 frames at 300 baud: a second on the line.
        status, out = guest.run(PORTS + SEND_8250 + "--divisor 384 --series 30 & sender=$!\nusleep 500000\n"
                                "echo \"lock $(cat %s)\"; echo \"sender $sender\"\nwait $sender; echo status $?\n"
                                "[ -e %s ] || echo lock gone" % (LOCK, LOCK))
        self.assertEqual(status, 0, out)
        lock = re.search(r"lock\s+(\d+)", out)
        sender = re.search(r"sender (\d+)", out)
        self.assertTrue(lock and sender, out)
        self.assertEqual(lock.group(1), sender.group(1))
        self.assertIn("status 0", out)
        self.assertIn("lock gone", out)

    # ---- the FTDI adapter ----------------------------------------------

    def test_7_the_adapter_makes_the_rate_the_model_says(self):
        for divisor in (1, 2, 3, 7, 12, 96, 384, 600, 38401):
            with self.subTest(divisor=divisor):
                status, model = guest.run("rate_of ttyUSB0 %d" % divisor)
                family, made = model.split("\t")
                self.assertEqual(family, "FTDI FT232B")  # bcdDevice 0x0400
                status, out, lines, _, _ = self.run_guest(SEND_FTDI + "--divisor %d --series 8; echo status $?" % divisor)
                bauds = [int(m) for _, t in events(lines, "usb_serial_set_baud")
                         for m in re.findall(r"baud rate (\d+)", t)]
                if made == "refused":
                    self.assertIn("Bad baud rate", out)
                    self.assertIn("status 1", out)
                    continue
                self.assertIn("status 0", out)
                # The open's, the run's, the close's: the run's is the model's.
                self.assertIn(int(float(made)), bauds, (made, bauds))

    def test_7a_the_adapter_makes_its_own_rates_as_the_model_says(self):
        # 3,000,000 / 39.5 is what 38 kHz of 0x55 needs.
        for rate in (3000000, 1000000, 75949, 2000000, 3000000 * 8 // 83):
            with self.subTest(rate=rate):
                status, model = guest.run("rate_of ttyUSB0 own %d" % rate)
                family, made = model.split("\t")
                self.assertEqual(family, "FTDI FT232B")
                guest.qmp("trace-event-set-state", name="usb_xhci_fetch_trb", enable=True)
                try:
                    status, out, lines, _, _ = self.run_guest(
                        SEND_FTDI + "--baud %d --series 8; echo status $?" % rate)
                finally:
                    guest.qmp("trace-event-set-state", name="usb_xhci_fetch_trb", enable=False)
                self.assertIn("status 0", out)
                setups = ftdi_set_baud_setups(lines)
                decoded = [ftdi_baud(v, i) for v, i in setups]
                bauds = [int(m) for _, t in events(lines, "usb_serial_set_baud")
                         for m in re.findall(r"baud rate (\d+)", t)]
                observe("own rate %d: model %s; SET_BAUD (value, index) %s; decoded %s; QEMU %s" %
                        (rate, made, ["0x%04x, 0x%04x" % s for s in setups], decoded, bauds), [])
                # The run's request among the open's and the close's: the
                # chip's encoding of it is the model's rate, and so is QEMU's.
                self.assertTrue(any(abs(d - float(made)) < 0.01 for d in decoded), (made, decoded))
                self.assertIn(int(float(made)), bauds, (made, bauds))

    def test_7b_a_rate_the_adapter_does_not_make_is_refused_with_the_nearest(self):
        status, out, lines, _, _ = self.run_guest(SEND_FTDI + "--baud 3500000 --single; echo status $?")
        self.assertIn("the nearest it makes: 3000000 baud", out)
        self.assertIn("status 2", out)
        self.assertEqual(ftdi_requests(lines), [])  # nothing was opened
        status, out, lines, _, _ = self.run_guest(SEND_8250 + "--baud 1000000 --single; echo status $?")
        self.assertIn("COM2 takes 115200 / divisor only", out)
        self.assertIn("status 2", out)

    def test_8_the_adapter_gets_dtr_and_rts_as_asked(self):
        for dtr in (0, 1):
            for rts in (0, 1):
                with self.subTest(dtr=dtr, rts=rts):
                    status, out, lines, _, _ = self.run_guest(
                        SEND_FTDI + "--divisor 12 --series 8 --dtr %s --rts %s" %
                        ("on" if dtr else "off", "on" if rts else "off"))
                    self.assertEqual(status, 0, out)
                    requests = ftdi_requests(lines)
                    states = lines_after(requests)
                    # The open raises both, the run sets them as asked, and
                    # HUPCL, on by default, drops both at the close.
                    self.assertEqual(states[0], (1, 1), requests)
                    self.assertEqual(states[-2], (dtr, rts), requests)
                    self.assertEqual(states[-1], (0, 0), requests)

    def test_9_every_mode_ends_by_itself_on_every_driver(self):
        for port in ("COM2", "COM5"):
            for mode in ("--single", "--series 20", "--stream --seconds 0.3"):
                with self.subTest(port=port, mode=mode):
                    start = time.monotonic()
                    status, out = guest.run(PORTS + "timeout -s INT 30 talmir-cli send --port %s --quiet "
                                            "--divisor 12 %s; echo status $?" % (port, mode), timeout=60)
                    self.assertIn("status 0", out)
                    self.assertLess(time.monotonic() - start, 20)

    # ---- what later work needs to know (no claims: recorded) -----------

    def test_a_what_the_adapter_is_sent_at_open_flush_and_close(self):
        # Recorded in run/observations.txt for the work on Stop; what holds
        # on every run is checked.
        restore = "; stty -F /dev/ttyUSB0 9600 hupcl"
        raised, low = (FTDI_MODEM_CONTROL, 0x303), (FTDI_MODEM_CONTROL, 0x300)
        steps = [
            # (title, set-up, script, the first open's modem-control request)
            ("talmir-cli send --single: open, one frame, close", "", SEND_FTDI + "--single", raised),
            ("port_tool record: an open and a close alone", "", "port_tool record /dev/ttyUSB0", raised),
            ("port_tool flush: an open, tcflush(TCOFLUSH), a close", "", "port_tool flush /dev/ttyUSB0", raised),
            # busybox's stty leaves the rate at 0 though it reports a failure.
            ("with the saved rate B0: stty -a, then talmir-cli send --single", "stty -F /dev/ttyUSB0 0",
             "stty -F /dev/ttyUSB0 -a | head -n 1; " + SEND_FTDI + "--single" + restore, low),
            ("with HUPCL off: talmir-cli send --single twice", "stty -F /dev/ttyUSB0 -hupcl",
             SEND_FTDI + "--single; " + SEND_FTDI + "--single" + restore, raised),
        ]
        for title, setup, script, first_lines in steps:
            # A Stop before may have left the device at rate 0.
            guest.run("stty -F /dev/ttyUSB0 9600; " + setup)
            status, out, lines, _, _ = self.run_guest(script)
            observe(title, [l for l in lines if "usb_serial" in l] + ["status %d %s" % (status, out)])
            requests = ftdi_requests(lines)
            opens = [i for i, r in enumerate(requests) if r == (FTDI_RESET, 0)]
            # Every open resets the chip (request 0, value 0: its buffers
            # purged) first; only a purge of that kind reaches it.
            self.assertEqual(opens[0], 0, title)
            self.assertEqual([r for r in requests if r[0] == FTDI_RESET], [(FTDI_RESET, 0)] * len(opens), title)
            # An open raises DTR and RTS, unless the saved rate is 0.
            first = next(r for r in requests if r[0] == FTDI_MODEM_CONTROL)
            self.assertEqual(first, first_lines, title)

    def test_b_a_port_left_at_rate_0_sends_as_asked(self):
        # A program that hung the line up (B0) and went leaves the rate at 0;
        # the next open starts from there and must still set the line.
        guest.run("stty -F /dev/ttyUSB0 0")
        mark = guest.ttyUSB0.mark()
        status, out, lines, _, _ = self.run_guest(
            SEND_FTDI + "--divisor 12 --pattern 0x5A --series 4; echo sent $?; stty -F /dev/ttyUSB0 9600 hupcl")
        self.assertIn("sent 0", out)
        self.assertEqual(self.wait_bytes(guest.ttyUSB0, mark, 4), bytes([0x5A] * 4))
        bauds = [int(m) for _, t in events(lines, "usb_serial_set_baud") for m in re.findall(r"baud rate (\d+)", t)]
        self.assertIn(9600, bauds, bauds)

    def test_c_a_stopped_stream_resets_the_adapter_and_raises_no_line(self):
        # As a user without CAP_SYS_ADMIN, who cannot shorten the close's
        # wait by TIOCSSERIAL; the lines high all through the stream. su
        # runs the shell in its own process, which becomes talmir-cli.
        guest.run("grep -q ^talmir: /etc/passwd || echo 'talmir:x:1000:1000::/tmp:/bin/sh' >>/etc/passwd; "
                  "chmod 1777 /run/lock; chmod 666 /dev/ttyUSB0")
        for divisor in (1, 12, 384):
            with self.subTest(divisor=divisor):
                guest.run("stty -F /dev/ttyUSB0 9600")
                status, out, lines, _, _ = self.run_guest(
                    "su -s /bin/sh talmir -c \"id -u; %s; exec %s--divisor %d --stream --dtr on --rts on\" &\n"
                    "sender=$!\nusleep 1500000\nport_tool lines /dev/ttyUSB0\nkill -INT $sender\n"
                    "wait $sender; echo status $?" % (PORTS.strip(), SEND_FTDI, divisor))
                self.assertIn("status 130", out)
                self.assertNotEqual(out.split()[0], "0", out)  # not root
                requests = ftdi_requests(lines)
                # The line query just before SIGINT is the first request of
                # the driver's get-modem-status (0xc005) since the open:
                # everything after it comes from the Stop.
                marker = requests.index((FTDI_GET_MODEM_STATUS, 0))
                after = requests[marker + 1:]
                observe("a stream at divisor %d stopped by SIGINT: the requests after the Stop" % divisor,
                        ["0x%04x 0x%x" % r for r in after])
                self.assertEqual(lines_after(requests[:marker])[-1], (1, 1), requests)
                # The chip's reset (its purge) comes after the Stop ...
                self.assertIn((FTDI_RESET, 0), after)
                # ... and no modem-control request raises DTR or RTS.
                raises = [(r, v) for r, v in after if r == FTDI_MODEM_CONTROL and
                          ((v & 0x100 and v & 1) or (v & 0x200 and v & 2))]
                self.assertEqual(raises, [], after)
                self.assertEqual(lines_after(after, 1, 1)[-1], (0, 0), after)
                # Left at rate 0, the device opens for the next run, which
                # sets its rate; that raises both lines, as an open would.
                status, out, lines, _, _ = self.run_guest(SEND_FTDI + "--divisor %d --series 8" % divisor)
                self.assertEqual(status, 0, out)
                requests = ftdi_requests(lines)
                first_rate = requests.index(next(r for r in requests if r[0] == FTDI_SET_BAUD))
                self.assertEqual(lines_after(requests[:first_rate]), [(0, 0)] * len(lines_after(requests[:first_rate])))
                self.assertIn((1, 1), lines_after(requests[first_rate:]))

    # ---- breaks ---------------------------------------------------------

    BREAKS = "--break 20ms --series 3 --gap 30ms; echo status $?"
    # Idle, then three times set and cleared, in that order.
    THREE_BREAKS = [False, True, False, True, False, True, False]

    def test_d_a_train_of_breaks_sets_and_clears_the_uarts_break_bit(self):
        status, out, lines, sent, _ = self.run_guest(SEND_8250 + self.BREAKS)
        self.assertIn("status 0", out)
        bits = lcr_breaks(lines)
        observe("8250: 3 breaks of 20 ms, 30 ms apart: the LCR break bit at each LCR write", [str(bits)])
        self.assertEqual(break_edges(bits), self.THREE_BREAKS, bits)
        self.assertEqual(sent, [])

    def test_e_a_train_of_breaks_sets_and_clears_the_adapters_break_bit(self):
        status, out, lines, _, _ = self.run_guest(SEND_FTDI + self.BREAKS)
        self.assertIn("status 0", out)
        bits = set_data_breaks(ftdi_requests(lines))
        observe("FTDI: 3 breaks of 20 ms, 30 ms apart: the break bit of each SET_DATA", [str(bits)])
        self.assertEqual(break_edges(bits), self.THREE_BREAKS, bits)

    def test_f_stop_ends_a_long_break_with_the_line_idle(self):
        for port, send in (("COM2", SEND_8250), ("COM5", SEND_FTDI)):
            with self.subTest(port=port):
                status, out, lines, _, _ = self.run_guest(
                    send + "--break 600s & sender=$!\nusleep 1500000\nkill -INT $sender\nwait $sender; echo status $?")
                self.assertIn("status 130", out)
                bits = lcr_breaks(lines) if port == "COM2" else set_data_breaks(ftdi_requests(lines))
                self.assertEqual(break_edges(bits), [False, True, False], bits)

    # ---- unplugging (last: the adapter comes back for nothing after) ---

    def test_z_unplug_ends_a_stream_and_a_series(self):
        # A stream looks at its port at every top-up, and at least four times
        # a second on a slow line (300 baud here); a series watches the port
        # while its frames have their line time.
        for mode in ("--divisor 1 --stream", "--divisor 384 --stream", "--divisor 12 --series 9999"):
            with self.subTest(mode=mode):
                guest.start(PORTS + "unplug.sh send --port COM5 --quiet " + mode)
                time.sleep(3)
                guest.qmp("device_del", id="ftdi")
                guest.wait_event("DEVICE_DELETED")
                status, out = guest.result(timeout=30)
                guest.qmp("device_add", driver="usb-serial", bus="xhci.0", chardev="usb0", id="ftdi")
                back = guest.run("for i in $(seq 400); do [ -e /dev/ttyUSB0 ] && exit 0; usleep 50000; done; exit 1")
                m = re.search(r"status (\d+) gone ([\d.]+) ended ([\d.]+)", out)
                self.assertTrue(m, out)
                observe("unplug during " + mode, [out])
                self.assertEqual(int(m.group(1)), 3, out)
                self.assertLess(float(m.group(3)) - float(m.group(2)), 1.0, out)
                self.assertRegex(out, r"Port write failed: \S", out)
                self.assertEqual(back[0], 0, "the adapter did not come back")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

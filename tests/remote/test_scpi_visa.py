#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a network instrument, driven by a client written elsewhere (PyVISA with its
pure-Python backend): settings, a single sweep waited for with *OPC?, measurements and
waveforms compared with the same sweep's log file and --measure line, the errors of bad
commands, clients that misbehave, and the ways a run ends.

Usage: test_scpi_visa.py TRAXIS_PROGRAM LOCPATH [unittest arguments]
"""
import glob
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pyvisa

PROGRAM = None
LOCPATH = None


class Running:
    """The program started with --scpi on a free port of the loopback, stdout and stderr in
    files of `workdir`."""

    def __init__(self, workdir, *args, env=None):
        self.out = open(os.path.join(workdir, "stdout"), "w+")
        self.err = open(os.path.join(workdir, "stderr"), "w+")
        self.proc = subprocess.Popen([PROGRAM, *args, "--scpi", "127.0.0.1:0"], cwd=workdir,
                                     stdout=self.out, stderr=self.err, env=env)
        self.port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.port is None:
            self.err.seek(0)
            for line in self.err.read().splitlines():
                if "remote control (SCPI) on 127.0.0.1:" in line:
                    self.port = int(line.rsplit(":", 1)[1])
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        if self.port is None:
            self.stop()
            self.err.seek(0)
            raise AssertionError("the server did not start: " + self.err.read())

    def open(self, timeout_ms=10000):
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(f"TCPIP::127.0.0.1::{self.port}::SOCKET",
                                read_termination="\n", write_termination="\n")
        inst.timeout = timeout_ms
        return inst

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        finally:
            self.out.close()
            self.err.close()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.wait()


def read_block(inst, query):
    """Sends a query whose reply is one definite-length block; returns its bytes."""
    inst.write(query)
    raw = b""
    while len(raw) < 2 or len(raw) < 2 + int(raw[1:2]):
        raw += inst.read_bytes(1)
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    data = inst.read_bytes(length + 1)  # and the newline
    assert data[-1:] == b"\n", data[-10:]
    return data[:-1]


def log_volts(path):
    """The sample lines of a log file: (time, volts 1, volts 2) per line."""
    with open(path) as f:
        lines = f.read().splitlines()
    header = lines[:18]
    samples = [tuple(float(x) for x in line.split(",")) for line in lines[18:]]
    measured = {}
    for line in header[5:13]:
        label, a, b = line.split(",")
        measured[label.strip()] = (float(a), float(b))
    return samples, measured


class HeadlessSession(unittest.TestCase):
    """A lab script's session with the headless program."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.run = Running(self.dir.name, "--headless", "--log", "run", "--measure")
        self.inst = self.run.open()

    def tearDown(self):
        self.inst.close()
        self.run.stop()
        self.dir.cleanup()

    def test_a_single_sweep_reads_back_as_its_log_file_and_measure_line(self):
        inst = self.inst
        self.assertRegex(inst.query("*IDN?"), r"^TRAXIS,traxisdrv-sim,0,\d+\.\d+")
        inst.write(":TIMebase:SCALe 1e-3;:CHANnel1:SCALe 1;:CHAN2:SCAL 2")
        inst.write(":SINGle")
        self.assertEqual(inst.query("*OPC?"), "1")
        self.assertEqual(inst.query(":TIM:SCAL?;:CHAN1:SCAL?;:CHAN2:SCAL?"), "0.001;1;2")
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')

        names = ["VRMS", "VPP", "VMAX", "VMIN", "VAV", "VDB", "PER", "FREQ"]
        measured = [[float(inst.query(f":MEAS:{n}? CHAN{c}")) for n in names] for c in (1, 2)]
        # The sweep the cycle holds after: the newest log file and the last --measure lines.
        log = sorted(glob.glob(os.path.join(self.dir.name, "run.*")))[-1]
        samples, header = log_volts(log)
        self.assertEqual(len(samples), 500)
        for c in range(2):
            for label, i in (("Vrms", 0), ("Vpp", 1), ("Vpk", 2), ("Vmin", 3), ("Vdc", 4),
                             ("Vdb", 5), ("Per.", 6), ("Frq.", 7)):
                self.assertAlmostEqual(measured[c][i], header[label][c], delta=1e-6, msg=label)
        self.run.out.seek(0)
        rows = [line.split(",") for line in self.run.out.read().splitlines()[1:]]
        last = rows[-2:]
        for c in range(2):
            row = [float(x) for x in last[c][2:]]
            # rms, dc, pp, peak, min, level, period, frequency in --measure's order, %g
            for got, want in zip([measured[c][i] for i in (0, 4, 1, 2, 3, 5, 6, 7)], row):
                self.assertAlmostEqual(got, want, delta=abs(want) * 1e-5 + 1e-9)

        for source in (1, 2):
            inst.write(f":WAV:SOUR CHAN{source};:WAV:FORM WORD")
            pre = [float(x) for x in inst.query(":WAV:PRE?").split(",")]
            self.assertEqual(pre[0], 500)
            self.assertAlmostEqual(pre[1], 20e-6, delta=1e-12)
            codes = inst.query_binary_values(":WAV:DATA?", datatype="h", is_big_endian=False)
            inst.write(":WAV:FORM REAL")
            real = inst.query_binary_values(":WAV:DATA?", datatype="f", is_big_endian=False)
            inst.write(":WAV:FORM ASC")
            ascii_volts = [float(x) for x in read_block(inst, ":WAV:DATA?").decode().split(",")]
            self.assertEqual(len(codes), 500)
            for i, line in enumerate(samples):
                self.assertAlmostEqual(line[0], pre[2] + i * pre[1], delta=1e-5)
                want = line[source]
                self.assertAlmostEqual(codes[i] * pre[3] + pre[4], want, delta=1e-6)
                self.assertAlmostEqual(real[i], want, delta=1e-6)
                self.assertAlmostEqual(ascii_volts[i], want, delta=1e-6)
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')

    def test_bad_commands_queue_their_errors_and_change_nothing(self):
        inst = self.inst
        before = inst.query(":TIM:SCAL?;:CHAN1:SCAL?;:TRIG:MODE?")
        cases = [
            (":FOO 1", -113), (":TIM:SCAL 1000", -222), (":TRIG:MODE UP", -224),
            (":TIM:SCAL", -109), ("*RST 1", -108), (':TRIG:MODE "RISE', -102),
            (":CHAN1:SCAL 100", -222), (":SPEC:POIN 300", -224),
        ]
        for line, code in cases:
            inst.write(line)
            error = inst.query(":SYST:ERR?")
            self.assertTrue(error.startswith(f"{code},"), (line, error))
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')
        self.assertEqual(inst.query(":TIM:SCAL?;:CHAN1:SCAL?;:TRIG:MODE?"), before)
        for _ in range(40):
            inst.write(":FOO")
        errors = [inst.query(":SYST:ERR?") for _ in range(33)]
        self.assertEqual(errors[30], '-113,"Undefined header"')
        self.assertEqual(errors[31], '-350,"Queue overflow"')
        self.assertEqual(errors[32], '0,"No error"')

    def test_setups_go_out_and_come_back_as_blocks(self):
        inst = self.inst
        setup = inst.query_binary_values(":SYST:SET?", datatype="s", container=bytes)
        lines = setup.split(b"\r\n")
        self.assertEqual(len([x for x in lines if x.strip()]), 31)
        lines[0], lines[2] = b"13", b"100000"  # 5 ms/div: the rate and its sample interval
        changed = b"\r\n".join(lines)
        inst.write_raw(b":SYST:SET #%d%d" % (len(str(len(changed))), len(changed)) + changed + b"\n")
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')
        self.assertEqual(inst.query(":TIM:SCAL?"), "0.005")
        lines[0] = b"77"
        bad = b"\r\n".join(lines)
        inst.write_binary_values(":SYST:SET ", list(bad), datatype="B")
        error = inst.query(":SYST:ERR?")
        self.assertTrue(error.startswith('-224,"Illegal parameter value;'), error)
        self.assertIn("77", error)
        self.assertEqual(inst.query(":TIM:SCAL?"), "0.005")


    def test_reset_gives_the_settings_of_a_first_start(self):
        inst = self.inst
        first = inst.query(":TIM:SCAL?;:ACQ:POIN?;:CHAN1:SCAL?;:CHAN2:COUP?;:TRIG:MODE?;:CHAN1:PROB?")
        inst.write(":TIM:SCAL 1e-3;:ACQ:POIN 2000;:CHAN1:SCAL 1;:CHAN2:COUP DC;:TRIG:MODE FALL;"
                   ":CHAN1:PROB 10")
        self.assertNotEqual(inst.query(":TIM:SCAL?;:ACQ:POIN?;:CHAN1:SCAL?;:CHAN2:COUP?;:TRIG:MODE?;"
                                       ":CHAN1:PROB?"), first)
        inst.write("*RST")
        self.assertEqual(inst.query(":TIM:SCAL?;:ACQ:POIN?;:CHAN1:SCAL?;:CHAN2:COUP?;:TRIG:MODE?;"
                                    ":CHAN1:PROB?"), first)
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')

    def test_a_client_waiting_with_opc_holds_up_no_other(self):
        # The simulated external input never triggers, and without Auto the single sweep
        # waits for it.
        with tempfile.TemporaryDirectory() as d:
            run = Running(d, "--headless", "--no-auto")
            try:
                self.wait_for_the_trigger(run)
            finally:
                run.stop()

    def wait_for_the_trigger(self, run):
        waiting = run.open()
        waiting.write(":TRIG:MODE RISE;:TRIG:SOUR EXT;:SING")
        waiting.write("*OPC?")
        other = run.open()
        self.assertTrue(other.query("*IDN?").startswith("TRAXIS,"))
        waiting.timeout = 300
        with self.assertRaises(pyvisa.errors.VisaIOError):
            waiting.read()
        # The other client's change lets the sweep come; the answer follows.
        other.write(":TRIG:MODE NONE")
        waiting.timeout = 10000
        self.assertEqual(waiting.read(), "1")
        other.close()
        waiting.close()


class Misbehaving(unittest.TestCase):
    """Clients that send garbage, never end a line, read half a reply, read nothing or come
    and go a hundred times, and the client after them that is served all the same."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.run = Running(self.dir.name, "--headless")

    def tearDown(self):
        self.run.stop()
        self.dir.cleanup()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.run.port), timeout=10)
        return s

    def ask(self, s, line):
        s.sendall(line.encode() + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                raise AssertionError("connection closed")
            data += chunk
        return data.decode().rstrip("\n")

    def assert_served(self):
        inst = self.run.open()
        self.assertTrue(inst.query("*IDN?").startswith("TRAXIS,"))
        inst.close()

    def test_the_next_client_is_served_whatever_the_one_before_did(self):
        # Garbage, control bytes and all.
        s = self.connect()
        s.sendall(bytes(range(256)) * 64 + b"\n\xff\xfe;;##9\n")
        s.close()
        self.assert_served()

        # A line that never ends, then one that does: the first is dropped with -102.
        s = self.connect()
        s.sendall(b":TRIG:MODE RISE;" * 20000)
        s.sendall(b"\n")
        self.assertTrue(self.ask(s, "*IDN?").startswith("TRAXIS,"))
        self.assertTrue(self.ask(s, ":SYST:ERR?").startswith("-102,"))
        self.assertEqual(self.ask(s, ":TRIG:MODE?"), "NONE")
        s.close()

        # Half a block read, then gone without a word.
        s = self.connect()
        s.sendall(b":WAV:FORM ASC;:ACQ:POIN 16384\n")
        self.ask(s, "*OPC?")
        s.sendall(b":WAV:DATA?\n" * 50)
        s.recv(100)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
        self.assert_served()

        # One that asks and never reads keeps its place, but the others go on.
        silent = self.connect()
        silent.sendall(b":WAV:FORM REAL;:WAV:DATA?\n" * 3000)
        time.sleep(0.5)
        self.assert_served()

        # At most four at a time: the fifth is let go at once.
        others = [self.connect() for _ in range(3)]
        for o in others:
            self.assertTrue(self.ask(o, "*IDN?").startswith("TRAXIS,"))
        fifth = self.connect()
        fifth.settimeout(5)
        try:
            fifth.sendall(b"*IDN?\n")
            self.assertEqual(fifth.recv(100), b"")
        except (ConnectionResetError, BrokenPipeError):
            pass
        fifth.close()
        for o in others:
            o.close()
        silent.close()

        # A hundred in a row.
        for i in range(100):
            s = self.connect()
            self.assertTrue(self.ask(s, "*IDN?").startswith("TRAXIS,"), i)
            s.close()
        self.assert_served()
        self.assertIsNone(self.run.proc.poll())


class Ending(unittest.TestCase):
    """A headless run with --scpi ends with status 0 however it is told to."""

    def start(self, *args):
        self.dir = tempfile.TemporaryDirectory()
        return Running(self.dir.name, "--headless", *args)

    def tearDown(self):
        self.dir.cleanup()

    def test_exit_command(self):
        run = self.start("--sweeps", "1")
        time.sleep(0.5)  # well past the one sweep --sweeps asks for: the run goes on
        self.assertIsNone(run.proc.poll())
        inst = run.open()
        inst.write(":SYSTem:EXIT")
        self.assertEqual(run.wait(), 0)

    def test_sigterm_and_sigint(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            run = self.start()
            run.proc.send_signal(sig)
            self.assertEqual(run.wait(), 0, sig)

    def test_timeout(self):
        run = self.start("--timeout", "1")
        self.assertEqual(run.wait(), 0)


class WindowProgram(unittest.TestCase):
    """The window program serves a script while it runs, numbers with a decimal point in a
    locale that writes a comma."""

    def test_single_sweep_from_a_script(self):
        with tempfile.TemporaryDirectory() as d:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="de_DE.UTF-8",
                       LOCPATH=LOCPATH, HOME=d, XDG_CONFIG_HOME=d)
            run = Running(d, env=env)
            try:
                inst = run.open()
                self.assertTrue(inst.query("*IDN?").startswith("TRAXIS,traxisdrv-sim,0,"))
                inst.write(":TIM:SCAL 1e-3;:CHAN1:SCAL 0.5;:TRIG:LEV 1.5")
                inst.write(":SINGLE")
                self.assertEqual(inst.query("*OPC?"), "1")
                self.assertEqual(inst.query(":TIM:SCAL?;:CHAN1:SCAL?;:TRIG:LEV?"), "0.001;0.5;1.5")
                float(inst.query(":MEAS:VRMS? CHAN1"))
                codes = inst.query_binary_values(":WAV:DATA?", datatype="h")
                self.assertEqual(len(codes), 500)
                self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')
                inst.write(":SYST:EXIT")
                self.assertEqual(run.wait(), 0)
            finally:
                run.stop()


if __name__ == "__main__":
    PROGRAM, LOCPATH = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])

"""The driver loaded by our own pcscd, in a private mount namespace, against the simulator:
every card kind through pyscard, cards leaving and entering the field, the command-line tool
while pcscd holds the module, the module stopped and started again.

usage: pcscd_e2e_test.py DRIVER SIMULATOR CARDS_DIR CLI
Exits 77 (skipped) when no mount namespace can be made (it needs root)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from smartcard import scard

DRIVER, SIMULATOR, CARDS, CLI = sys.argv[1:5]
del sys.argv[1:5]

BOUND_S = 10  # only a hang exceeds it
READER = "Corvane card module"
PSAM_ATR = "3B 6A 00 02 14 50 53 41 4D 53 49 4D 00 01"
STORAGE_ATR = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 %s 00 00 00 00 %s"


def hexs(data):
    return " ".join("%02X" % b for b in data)


def apdu(text):
    return [int(x, 16) for x in text.split()]


def stop(process):
    """SIGTERM, then SIGKILL after a bounded wait; the process is reaped either way."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=BOUND_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def can_unshare():
    try:
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=BOUND_S).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class Simulator:
    def __init__(self, device_dir, log_path):
        self.device_dir = device_dir
        self.log_path = log_path
        self.process = None

    def start(self):
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                [SIMULATOR, "--device-dir", self.device_dir, "--stop-on-eof", "--no-pacing",
                 "--card", os.path.join(CARDS, "psam.card")],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        line = self.process.stdout.readline()
        if not line.startswith(b"export CORVANE_DEVICE_DIR="):
            raise RuntimeError("the simulator did not come up: " + self.log())

    def command(self, line, confirmation):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + BOUND_S
        while confirmation not in self.log() and time.monotonic() < deadline:
            time.sleep(0.01)
        if confirmation not in self.log():
            raise RuntimeError("no %r from the simulator: %s" % (confirmation, self.log()))

    def insert(self, card):
        self.command("insert " + os.path.join(CARDS, card), "inserted " + card)

    def remove(self, card):
        self.command("remove " + card, "removed " + card)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.process is not None:
            stop(self.process)
            for pipe in (self.process.stdin, self.process.stdout):
                pipe.close()
            self.process = None


class PcscdE2e(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="corvane-pcscd-")
        cls.device_dir = os.path.join(cls.root, "dev")
        cls.sim = Simulator(cls.device_dir, os.path.join(cls.root, "sim.log"))
        cls.sim.start()
        conf_dir = os.path.join(cls.root, "reader.conf.d")
        os.mkdir(conf_dir)
        with open(os.path.join(conf_dir, "corvane"), "w") as conf:
            conf.write('FRIENDLYNAME "%s"\nDEVICENAME %s\nLIBPATH %s\n'
                       % (READER, cls.device_dir, DRIVER))
        socket_dir = os.path.join(cls.root, "run")
        os.mkdir(socket_dir)
        # pcscd has its socket at /run/pcscd/pcscd.comm built in: in its own mount namespace a
        # tmpfs /run keeps the machine's pcscd (if any) out, and a bind makes the socket ours.
        script = ("mount -t tmpfs tmpfs /run && mkdir /run/pcscd && "
                  "mount --bind %s /run/pcscd && exec pcscd --foreground --config %s"
                  % (socket_dir, conf_dir))
        cls.pcscd_log = open(os.path.join(cls.root, "pcscd.log"), "wb")
        cls.pcscd = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
            stdin=subprocess.DEVNULL, stdout=cls.pcscd_log, stderr=subprocess.STDOUT)
        os.environ["PCSCLITE_CSOCK_NAME"] = os.path.join(socket_dir, "pcscd.comm")
        deadline = time.monotonic() + BOUND_S
        while not os.path.exists(os.environ["PCSCLITE_CSOCK_NAME"]):
            if time.monotonic() > deadline or cls.pcscd.poll() is not None:
                cls.tearDownClass()
                raise RuntimeError("pcscd did not come up")
            time.sleep(0.05)
        hresult, cls.context = scard.SCardEstablishContext(scard.SCARD_SCOPE_USER)
        if hresult != scard.SCARD_S_SUCCESS:
            cls.tearDownClass()
            raise RuntimeError("no context: " + scard.SCardGetErrorMessage(hresult))

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "context", None) is not None:
            scard.SCardReleaseContext(cls.context)
            cls.context = None
        stop(cls.pcscd)
        cls.pcscd_log.close()
        cls.sim.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    # ---- helpers ---------------------------------------------------------------------------

    def readers(self):
        deadline = time.monotonic() + BOUND_S
        while time.monotonic() < deadline:
            hresult, readers = scard.SCardListReaders(self.context, [])
            if hresult == scard.SCARD_S_SUCCESS and len(readers) == 2:
                return sorted(readers)
            time.sleep(0.1)
        self.fail("pcscd lists no reader of ours:\n" + self.pcscd_output())

    def pcscd_output(self):
        with open(os.path.join(self.root, "pcscd.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for(self, reader, present):
        """Waits until the slot reports (or stops reporting) a card; the seconds it took."""
        begin = time.monotonic()
        state = scard.SCARD_STATE_UNAWARE
        while time.monotonic() - begin < BOUND_S:
            hresult, states = scard.SCardGetStatusChange(self.context, 500,
                                                         [(reader, state)])
            if hresult == scard.SCARD_S_SUCCESS:
                state = states[0][1] & ~scard.SCARD_STATE_CHANGED
                if bool(state & scard.SCARD_STATE_PRESENT) == present:
                    return time.monotonic() - begin
            elif hresult != scard.SCARD_E_TIMEOUT:
                self.fail("SCardGetStatusChange: " + scard.SCardGetErrorMessage(hresult))
        self.fail("%s still %s" % (reader, "empty" if present else "holds a card"))

    def connect(self, reader):
        hresult, card, protocol = scard.SCardConnect(
            self.context, reader, scard.SCARD_SHARE_SHARED,
            scard.SCARD_PROTOCOL_T0 | scard.SCARD_PROTOCOL_T1)
        self.assertEqual(hresult, scard.SCARD_S_SUCCESS, scard.SCardGetErrorMessage(hresult))
        self.addCleanup(scard.SCardDisconnect, card, scard.SCARD_LEAVE_CARD)
        hresult, _, _, _, atr = scard.SCardStatus(card)
        self.assertEqual(hresult, scard.SCARD_S_SUCCESS)
        return card, protocol, hexs(atr)

    def transmit(self, connection, text):
        card, protocol = connection
        hresult, response = scard.SCardTransmit(card, protocol, apdu(text))
        self.assertEqual(hresult, scard.SCARD_S_SUCCESS,
                         text + ": " + scard.SCardGetErrorMessage(hresult))
        return hexs(response)

    def field_card(self, card_file):
        """Puts a card into the field and connects to it; the card leaves it at the end."""
        field = self.readers()[0]
        self.sim.insert(card_file)
        self.addCleanup(self.wait_for, field, False)
        self.addCleanup(self.sim.remove, card_file)
        self.wait_for(field, True)
        card, protocol, atr = self.connect(field)
        return (card, protocol), atr

    # ---- tests -----------------------------------------------------------------------------

    def test_classic_block_read_and_write_with_keys(self):
        c, atr = self.field_card("classic1k.card")
        self.assertEqual(atr, STORAGE_ATR % ("03 00 01", "6A"))
        self.assertEqual(self.transmit(c, "FF CA 00 00 00"), "5A 3C 91 0E 90 00")
        self.assertEqual(self.transmit(c, "FF B0 00 04 10"), "69 82", "before authentication")
        self.assertEqual(self.transmit(c, "FF 82 00 00 06 A0 A1 A2 A3 A4 A5"), "90 00")
        self.assertEqual(self.transmit(c, "FF 86 00 00 05 01 00 04 60 00"), "90 00")
        self.assertEqual(self.transmit(c, "FF B0 00 04 10"),
                         "43 4F 52 56 41 4E 45 20 44 45 4D 4F 00 00 00 00 90 00")
        data = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"
        self.assertEqual(self.transmit(c, "FF D6 00 04 10 " + data), "69 82",
                         "the access bits give writing to key B")
        self.assertEqual(self.transmit(c, "FF 82 00 01 06 B0 B1 B2 B3 B4 B5"), "90 00")
        self.assertEqual(self.transmit(c, "FF 88 00 04 61 01"), "90 00")
        self.assertEqual(self.transmit(c, "FF D6 00 04 10 " + data), "90 00")
        # Idle longer than a poll: presence selects the card again and restores the login.
        time.sleep(1.5)
        self.assertEqual(self.transmit(c, "FF B0 00 04 10"), data + " 90 00")
        self.assertEqual(self.transmit(c, "FF 82 00 01 06 00 00 00 00 00 00"), "90 00")
        self.assertEqual(self.transmit(c, "FF 86 00 00 05 01 00 04 60 01"), "63 00")
        self.assertEqual(self.transmit(c, "FF B0 00 40 10"), "6A 82")

    def test_ultralight_and_iso15693_reads(self):
        for card_file, atr_tail, uid, block, data in (
                ("ultralight.card", ("03 00 03", "68"), "04 A2 19 5C 3B 2D 80",
                 "FF B0 00 04 04", "54 49 43 4B"),
                ("iso15693.card", ("0B 00 00", "63"), "78 56 34 12 50 01 04 E0",
                 "FF B0 00 01 04", "22 22 22 22")):
            with self.subTest(card_file):
                c, atr = self.field_card(card_file)
                self.assertEqual(atr, STORAGE_ATR % atr_tail)
                self.assertEqual(self.transmit(c, "FF CA 00 00 00"), uid + " 90 00")
                self.assertEqual(self.transmit(c, block), data + " 90 00")
                self.doCleanups()

    def test_processor_cards_of_both_types(self):
        for card_file, atr, select, read, content in (
                ("cpu-a.card", "3B 8A 80 01 20 90 00 00 00 00 00 12 34 56 CB",
                 "00 A4 00 00 02 00 16", "00 B0 00 00 0A", "43 41 52 44 48 4F 4C 44 45 52"),
                ("cpu-b.card", "3B 88 80 01 00 00 00 00 00 71 71 00 09",
                 "00 A4 00 00 02 00 15", "00 B0 00 00 04", "01 02 03 04")):
            with self.subTest(card_file):
                c, got = self.field_card(card_file)
                self.assertEqual(got, atr)
                self.assertEqual(self.transmit(c, select), "90 00")
                self.assertEqual(self.transmit(c, read), content + " 90 00")
                self.doCleanups()

    def test_psam_challenge(self):
        psam = self.readers()[1]
        self.wait_for(psam, True)
        card, protocol, atr = self.connect(psam)
        self.assertEqual(atr, PSAM_ATR)
        challenge = self.transmit((card, protocol), "00 84 00 00 04").split()
        self.assertEqual(len(challenge), 6)
        self.assertEqual(challenge[-2:], ["90", "00"])

    def test_card_leaving_and_entering_is_seen(self):
        field = self.readers()[0]
        self.sim.insert("classic1k.card")
        self.wait_for(field, True)
        card, _, _ = self.connect(field)
        self.sim.remove("classic1k.card")
        self.wait_for(field, False)
        self.sim.insert("classic1k.card")
        self.wait_for(field, True)
        self.sim.remove("classic1k.card")
        self.wait_for(field, False)

    def test_tool_run_meanwhile_leaves_the_module_powered(self):
        c, _ = self.field_card("cpu-a.card")
        tool = subprocess.run([CLI, "--device-dir", self.device_dir, "scan"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=BOUND_S)
        self.assertEqual(tool.returncode, 2, "COM4 is pcscd's: the device is not available")
        self.assertEqual(self.transmit(c, "00 A4 00 00 02 00 15"), "90 00")

    def test_zz_module_stopped_and_started_again(self):
        field, psam = self.readers()
        self.wait_for(psam, True)
        self.sim.process.kill()
        self.sim.stop()
        self.wait_for(psam, False)
        self.sim.start()
        self.wait_for(psam, True)
        self.sim.insert("classic1k.card")
        self.wait_for(field, True)
        card, _, atr = self.connect(field)
        self.assertEqual(atr, STORAGE_ATR % ("03 00 01", "6A"))
        self.sim.remove("classic1k.card")
        self.wait_for(field, False)


if __name__ == "__main__":
    if not can_unshare():
        print("SKIP: cannot make a private mount namespace for pcscd (needs root)")
        sys.exit(77)
    unittest.main(verbosity=2)

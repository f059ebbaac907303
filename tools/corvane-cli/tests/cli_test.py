"""corvane, the command-line tool, end to end against the simulator: every subcommand, its exit
status, its --json output as a JSON parser reads it, and the failures a user meets (bad
arguments, no device directory, a module that does not answer).

Environment: CORVANE_CLI and CORVANE_SIM name the programs, CORVANE_SIM_CARDS the card files,
CORVANE_SIM_TESTING the folder of simulator.py."""

import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["CORVANE_SIM_TESTING"])
from simulator import Simulator  # noqa: E402

CLI = os.environ["CORVANE_CLI"]
SIM = os.environ["CORVANE_SIM"]
CARDS = os.environ["CORVANE_SIM_CARDS"]
ALL_CARDS = sorted(f for f in os.listdir(CARDS) if f.endswith(".card"))

KEY_A1 = "--key=A:A0A1A2A3A4A5"  # sector 1 of classic1k.card: reads and debits
KEY_B1 = "--key=B:B0B1B2B3B4B5"  # sector 1: also writes and charges


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    def records(self):
        return [json.loads(line) for line in self.out.splitlines()]

    def record(self):
        records = self.records()
        assert len(records) == 1, self.out
        return records[0]


def corvane(*args, env=None, device_dir=None, timeout=60):
    command = [CLI]
    if device_dir is not None:
        command += ["--device-dir", device_dir]
    full_env = dict(os.environ)
    full_env.pop("CORVANE_LOG", None)
    full_env.update(env or {})
    return Run(subprocess.run(command + list(args), capture_output=True, text=True,
                              env=full_env, timeout=timeout, stdin=subprocess.DEVNULL))


class SimulatorTest(unittest.TestCase):
    cards = ALL_CARDS
    barcode = None

    def setUp(self):
        self.sim = Simulator(SIM, self.cards, barcode=self.barcode, card_dir=CARDS).__enter__()
        self.addCleanup(self.sim.__exit__, None, None, None)

    def explained(self, text):
        """`text` and the simulator's last frames: what the module heard and answered."""
        return text + "\n-- the simulator's log, last lines:\n" + "\n".join(
            self.sim.log().splitlines()[-20:])

    def run_ok(self, *args):
        run = corvane(*args, device_dir=self.sim.device_dir)
        self.assertEqual(run.status, 0, self.explained(run.err))
        self.assertEqual(run.err, "")
        return run

    def run_json(self, *args):
        return self.run_ok("--json", *args).record()

    def assertFails(self, run, status, message):
        self.assertEqual(run.status, status, self.explained(run.out + run.err))
        self.assertIn(message, run.err)


class ScanTest(SimulatorTest):
    def test_every_card_of_the_field_once_with_its_family(self):
        found = self.run_ok("--json", "scan").records()
        self.assertEqual(sorted((r["family"], r["uid"]) for r in found), sorted([
            ("iso14443a", "5A3C910E"),        # classic1k
            ("iso14443a", "08123456"),        # cpu-a
            ("iso14443a", "04A2195C3B2D80"),  # ultralight
            ("iso14443b", "12345678"),        # the PUPI of cpu-b's ATQB
            ("iso15693", "78563412500104E0"),  # least significant byte first
            ("em", "0102030405"),
        ]))
        classic = next(r for r in found if r["uid"] == "5A3C910E")
        self.assertEqual(classic["sak"], "08")
        self.assertEqual(next(r for r in found if r["family"] == "iso14443b")["atqb"],
                         "501234567800000000007171")
        self.assertEqual(next(r for r in found if r["family"] == "iso15693")["dsfid"], "00")

    def test_text_has_one_line_per_card(self):
        lines = self.run_ok("scan").out.splitlines()
        self.assertEqual(len(lines), 6)
        self.assertTrue(lines[0].startswith("iso14443a  uid "), lines)


class ScanWithoutCardsTest(SimulatorTest):
    cards = []

    def test_no_card_is_status_1(self):
        run = corvane("--json", "scan", device_dir=self.sim.device_dir)
        self.assertFails(run, 1, "no card found")
        self.assertEqual(run.record(), {"result": 1, "error": "no card found"})

    def test_a_card_command_names_the_status(self):
        run = corvane("--json", "mifare", "read", "4", device_dir=self.sim.device_dir)
        error = "request (REQA) failed: module status 1 (no card or tag answered)"
        self.assertFails(run, 1, error)
        self.assertEqual(run.record(), {"result": 1, "error": error})


class ScanEmOnlyTest(SimulatorTest):
    cards = ["em4100.card"]

    def test_only_the_em_card(self):
        self.assertEqual(self.run_ok("--json", "scan").records(),
                         [{"family": "em", "uid": "0102030405"}])


class MifareTest(SimulatorTest):
    cards = ["classic1k.card"]

    def test_read_with_the_sector_key(self):
        self.assertEqual(self.run_json("mifare", "read", "4", KEY_A1),
                         {"result": 0, "block": 4, "data": "434F5256414E452044454D4F00000000"})
        self.assertEqual(self.run_ok("mifare", "read", "4", KEY_A1).out,
                         "block 4: 43 4F 52 56 41 4E 45 20 44 45 4D 4F 00 00 00 00\n")

    def test_default_key_is_key_a_ffffffffffff(self):
        self.assertEqual(self.run_json("mifare", "read", "8")["data"], "00" * 16)
        run = corvane("--json", "mifare", "read", "4", device_dir=self.sim.device_dir)
        refused = ("authentication with key A:FFFFFFFFFFFF failed: module status 2 "
                   "(authentication failed)")
        self.assertFails(run, 1, refused)
        self.assertEqual(run.record(), {"result": 2, "error": refused})

    def test_key_letters_in_either_case(self):
        # Lower case is the same key type: key A of sector 1 reads, key B writes.
        self.assertEqual(self.run_json("mifare", "read", "4", "--key", "a:A0A1A2A3A4A5")["data"],
                         "434F5256414E452044454D4F00000000")
        data = "0102030405060708090A0B0C0D0E0F10"
        self.assertEqual(self.run_json("mifare", "write", "6", data,
                                       "--key", "b:B0B1B2B3B4B5")["data"], data)
        # Read as the other type, either key fails.
        for key in ("--key=b:A0A1A2A3A4A5", "--key=a:B0B1B2B3B4B5"):
            with self.subTest(key=key):
                self.assertFails(corvane("mifare", "read", "4", key,
                                         device_dir=self.sim.device_dir),
                                 1, "module status 2 (authentication failed)")

    def test_keys_are_tried_in_order(self):
        # The wrong key first: the card is selected anew for the next one.
        record = self.run_json("mifare", "read", "4", "--key", "A:FFFFFFFFFFFF", KEY_A1)
        self.assertEqual(record["data"], "434F5256414E452044454D4F00000000")

    def test_write_then_read_back(self):
        data = "00112233445566778899AABBCCDDEEFF"
        self.assertEqual(self.run_json("mifare", "write", "6", data, KEY_B1),
                         {"result": 0, "block": 6, "data": data})
        self.assertEqual(self.run_json("mifare", "read", "6", KEY_A1)["data"], data)
        # Key A of sector 1 may read but not write.
        self.assertFails(corvane("mifare", "write", "6", data, KEY_A1,
                                 device_dir=self.sim.device_dir),
                         1, "write of block 6 failed: module status 4")

    def test_value_block(self):
        self.assertEqual(self.run_json("mifare", "value", "get", "5", KEY_A1),
                         {"result": 0, "block": 5, "value": 1000})
        self.assertEqual(self.run_json("mifare", "value", "inc", "5", "250", KEY_B1)["value"], 1250)
        self.assertEqual(self.run_json("mifare", "value", "dec", "5", "1", KEY_A1)["value"], 1249)
        self.assertEqual(self.run_json("mifare", "value", "set", "6", "-7", KEY_B1)["value"], -7)
        self.assertFails(corvane("mifare", "value", "inc", "5", "1", KEY_A1,
                                 device_dir=self.sim.device_dir),
                         1, "increment of block 5 failed: module status 4")
        self.assertEqual(self.run_json("mifare", "value", "get", "5", KEY_A1)["value"], 1249)

    def test_dump_marks_what_it_cannot_read(self):
        run = corvane("--json", "mifare", "dump", device_dir=self.sim.device_dir)
        self.assertEqual(run.status, 1, run.err)
        blocks = run.records()
        self.assertEqual([b["block"] for b in blocks], list(range(64)))
        unreadable = [b["block"] for b in blocks if b["result"] != 0]
        self.assertEqual(unreadable, [4, 5, 6, 7])  # sector 1 has keys of its own
        self.assertEqual(blocks[4]["error"], "authentication with key A:FFFFFFFFFFFF failed: "
                                             "module status 2 (authentication failed)")
        self.assertEqual(blocks[0]["data"][:8], "5A3C910E")
        self.assertEqual(blocks[3]["data"][12:20], "FF078069")  # transport access bits
        text = corvane("mifare", "dump", device_dir=self.sim.device_dir).out.splitlines()
        self.assertEqual(len(text), 64)
        self.assertIn("unreadable", text[5])

    def test_dump_with_the_sector_key_reads_only_that_sector(self):
        blocks = corvane("--json", "mifare", "dump", KEY_A1,
                         device_dir=self.sim.device_dir).records()
        self.assertEqual([b["block"] for b in blocks if b["result"] == 0], [4, 5, 6, 7])

    def test_dump_takes_the_first_key_each_sector_accepts(self):
        run = corvane("--json", "mifare", "dump", KEY_B1, "--key", "A:FFFFFFFFFFFF",
                      device_dir=self.sim.device_dir)
        self.assertEqual(run.status, 0, run.err)
        blocks = run.records()
        self.assertEqual([b["result"] for b in blocks], [0] * 64)
        keys = [b["key"] for b in blocks]
        self.assertEqual(keys[4:8], ["B:B0B1B2B3B4B5"] * 4)
        self.assertEqual(keys[:4] + keys[8:], ["A:FFFFFFFFFFFF"] * 60)
        # A sector that takes neither key names both, in the order tried.
        run = corvane("--json", "mifare", "dump", "--key", "A:FFFFFFFFFFFF",
                      "--key", "B:000000000000", device_dir=self.sim.device_dir)
        self.assertEqual(run.status, 1)
        block4 = run.records()[4]
        self.assertEqual(block4, {
            "result": 2, "block": 4,
            "error": "authentication with key A:FFFFFFFFFFFF failed: module status 2 "
                     "(authentication failed); authentication with key B:000000000000 failed: "
                     "module status 2 (authentication failed)"})
        text = corvane("mifare", "dump", "--key", "A:FFFFFFFFFFFF", KEY_A1,
                       device_dir=self.sim.device_dir).out.splitlines()
        self.assertEqual(text[4], "block 4: 43 4F 52 56 41 4E 45 20 44 45 4D 4F 00 00 00 00"
                                  "  (key A:A0A1A2A3A4A5)")


class UltralightTest(SimulatorTest):
    cards = ["ultralight.card"]

    def test_read_write_and_a_locked_page(self):
        self.assertEqual(self.run_json("ul", "read", "4"),
                         {"result": 0, "page": 4, "data": "5449434B"})
        self.assertEqual(self.run_ok("ul", "write", "6", "0A0B0C0D").out,
                         "page 6 written: 0A 0B 0C 0D\n")
        self.assertEqual(self.run_json("ul", "read", "6")["data"], "0A0B0C0D")
        self.assertFails(corvane("ul", "write", "4", "00000000", device_dir=self.sim.device_dir),
                         1, "write of page 4 failed: module status 4")


class ApduTest(SimulatorTest):
    def test_type_a(self):
        records = self.run_ok("--json", "apdu", "--card", "a", "0084000008",
                              "00A40000023F00").records()
        self.assertEqual(records[0], {"result": 0, "ats": "0F7880900220900000000000123456"})
        challenge = records[1]
        self.assertEqual(challenge["apdu"], "0084000008")
        self.assertEqual(len(challenge["response"]), 2 * 10)
        self.assertEqual(challenge["sw"], "9000")
        self.assertEqual(records[2], {"result": 0, "apdu": "00A40000023F00", "response": "9000",
                                      "sw": "9000"})

    def test_type_b_reads_a_file(self):
        records = self.run_ok("--json", "apdu", "--card", "b", "00A40000020015",
                              "00B0000004").records()
        self.assertEqual(records[0]["atqb"], "501234567800000000007171")
        self.assertEqual(records[2]["response"], "010203049000")

    def test_psam(self):
        run = self.run_ok("apdu", "--card", "psam", "008400000800")
        self.assertTrue(run.out.startswith("ATR: 3B 6A 00 02"), run.out)
        self.assertIn("(SW 9000)", run.out)
        # Its exchange takes 6 bytes or more: a shorter command is refused before anything is
        # sent, with the bytes to send instead.
        for apdu, instead in (("0084000008", "008400000800"), ("00B00000", "00B000000000")):
            with self.subTest(apdu=apdu):
                run = corvane("apdu", "--card", "psam", apdu, device_dir=self.sim.device_dir)
                self.assertFails(run, 64, "the PSAM takes APDUs of 6 to 249 bytes, not %d: send "
                                 "%s as %s (padded with 00 to 6 bytes)"
                                 % (len(apdu) // 2, apdu, instead))
                self.assertEqual(run.out, "")
        # Only the first run's APDU reached the module.
        self.assertEqual(len(re.findall(r"COM4> A5 02 [0-9A-F]{2} 22 ", self.sim.log())), 1)

    def test_cards_take_cases_1_and_2_as_they_are(self):
        for card in ("a", "b"):
            with self.subTest(card=card):
                records = self.run_ok("--json", "apdu", "--card", card, "00A40000",
                                      "0084000004").records()
                # No data and no Le: the card's own answer, its status word for a SELECT
                # without a file identifier.
                self.assertEqual(records[1], {"result": 0, "apdu": "00A40000", "response": "6700",
                                              "sw": "6700"})
                self.assertEqual(len(records[2]["response"]), 2 * 6)


class Iso15693Test(SimulatorTest):
    cards = ["iso15693.card"]

    def test_inventory_and_info(self):
        self.assertEqual(self.run_json("iso15693", "inventory"),
                         {"result": 0, "uid": "78563412500104E0", "dsfid": "00"})
        info = self.run_json("iso15693", "info")
        self.assertEqual((info["uid"], info["afi"], info["blocks"], info["block_size"]),
                         ("78563412500104E0", "07", 28, 4))
        self.assertIn("printed on the tag: E0 04 01 50 12 34 56 78",
                      self.run_ok("iso15693", "inventory").out)

    def test_read_and_write_blocks(self):
        self.assertEqual(self.run_json("iso15693", "read", "0", "3"),
                         {"result": 0, "block": 0, "count": 3, "data": "111111112222222233333333"})
        self.assertEqual(self.run_ok("iso15693", "read", "1").out, "block 1: 22 22 22 22\n")
        # Six bytes make two blocks, the second padded with zeros.
        self.assertEqual(self.run_json("iso15693", "write", "2", "AABBCCDD0102")["count"], 2)
        self.assertEqual(self.run_json("iso15693", "read", "2", "2")["data"], "AABBCCDD01020000")
        # Block 0 is locked: the tag refuses, and the tool says why.
        self.assertFails(corvane("iso15693", "write", "0", "00000000",
                                 device_dir=self.sim.device_dir),
                         1, "write of block 0 refused by the tag (flag byte 01): block 0 is "
                         "locked (tag error 12: locked)")


class Iso15693LockedEndTest(SimulatorTest):
    """A tag whose last block is locked: a write that reaches the end without passing it is
    refused for the lock, not for the tag's size."""

    CARD = """type = iso15693
uid = E0 04 01 50 12 34 56 78
locked = 27
"""

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="corvane-cli-card-")
        self.addCleanup(shutil.rmtree, folder)
        card = os.path.join(folder, "locked-end.card")
        with open(card, "w") as f:
            f.write(self.CARD)
        self.cards = [card]
        super().setUp()

    def test_the_last_block_is_named_locked(self):
        refused = "refused by the tag (flag byte 01): block 27 is locked (tag error 12: locked)"
        for args in (["iso15693", "write", "27", "00000000"],
                     ["iso15693", "write", "26", "0000000011111111"]):
            with self.subTest(args=args):
                self.assertFails(corvane(*args, device_dir=self.sim.device_dir), 1,
                                 "write of block %s %s" % (args[2], refused))
        self.assertEqual(self.run_json("iso15693", "write", "26", "00000000")["count"], 1)


class MessagesTest(SimulatorTest):
    """What a refusal says and the status it exits with, as text on standard error and as the
    error of the --json record, against the simulator's cards."""

    LOCKED = "(tag error 12: locked)"
    MISSING = "not available, the tag has blocks 0 to 27 (tag error 10: block not available)"
    CASES = [
        (["mifare", "read", "4"], 1, 2,
         "authentication with key A:FFFFFFFFFFFF failed: module status 2 (authentication failed)"),
        (["mifare", "write", "6", "00" * 16, KEY_A1], 1, 4,
         "write of block 6 failed: module status 4 (denied)"),
        (["mifare", "value", "get", "4", KEY_A1], 1, 5,
         "value read of block 4 failed: module status 5 (not a value block)"),
        (["ul", "write", "4", "00000000"], 1, 4, "write of page 4 failed: module status 4 (denied)"),
        (["iso15693", "write", "0", "00000000"], 1, 1,
         "write of block 0 refused by the tag (flag byte 01): block 0 is locked " + LOCKED),
        (["iso15693", "write", "1", "0000000000000000"], 1, 1,
         "write of block 1 refused by the tag (flag byte 01): block 1 is locked " + LOCKED),
        (["iso15693", "write", "0", "0000000000000000"], 1, 1,
         "write of block 0 refused by the tag (flag byte 01): blocks 0, 1 are locked " + LOCKED),
        (["iso15693", "read", "40"], 1, 1,
         "read of block 40 refused by the tag (flag byte 01): block 40 is " + MISSING),
        (["iso15693", "read", "26", "4"], 1, 1,
         "read of block 26 refused by the tag (flag byte 01): blocks 28 to 29 are " + MISSING),
        (["iso15693", "write", "27", "0000000011111111"], 1, 1,
         "write of block 27 refused by the tag (flag byte 01): block 28 is " + MISSING),
        (["apdu", "--card", "psam", "0084000008"], 64, -1,
         "the PSAM takes APDUs of 6 to 249 bytes, not 5: send 0084000008 as 008400000800 "
         "(padded with 00 to 6 bytes)"),
    ]

    def test_refusals(self):
        for args, status, result, message in self.CASES:
            with self.subTest(args=args):
                text = corvane(*args, device_dir=self.sim.device_dir)
                self.assertEqual((text.status, text.out), (status, ""), text.err)
                self.assertEqual(text.err.splitlines()[0], "corvane: " + message)
                run = corvane("--json", *args, device_dir=self.sim.device_dir)
                self.assertEqual(run.status, status)
                self.assertEqual(run.record(), {"result": result, "error": message})


class PeripheralsTest(SimulatorTest):
    barcode = "4006381333931"

    def test_em(self):
        self.assertEqual(self.run_json("em"), {"result": 0, "uid": "0102030405"})
        self.assertEqual(self.run_ok("em").out, "EM card 01 02 03 04 05\n")

    def test_barcode_engines(self):
        for engine in ("1d", "2d"):
            with self.subTest(engine=engine):
                self.assertEqual(self.run_json("barcode", engine),
                                 {"result": 0, "code": "4006381333931",
                                  "data": "4006381333931\r".encode().hex().upper()})
                self.assertEqual(self.run_ok("barcode", engine).out, "4006381333931\n")

    def test_gps_power(self):
        self.assertEqual(self.run_json("gps", "on"), {"result": 0, "gps": "on"})
        # Line 3 on (lines 0..7 at F8), then route 3.
        self.assertIn("MIO1  0A 01 F8", self.sim.log_with("MIO1  0A 01 F8"))
        self.assertIn("MIO1  06 01 03", self.sim.log_with("MIO1  06 01 03"))
        self.assertEqual(self.run_ok("gps", "off").out, "GPS power off\n")

    def test_version(self):
        self.assertEqual(self.run_json("version"),
                         {"result": 0, "version": "CVSIM RF 1.0",
                          "data": b"CVSIM RF 1.0".hex().upper()})


class BarcodeTextTest(SimulatorTest):
    """A code with a backslash, bytes above 0x7E and DEL: JSON text stays ASCII, each byte one
    escape, and reads back as the code points of the bytes."""
    cards = []
    barcode = "C:\\x \u00e9\x7f"

    def test_json_escapes_every_byte_outside_printable_ascii(self):
        run = self.run_ok("--json", "barcode", "1d")
        line = run.out.rstrip("\n")
        self.assertTrue(all(0x20 <= ord(c) < 0x7F for c in line), repr(line))
        self.assertIn(r'"code": "C:\\x \u00C3\u00A9\u007F"', line)
        self.assertEqual(run.record()["code"], "C:\\x \u00c3\u00a9\x7f")
        self.assertEqual(run.record()["data"], "433A5C7820C3A97F0D")
        # For people: printable ASCII as it is, every other byte (the backslash too) as \xNN.
        self.assertEqual(self.run_ok("barcode", "1d").out, "C:\\x5Cx \\xC3\\xA9\\x7F\n")


def rf_frame(*head):
    """An RF frame: A5 02, then LEN CMD [STATUS] DATA, the check byte over those, 03."""
    check = 0
    for b in head:
        check ^= b
    return " ".join("%02X" % b for b in (0xA5, 0x02) + head + (check, 0x03))


def frame_lines(log):
    """The frame and answer lines of a frame log, without their time column."""
    lines = []
    for line in log.splitlines():
        match = re.match(r"corvane +\d+\.\d{3} ms  (COM4 (frame|answer) .*)$", line)
        if match:
            lines.append(match.group(1))
    return lines


class FrameLogTest(SimulatorTest):
    cards = ["classic1k.card"]

    def test_one_command_logs_exactly_its_request_and_answer(self):
        version = b"CVSIM RF 1.0"
        answer = rf_frame(len(version) + 4, 0x02, 0x00, *version)
        run = corvane("-v", "version", device_dir=self.sim.device_dir)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(frame_lines(run.err), [
            "COM4 frame  " + rf_frame(0x03, 0x02),
            "COM4 answer %s  result %d" % (answer, len(answer.split())),
        ])
        # The records that power and route the card module come first, and the simulator saw
        # the same frame the log shows.
        self.assertIn("MIO1 record 0A 01 F2", run.err)
        frame = "COM4> " + rf_frame(0x03, 0x02)
        self.assertIn(frame, self.sim.log_with(frame))

    def test_log_file_and_its_absence_change_nothing(self):
        log = os.path.join(self.sim.root, "frames.log")
        for args in (["--json", "version"], ["--json", "mifare", "read", "4"],
                     ["mifare", "read", "4", KEY_A1]):
            with self.subTest(args=args):
                quiet = corvane(*args, device_dir=self.sim.device_dir)
                logged = corvane(*args, device_dir=self.sim.device_dir,
                                 env={"CORVANE_LOG": log})
                verbose = corvane("-v", *args, device_dir=self.sim.device_dir)
                for other in (logged, verbose):
                    self.assertEqual((other.status, other.out), (quiet.status, quiet.out))
                self.assertNotIn("corvane ", quiet.err)
                self.assertEqual(quiet.err, logged.err)
                self.assertTrue(frame_lines(verbose.err))
        # The file has the frames and answers of the three runs with CORVANE_LOG, appended:
        # the version query, the read that fails at its authentication (request,
        # anticollision, select, authentication) and the one that reads the block.
        with open(log) as f:
            lines = frame_lines(f.read())
        self.assertEqual(len(lines), 2 * (1 + 4 + 5))
        self.assertIn("43 4F 52 56 41 4E 45 20 44 45 4D 4F", lines[-1])


class NoBarcodeTest(SimulatorTest):
    cards = []

    def test_nothing_read_is_status_2(self):
        run = corvane("--json", "barcode", "1d", device_dir=self.sim.device_dir)
        self.assertFails(run, 2, "no barcode read within about one second")
        self.assertEqual(run.record()["result"], -2)


class BacklightTest(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="corvane-cli-config-")
        self.addCleanup(shutil.rmtree, self.config, True)
        self.env = {"XDG_CONFIG_HOME": self.config}

    def test_set_and_get(self):
        os.makedirs(os.path.join(self.config, "corvane/HKEY_CURRENT_USER/ControlPanel/BackLight"))
        run = corvane("--json", "backlight", "7", env=self.env)
        self.assertEqual((run.status, run.record()), (0, {"result": 0, "level": 7}))
        run = corvane("--json", "backlight", env=self.env)
        self.assertEqual((run.status, run.record()), (0, {"result": 0, "level": 7}))
        self.assertEqual(corvane("backlight", env=self.env).out, "backlight level 7\n")

    def test_no_settings_key(self):
        key = os.path.join(self.config, "corvane/HKEY_CURRENT_USER/ControlPanel/BackLight")
        missing = ("there is no backlight settings key %s; create it with: mkdir -p \"%s\""
                   % (key, key))
        for args in (["backlight"], ["backlight", "3"]):
            with self.subTest(args=args):
                run = corvane("--json", *args, env=self.env)
                self.assertEqual(run.status, 1, run.err)  # not 2: no device is missing
                self.assertIn(missing, run.err)
                self.assertEqual(run.record(), {"result": -1, "error": missing})
        # The command it names creates the key; then the value is what is missing.
        subprocess.run(["sh", "-c", run.err.split("create it with: ")[1].splitlines()[0]],
                       check=True)
        run = corvane("backlight", env=self.env)
        self.assertEqual(run.status, 1)
        self.assertIn("no backlight level is stored in %s/BattLightLever" % key, run.err)
        self.assertEqual(corvane("backlight", "3", env=self.env).status, 0)
        # Without XDG_CONFIG_HOME the key is under HOME.
        home = os.path.join(self.config, "home")
        run = corvane("backlight", env={"XDG_CONFIG_HOME": "", "HOME": home})
        self.assertEqual(run.status, 1)
        self.assertIn("settings key %s/.config/corvane/" % home, run.err)


class UsageTest(unittest.TestCase):
    """Bad command lines: status 64, the reason on standard error, nothing sent (no device
    directory is needed to find out) and nothing on standard output."""

    CASES = [
        (["frobnicate"], "unknown subcommand 'frobnicate'"),
        (["--bogus", "scan"], "unknown option --bogus"),
        (["--device-dir"], "option --device-dir needs a value"),
        (["--json=1", "scan"], "option --json takes no value"),
        (["scan", "extra"], "unexpected argument 'extra'"),
        (["mifare"], "missing read, write, dump or value"),
        (["mifare", "erase"], "mifare takes read, write, dump or value, not 'erase'"),
        (["mifare", "read"], "missing BLOCK"),
        (["mifare", "read", "64"], "BLOCK must be a number from 0 to 63, not '64'"),
        (["mifare", "read", "4x"], "BLOCK must be a number from 0 to 63, not '4x'"),
        (["mifare", "read", "4", "--key", "C:FFFFFFFFFFFF"], "--key must be A:HEX or B:HEX"),
        (["mifare", "read", "4", "--key", "A:FFFF"], "--key must be A:HEX or B:HEX"),
        (["mifare", "read", "4", "--key", "A-FFFFFFFFFFFF"],
         "--key must be A:HEX or B:HEX with 6 key bytes, for example A:FFFFFFFFFFFF, "
         "not 'A-FFFFFFFFFFFF'"),
        (["mifare", "read", "4", "--key", "A:FFFFFFFFFFFF", "--key", "B"],
         "--key must be A:HEX or B:HEX"),
        (["apdu", "--card", "a", "008400"], "APDU must hold 4 to 249 bytes, not 3"),
        (["mifare", "write", "4", "0011"], "HEX must hold 16 bytes, not 2"),
        (["mifare", "write", "4", "0G" * 16], "HEX must be pairs of hex digits"),
        (["mifare", "value", "get"], "missing BLOCK"),
        (["mifare", "value", "inc", "5"], "missing N"),
        (["mifare", "value", "inc", "5", "-1"], "N must be a number from 0 to 2147483647"),
        (["mifare", "value", "set", "5", "2147483648"], "N must be a number from -2147483648"),
        (["mifare", "value", "add", "5", "1"], "mifare value takes get, inc, dec or set"),
        (["ul", "read", "16"], "PAGE must be a number from 0 to 15"),
        (["ul", "write", "4", "001122"], "HEX must hold 4 bytes, not 3"),
        (["apdu", "0084000008"], "apdu needs --card a, --card b or --card psam"),
        (["apdu", "--card", "c", "0084000008"], "apdu needs --card a"),
        (["apdu", "--card", "a"], "missing APDU"),
        (["apdu", "--card", "a", "008400000"], "APDU must be pairs of hex digits"),
        (["iso15693", "read"], "missing BLOCK"),
        (["iso15693", "read", "0", "0"], "COUNT must be a number from 1 to 256"),
        (["iso15693", "lock", "0"], "iso15693 takes inventory, info, read or write"),
        (["barcode", "3d"], "barcode takes 1d or 2d, not '3d'"),
        (["gps", "maybe"], "gps takes on or off, not 'maybe'"),
        (["backlight", "0"], "LEVEL must be a number from 1 to 10, not '0'"),
        (["backlight", "11"], "LEVEL must be a number from 1 to 10, not '11'"),
        (["version", "--key", "A:FFFFFFFFFFFF"], "--key belongs to mifare"),
        (["scan", "--card", "a"], "--card belongs to apdu"),
    ]

    def test_bad_arguments(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                run = corvane("--json", *args, device_dir="/nonexistent/corvane")
                self.assertEqual(run.status, 64, run.err)
                self.assertIn(message, run.err)
                record = run.record()
                self.assertEqual(record["result"], -1)
                self.assertIn(message, record["error"])
                self.assertNotIn("usage:", record["error"])  # the usage line is for people
                text = corvane(*args, device_dir="/nonexistent/corvane")
                self.assertEqual((text.status, text.out), (64, ""))
                self.assertIn(message, text.err)

    SUGGESTIONS = [
        (["scna"], "unknown subcommand 'scna'; did you mean 'scan'?"),
        (["mifrae", "read", "4"], "unknown subcommand 'mifrae'; did you mean 'mifare'?"),
        (["verison"], "did you mean 'version'?"),
        (["back"], "unknown subcommand 'back'; did you mean 'backlight'?"),
        (["help", "scna"], "unknown subcommand 'scna'; did you mean 'scan'?"),
        (["--jsno", "scan"], "unknown option --jsno; did you mean '--json'?"),
        (["mifare", "raed", "4"], "not 'raed'; did you mean 'read'?"),
        (["iso15693", "inventroy"], "did you mean 'inventory'?"),
        (["gsp", "on"], "unknown subcommand 'gsp'; did you mean 'gps'?"),
        # Every name a prefix begins, not one of them.
        (["ba"], "unknown subcommand 'ba'; did you mean 'barcode' or 'backlight'?"),
        (["help", "b"], "did you mean 'barcode' or 'backlight'?"),
    ]

    def test_a_mistyped_word_gets_the_nearest_name(self):
        for args, message in self.SUGGESTIONS:
            with self.subTest(args=args):
                run = corvane(*args, device_dir="/nonexistent/corvane")
                self.assertEqual(run.status, 64)
                self.assertIn(message, run.err)
        # Nothing near: no guess.
        # Two slips in a name of three letters leave little of it.
        for args in (["frobnicate"], ["mifare", "erase"], ["x"], ["gxx", "on"], ["uxx"]):
            with self.subTest(args=args):
                self.assertNotIn("did you mean", corvane(*args).err)

    def test_json_errors_of_the_command_line_itself(self):
        # A bad option ahead of --json still gets its record; so does a missing subcommand.
        for args, error in ((["--bogus", "--json", "scan"], "unknown option --bogus"),
                            (["--json"], "no subcommand given")):
            with self.subTest(args=args):
                run = corvane(*args)
                self.assertEqual(run.status, 64)
                self.assertEqual(run.record(), {"result": -1, "error": error})

    def test_help_for_every_subcommand(self):
        for sub in ["scan", "mifare", "ul", "apdu", "iso15693", "em", "barcode", "gps",
                    "backlight", "version"]:
            for args in ([sub, "--help"], ["help", sub], [sub, "read", "-h"]):
                with self.subTest(args=args):
                    run = corvane(*args)
                    self.assertEqual(run.status, 0)
                    self.assertTrue(run.out.startswith("usage: corvane " + sub), run.out)
        run = corvane("--help")
        self.assertEqual(run.status, 0)
        for sub in ["scan", "mifare", "apdu", "--device-dir", "--json", "64"]:
            self.assertIn(sub, run.out)
        # No subcommand at all is a usage error; the overview goes to standard error then.
        run = corvane()
        self.assertEqual(run.status, 64)
        self.assertIn("Subcommands", run.err)
        self.assertEqual(corvane("help").status, 0)


class DeviceTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="corvane-cli-dev-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_missing_device_directory(self):
        missing = os.path.join(self.root, "absent")
        for args in (["scan"], ["version"], ["mifare", "read", "4"], ["em"], ["gps", "on"]):
            with self.subTest(args=args):
                run = corvane("--json", *args, device_dir=missing)
                self.assertEqual(run.status, 2, run.err)
                self.assertIn("the device directory %s does not exist" % missing, run.err)
                self.assertEqual(run.record()["result"], -2)
        # The library's own rule when no --device-dir is given.
        run = corvane("em", env={"CORVANE_DEVICE_DIR": missing})
        self.assertEqual(run.status, 2)
        self.assertIn(missing, run.err)

    def test_empty_device_directory(self):
        run = corvane("version", device_dir=self.root)
        self.assertEqual(run.status, 2)
        self.assertIn("cannot open the card module: its serial port %s/COM4 does not exist"
                      % self.root, run.err)
        run = corvane("gps", "on", device_dir=self.root)
        self.assertEqual(run.status, 2)
        self.assertIn("the multi-I/O driver %s/MIO1 is not there" % self.root, run.err)

    def test_a_port_where_nobody_answers(self):
        # A pseudo-terminal with nothing behind it: the port opens, no module ever answers.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.symlink(os.ttyname(slave), os.path.join(self.root, "COM4"))
        run = corvane("--json", "version", device_dir=self.root)
        self.assertEqual(run.status, 2, run.err)
        self.assertIn("no answer from the card module (is it powered and routed?)", run.err)
        self.assertEqual(run.record()["result"], -2)
        run = corvane("em", device_dir=self.root)
        self.assertEqual(run.status, 2)
        self.assertIn("no answer from the EM reader", run.err)


if __name__ == "__main__":
    unittest.main()

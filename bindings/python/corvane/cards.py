"""The card module: ISO/IEC 14443 A with MIFARE Classic and Ultralight, CPU cards of type A
and B, the PSAM and ISO/IEC 15693 tags, its hardware version and card mode."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional

from . import _library
from ._family import Family, byte_string, int32
from ._family import lock as _lock
from .errors import Error, TagError, check

_MAX_SENT = 249  # uid, APDU: what one frame of the card module carries
_MAX_DATA = 248  # block and page data, raw tag commands


@dataclass(frozen=True)
class TypeACard:
    """A selected ISO/IEC 14443 A card: its ATQA, UID and SAK as the module delivered them."""

    atqa: bytes
    uid: bytes
    sak: bytes


@dataclass(frozen=True)
class Tag:
    """An ISO/IEC 15693 tag an inventory found. `uid` is least significant byte first, as the
    tag sends it and as the commands take it; `printed_uid` is the order printed on tags."""

    uid: bytes
    dsfid: int

    @property
    def printed_uid(self) -> str:
        return self.uid[::-1].hex(" ").upper()


@dataclass(frozen=True)
class SystemInformation:
    """A tag's system information; the fields its info flags leave out are None."""

    uid: bytes
    dsfid: Optional[int]
    afi: Optional[int]
    blocks: Optional[int]
    block_size: Optional[int]
    ic_reference: Optional[int]


def _parse_system_information(info: bytes) -> SystemInformation:
    if len(info) < 9:
        raise Error("system information: the module delivered %d bytes, not at least 9"
                    % len(info))
    flags, uid, rest = info[0], info[1:9], list(info[9:])

    def field(bit: int) -> Optional[int]:
        return rest.pop(0) if flags & bit and rest else None

    dsfid, afi = field(0x01), field(0x02)
    blocks = size = None
    if flags & 0x04 and len(rest) >= 2:
        blocks, size = rest[0] + 1, (rest[1] & 0x1F) + 1
        del rest[:2]
    return SystemInformation(uid, dsfid, afi, blocks, size, field(0x08))


class _Part:
    """One command family of an open card module."""

    def __init__(self, module: "CardModule") -> None:
        self._module = module

    def _call(self, name: str, *args: object) -> int:
        return self._module._function(name)(*args)

    def _data(self, what: str, name: str, *args: object) -> bytes:
        """Runs a command that delivers a `response`; its data."""
        response = _library.response_buffer()
        check(self._call(name, *args, response), what)
        return _library.response_data(response)


class Iso14443A(_Part):
    """ISO/IEC 14443 A activation."""

    def request(self, wakeup: bool = False) -> TypeACard:
        """Request (REQA; WUPA with `wakeup`, which halted cards answer too), anticollision and
        selection of one card; the card is selected afterwards."""
        with _lock:
            atqa = self._data("request (%s)" % ("WUPA" if wakeup else "REQA"),
                              "RF_ISO14443A_request", 1 if wakeup else 0)
            uid = self._data("anticollision", "RF_ISO14443A_anticoll")
            if not 1 <= len(uid) <= _MAX_SENT:
                raise Error("anticollision: the module delivered %d UID bytes" % len(uid))
            sak = self._data("selection", "RF_ISO14443A_select", uid, len(uid))
            return TypeACard(atqa, uid, sak)

    def halt(self) -> None:
        """Halts the selected card: it stays quiet for the next REQA."""
        with _lock:
            check(self._call("RF_ISO14443A_halt"), "halt")


class Mifare(_Part):
    """MIFARE Classic blocks and value blocks of the selected card (block numbers 0..63)."""

    def authenticate(self, block: int, key_a: Optional[bytes] = None,
                     key_b: Optional[bytes] = None) -> None:
        """Authenticates the sector of `block` with a 6-byte key A or key B (give one). A
        refused key leaves the card idle: request it again before the next try."""
        block = int32("block", block)
        if (key_a is None) == (key_b is None):
            raise TypeError("authenticate takes key_a or key_b, one of them")
        key = byte_string("key_a" if key_a is not None else "key_b",
                          key_a if key_a is not None else key_b or b"", 6, 6)
        with _lock:
            check(self._call("RF_ISO14443A_authentication", 0 if key_a is not None else 1,
                             block, key, len(key)),
                  "authentication of block %d with key %s" % (block, "A" if key_a else "B"))

    def read(self, block: int) -> bytes:
        """The 16 bytes of `block`."""
        block = int32("block", block)
        with _lock:
            return self._data("read of block %d" % block, "RF_ISO14443A_read",
                              block)

    def write(self, block: int, data: bytes) -> None:
        """Writes 16 bytes to `block`."""
        block = int32("block", block)
        data = byte_string("data", data, 16, 16)
        with _lock:
            check(self._call("RF_ISO14443A_write", block, data, len(data)),
                  "write of block %d" % block)

    def value(self, block: int) -> int:
        """The signed 32-bit value of value block `block`."""
        block = int32("block", block)
        with _lock:
            data = self._data("value read of block %d" % block, "RF_ISO14443A_readval",
                              block)
        if len(data) != 4:
            raise Error("value of block %d: the module delivered %d bytes, not 4"
                        % (block, len(data)))
        return int.from_bytes(data, "big", signed=True)

    def set_value(self, block: int, value: int) -> None:
        """Formats `block` as a value block holding `value`."""
        block = int32("block", block)
        with _lock:
            check(self._call("RF_ISO14443A_initval", block,
                             int32("value", value)), "value set of block %d" % block)

    def increment(self, block: int, amount: int, to: Optional[int] = None) -> None:
        """Adds `amount` to value block `block`, the result to block `to` (`block` itself
        unless given)."""
        self._step("RF_ISO14443A_increment", "increment", block, amount, to)

    def decrement(self, block: int, amount: int, to: Optional[int] = None) -> None:
        """Subtracts `amount` from value block `block`, the result to block `to`."""
        self._step("RF_ISO14443A_decrement", "decrement", block, amount, to)

    def restore(self, block: int) -> None:
        """Loads value block `block` into the card's transfer buffer."""
        block = int32("block", block)
        with _lock:
            check(self._call("RF_ISO14443A_restore", block),
                  "restore of block %d" % block)

    def transfer(self, block: int) -> None:
        """Stores the card's transfer buffer into `block`."""
        block = int32("block", block)
        with _lock:
            check(self._call("RF_ISO14443A_transfer", block),
                  "transfer to block %d" % block)

    def _step(self, name: str, what: str, block: int, amount: int, to: Optional[int]) -> None:
        block = int32("block", block)
        with _lock:
            check(self._call(name, block, int32("to", block if to is None else to),
                             int32("amount", amount)), "%s of block %d" % (what, block))


class Ultralight(_Part):
    """MIFARE Ultralight pages (0..15, 4 bytes each)."""

    def request(self) -> bytes:
        """Request (REQA) and Ultralight anticollision; the card's 7-byte UID."""
        with _lock:
            self._data("request (REQA)", "RF_ISO14443A_request", 0)
            return self._data("Ultralight anticollision", "RF_ISO14443A_ul_anticoll")

    def read(self, page: int) -> bytes:
        """The 4 bytes of `page`."""
        page = int32("page", page)
        with _lock:
            return self._data("read of page %d" % page, "RF_ISO14443A_read",
                              page)[:4]

    def write(self, page: int, data: bytes) -> None:
        """Writes 4 bytes to `page`."""
        page = int32("page", page)
        data = byte_string("data", data, 4, 4)
        with _lock:
            check(self._call("RF_ISO14443A_ul_write", page, data, len(data)),
                  "write of page %d" % page)


class CpuCard(_Part):
    """A processor card of type A or B: activation and APDUs."""

    def __init__(self, module: "CardModule", kind: str) -> None:
        super().__init__(module)
        self._kind = kind

    def reset(self) -> bytes:
        """Switches the module to this card type and activates the card: its answer to reset
        (type A: the ATS; type B: the ATQB)."""
        with _lock:
            self._module.set_card_mode(0 if self._kind == "A" else 1)
            return self._data("type %s reset" % self._kind,
                              "RF_ISO14443%s_cpu_reset" % self._kind)

    def apdu(self, command: bytes) -> bytes:
        """Sends one APDU (1..249 bytes) to the activated card; the card's reply, status word
        last."""
        command = byte_string("apdu", command, 1, _MAX_SENT)
        with _lock:
            return self._data("APDU to the type %s card" % self._kind,
                              "RF_ISO14443%s_cpu_command" % self._kind, command, len(command))


class Psam(_Part):
    """The PSAM behind the card module."""

    def power_on(self) -> bytes:
        """Powers the PSAM; its answer to reset."""
        with _lock:
            return self._data("PSAM power-on", "Psam_powerOn")

    def power_off(self) -> None:
        with _lock:
            check(self._call("Psam_powerOff"), "PSAM power-off")

    def apdu(self, command: bytes) -> bytes:
        """Sends one APDU of 6..249 bytes (the module's PSAM exchange takes no shorter one: pad
        a case 1 or 2 command with 00 bytes); the PSAM's reply."""
        if isinstance(command, (bytes, bytearray)) and len(command) < 6:
            raise ValueError("the PSAM takes APDUs of 6 to 249 bytes, not %d: send %s as %s "
                             "(padded with 00 to 6 bytes)" % (
                                 len(command), bytes(command).hex().upper(),
                                 bytes(command).ljust(6, b"\0").hex().upper()))
        command = byte_string("apdu", command, 6, _MAX_SENT)
        with _lock:
            return self._data("APDU to the PSAM", "Psam_command", command, len(command))


class Iso15693(_Part):
    """ISO/IEC 15693 tags. With `uid` (8 bytes, as the inventory delivers it) a command
    addresses that tag; without, any tag in the field answers."""

    def inventory(self) -> Tag:
        """One tag in the field."""
        with _lock:
            data = self._data("inventory", "RF_ISO15693_inventory", 0, 0)
        if len(data) < 10:
            raise Error("inventory: the module delivered %d bytes, not the flag, DSFID and 8 "
                        "UID bytes" % len(data))
        return Tag(data[2:10], data[1])

    def system_information(self, uid: Optional[bytes] = None) -> SystemInformation:
        mode, uid = self._address(uid)
        with _lock:
            return _parse_system_information(
                self._data("system information", "RF_ISO15693_getSystemInformation", mode, uid,
                           len(uid or b"")))

    def read(self, first: int, count: int = 1, uid: Optional[bytes] = None) -> bytes:
        """The data of `count` (1 or more) blocks from block `first`."""
        first, count = int32("first", first), _count(count)
        mode, uid = self._address(uid)
        what = "read of block %d" % first
        with _lock:
            response = _library.response_buffer()
            result = self._call("RF_ISO15693_read_sm", mode, uid, len(uid or b""),
                                first, count, response)
            self._check(result, what, mode, uid, first, count, None)
            return _library.response_data(response)

    def write(self, first: int, data: bytes, uid: Optional[bytes] = None) -> int:
        """Writes `data` (1..248 bytes) to 4-byte blocks from block `first`, the last block
        padded with zeros; the count of blocks written."""
        data = byte_string("data", data, 1, _MAX_DATA)
        first = int32("first", first)
        mode, uid = self._address(uid)
        count = (len(data) + 3) // 4
        with _lock:
            result = self._call("RF_ISO15693_write_sm", mode, uid, len(uid or b""),
                                first, count, data, len(data))
            self._check(result, "write of block %d" % first, mode, uid, first, count, 0x12)
        return count

    def lock(self, first: int, count: int = 1, uid: Optional[bytes] = None) -> None:
        """Locks `count` (1 or more) blocks from block `first` for good."""
        first, count = int32("first", first), _count(count)
        mode, uid = self._address(uid)
        with _lock:
            result = self._call("RF_ISO15693_lockBlock", mode, uid, len(uid or b""),
                                first, count)
            self._check(result, "lock of block %d" % first, mode, uid, first, count, 0x11)

    @staticmethod
    def _address(uid: Optional[bytes]) -> "tuple[int, Optional[bytes]]":
        if uid is None:
            return 0, None
        return 2, byte_string("uid", uid, 8, 8)

    def _check(self, result: int, what: str, mode: int, uid: Optional[bytes], first: int,
               count: int, locked_code: Optional[int]) -> None:
        """Raises for a failed block command. A refusal reaches the library only as the
        tag's flag byte; the tag's answers about its size and its locks tell which refusal it
        was."""
        if result <= 0 or not result & 0x01 or result > 255 or count < 1:
            check(result, what)
            return
        try:
            info = self.system_information(uid)
        except Error:
            info = None
        if info is not None and info.blocks is not None and first + count > info.blocks:
            missing = max(first, info.blocks)
            raise TagError(what, result, 0x10, "%s not available, the tag has blocks 0 to %d" % (
                _blocks(list(range(missing, first + count)), " is", " are", True),
                info.blocks - 1))
        if locked_code is not None:
            response = _library.response_buffer()
            if self._call("RF_ISO15693_getMultipleBlockSecurityStatus", mode, uid,
                          len(uid or b""), first, count, response) == 0:
                status = _library.response_data(response)[:count]
                locked = [first + i for i, s in enumerate(status) if s & 0x01]
                if locked:
                    raise TagError(what, result, locked_code,
                                   "%s locked" % _blocks(locked, " is", " are", False))
        raise TagError(what, result, None, "")


def _count(count: int) -> int:
    if int32("count", count) < 1:
        raise ValueError("count must be 1 or more, not %d" % count)
    return count


def _blocks(numbers: List[int], one: str, more: str, as_range: bool) -> str:
    if len(numbers) == 1:
        return "block %d%s" % (numbers[0], one)
    if as_range:
        return "blocks %d to %d%s" % (numbers[0], numbers[-1], more)
    return "blocks %s%s" % (", ".join(str(n) for n in numbers), more)


class CardModule(Family):
    """The 13.56 MHz card module, its command families as attributes::

        with corvane.CardModule() as m:
            card = m.iso14443a.request()
            m.mifare.authenticate(4, key_a=bytes.fromhex("A0A1A2A3A4A5"))
            data = m.mifare.read(4)
    """

    _module = "the card module"
    _init_name = "RF_ISO14443A_init"
    _free_name = "RF_ISO14443A_free"

    def __init__(self, device_dir: Optional[str] = None) -> None:
        super().__init__(device_dir)
        self.iso14443a = Iso14443A(self)
        self.mifare = Mifare(self)
        self.ultralight = Ultralight(self)
        self.cpu_a = CpuCard(self, "A")
        self.cpu_b = CpuCard(self, "B")
        self.psam = Psam(self)
        self.iso15693 = Iso15693(self)

    def hardware_version(self) -> bytes:
        """The module's version data (the simulator's: b"CVSIM RF 1.0")."""
        with _lock:
            response = _library.response_buffer()
            check(self._function("HardwareVersion_Ex")(response), "version query")
            return _library.response_data(response)

    def set_card_mode(self, mode: int) -> None:
        """Switches the module's card mode: 0 type A, 1 type B, 2 the third mode the library
        knows. Closing the module leaves the next opening in its starting mode."""
        mode = int32("mode", mode)
        with _lock:
            check(self._function("RF_ModeSwitch")(mode),
                  "switch to card mode %d" % mode)

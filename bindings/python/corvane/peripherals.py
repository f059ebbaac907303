"""The 125 kHz EM reader, the barcode engines, GPS power and the backlight level."""

from __future__ import annotations

import ctypes
import os
import sys
import time


from . import _library
from ._family import Family, device_dir, int32, lock
from .errors import Error, NoAnswer, check


class EmReader(Family):
    """The 125 kHz EM reader (it shares the card module's port and power line)."""

    _module = "the EM reader"
    _init_name = "EM125k_init"
    _free_name = "EM125k_free"

    def read(self, mode: int = 0) -> bytes:
        """The EM card's data bytes (an EM4100 card: its 5-byte ID), read with read command 0
        or 1."""
        with lock:
            response = _library.response_buffer()
            check(self._function("EM125k_read")(int32("mode", mode), response), "EM read",
                  self._module)
            return _library.response_data(response)


class _Barcode(Family):
    def _scan_once(self, buffer: "ctypes.Array[ctypes.c_uint8]") -> int:
        raise NotImplementedError

    def scan(self, timeout: float = 1.0) -> bytes:
        """The bytes of one code (with the engine's CR at the end). Scans until a code is read
        or `timeout` seconds have passed; each scan of the library waits about one second for
        a first byte, so one scan is made at least. Raises NoAnswer when nothing was read."""
        deadline = time.monotonic() + timeout
        buffer = (ctypes.c_uint8 * _library.SCAN_SIZE)()
        while True:
            with lock:
                count = self._scan_once(buffer)
            if count > 0:
                return bytes(buffer[:min(count, _library.SCAN_SIZE)])
            if count < 0:
                check(count, "barcode scan", self._module)
            if time.monotonic() >= deadline:
                raise NoAnswer("no barcode read within %g s" % timeout, self._module)


class Barcode1D(_Barcode):
    """The 1D barcode engine."""

    _module = "the 1D barcode engine"
    _init_name = "Barcode1D_init"
    _free_name = "Barcode1D_free"

    def _scan_once(self, buffer: "ctypes.Array[ctypes.c_uint8]") -> int:
        return self._function("Barcode1D_scan")(buffer)


class Barcode2D(_Barcode):
    """The 2D barcode engine. Its port is opened for each scan, so a missing port shows as a
    scan that reads nothing."""

    _module = "the 2D barcode engine"
    _init_name = "Barcode2D_init"
    _free_name = "Barcode2D_free"

    def _scan_once(self, buffer: "ctypes.Array[ctypes.c_uint8]") -> int:
        return self._function("Barcode2D_scan")(buffer, _library.SCAN_SIZE)


class Gps(Family):
    """GPS power: on while the block runs, off after it. The receiver's data is read from its
    serial port by the caller, not by the library."""

    _module = "the GPS receiver"
    _init_name = "Gps_init"
    _free_name = "Gps_free"

    def _init(self) -> bool:
        # The library drops driver requests it cannot deliver: say so instead of powering
        # nothing.
        if sys.platform != "win32" and not os.path.exists(os.path.join(device_dir(), "MIO1")):
            return False
        self._f["Gps_init"]()
        return True

    def _no_device_reason(self) -> str:
        return "cannot switch GPS power: the multi-I/O driver %s is not there" % os.path.join(
            device_dir(), "MIO1")


def get_backlight() -> int:
    """The stored backlight level. Raises corvane.Error (result -1) when no level is stored."""
    with lock:
        level: int = _library.functions()["GetBackLightLevel"]()
    if level < 0:
        raise Error("no backlight level is stored (the settings key or its value is missing)",
                    level)
    return level


def set_backlight(level: int) -> None:
    """Stores backlight level 1..10. Raises ValueError for another level and corvane.Error
    when it could not be stored (no settings key, a refused write)."""
    if not isinstance(level, int) or isinstance(level, bool) or not 1 <= level <= 10:
        raise ValueError("the backlight level must be 1 to 10, not %r" % (level,))
    with lock:
        stored = _library.functions()["SetBackLightLevel"](int32("level", level))
    if not stored:
        raise Error("backlight level %d not stored (no settings key, or a refused write)"
                    % level)



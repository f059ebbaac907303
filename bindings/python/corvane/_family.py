"""What every module family shares: opening it (one at a time, process-wide), closing it, and
the checks of the values a caller passes on to the library."""

from __future__ import annotations

import os
import sys
import threading
from types import TracebackType
from typing import Any, Callable, Dict, Optional, Type, TypeVar

from . import _library
from .errors import Error, InUse, NoDevice

# Held by every method for all of its library calls, so that what one method does (request,
# anticollision and selection; a tag error's questions to the tag) is never interleaved with
# another thread's calls. Hold it yourself around a sequence of methods that must stay whole,
# such as an authentication and the reads behind it. Reentrant.
lock = threading.RLock()

_state = threading.Lock()  # guards _open_family only; never held across a library call
_open_family: Optional["Family"] = None

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

F = TypeVar("F", bound="Family")


def int32(name: str, value: int) -> int:
    """`value` as the library's int32_t; ctypes would wrap a larger one silently."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    if not INT32_MIN <= value <= INT32_MAX:
        raise ValueError("%s must fit in 32 bits, not %d" % (name, value))
    return value


def byte_string(name: str, value: bytes, shortest: int, longest: int) -> bytes:
    """`value` as bytes of a length the C call accepts."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError("%s must be bytes, not %s" % (name, type(value).__name__))
    value = bytes(value)
    if not shortest <= len(value) <= longest:
        if shortest == longest:
            raise ValueError("%s must hold %d bytes, not %d" % (name, shortest, len(value)))
        raise ValueError("%s must hold %d to %d bytes, not %d"
                         % (name, shortest, longest, len(value)))
    return value


def device_dir() -> str:
    """The folder of the module nodes the library opens on Linux."""
    return os.environ.get("CORVANE_DEVICE_DIR") or "/dev/corvane"


class Family:
    """A module family: a context manager that powers its module up on entry and down on exit.

    Only one family is open at a time in a process (the library's families share one serial
    port); opening another raises InUse and leaves the open one working. `device_dir`, when
    given, sets CORVANE_DEVICE_DIR for the whole process before the module is opened."""

    _module = "the module"
    _init_name = ""
    _free_name = ""

    def __init__(self, device_dir: Optional[str] = None) -> None:
        self._device_dir = device_dir
        self._f: Dict[str, Any] = {}

    def open(self: F) -> F:
        """Powers the module up and opens its port; what entering a `with` block does."""
        global _open_family
        with _state:
            if _open_family is not None:
                raise InUse("cannot open %s: %s is open (one module family at a time)"
                            % (self._module, type(_open_family).__name__))
            _open_family = self
        try:
            self._f = _library.functions()
            if self._device_dir is not None:
                os.environ["CORVANE_DEVICE_DIR"] = os.fspath(self._device_dir)
            with lock:
                opened = self._init()
            if not opened:
                raise NoDevice(self._no_device_reason())
        except BaseException:
            with _state:
                _open_family = None
            raise
        return self

    def close(self) -> None:
        """Powers the module down and closes its port; safe to call again."""
        global _open_family
        with _state:
            if _open_family is not self:
                return
        with lock:
            self._f[self._free_name]()
        with _state:
            _open_family = None

    def __enter__(self: F) -> F:
        return self.open()

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    @property
    def is_open(self) -> bool:
        return _open_family is self

    def _init(self) -> bool:
        return bool(self._f[self._init_name]())

    def _no_device_reason(self) -> str:
        if sys.platform == "win32":
            return "cannot open %s: its serial port COM4 did not open" % self._module
        port = os.path.join(device_dir(), "COM4")
        if not os.path.exists(port):
            return "cannot open %s: its serial port %s does not exist" % (self._module, port)
        return "cannot open %s: its serial port %s did not open" % (self._module, port)

    def _function(self, name: str) -> Callable[..., int]:
        if _open_family is not self:
            raise Error("%s is not open: use %s in a with block" % (self._module,
                                                                    type(self).__name__))
        function: Callable[..., int] = self._f[name]
        return function

"""Loading libcorvane and the one table of its C exports.

Every export is declared here once, by name, result type and argument types, so that ctypes
converts and checks each call; a test holds the table against the header and the library's
export list."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Any, Dict, List, Optional, Sequence, Tuple, Type

# The byte counts the header promises: every `response` has room for 252 bytes (a count, then
# at most 251 data bytes), a 1D scan for 25500.
RESPONSE_SIZE = 252
SCAN_SIZE = 25500

_u8 = ctypes.c_uint8
_i32 = ctypes.c_int32
# Bytes the call only reads: Python's bytes pass as they are (None as NULL).
_in = ctypes.c_char_p
# A buffer the call writes: an array of c_uint8 the binding owns.
_out = ctypes.POINTER(ctypes.c_uint8)

CType = Optional[Type[Any]]
Export = Tuple[str, CType, Sequence[Type[Any]]]

# name, result, arguments: in the header's order.
EXPORTS: List[Export] = [
    # Line control, serial routing and module port speed
    ("SerialPortSwitch_Ex", None, [_u8]),
    ("SerialPortControl_Ex", None, [_u8, _u8]),
    ("SerialPortFunctionSwitch_Ex", _u8, [_i32]),
    ("SerialPortSetBaudRate_Ex", _u8, [_i32]),
    # ISO/IEC 14443 A
    ("RF_ISO14443A_init", _u8, []),
    ("RF_ISO14443A_free", None, []),
    ("RF_ISO14443A_request", _i32, [_i32, _out]),
    ("RF_ISO14443A_request_Ex", _i32, [_i32, _out]),
    ("RF_ISO14443A_anticoll", _i32, [_out]),
    ("RF_ISO14443A_select", _i32, [_in, _i32, _out]),
    ("RF_ISO14443A_halt", _i32, []),
    ("RF_ISO14443A_authentication", _i32, [_i32, _i32, _in, _i32]),
    ("RF_ISO14443A_read", _i32, [_i32, _out]),
    ("RF_ISO14443A_write", _i32, [_i32, _in, _i32]),
    ("RF_ISO14443A_initval", _i32, [_i32, _i32]),
    ("RF_ISO14443A_readval", _i32, [_i32, _out]),
    ("RF_ISO14443A_decrement", _i32, [_i32, _i32, _i32]),
    ("RF_ISO14443A_increment", _i32, [_i32, _i32, _i32]),
    ("RF_ISO14443A_restore", _i32, [_i32]),
    ("RF_ISO14443A_transfer", _i32, [_i32]),
    ("RF_ISO14443A_ul_anticoll", _i32, [_out]),
    ("RF_ISO14443A_ul_write", _i32, [_i32, _in, _i32]),
    # CPU cards and PSAM
    ("RF_ISO14443A_cpu_reset", _i32, [_out]),
    ("RF_ISO14443A_cpu_command", _i32, [_in, _i32, _out]),
    ("RF_ISO14443B_cpu_reset", _i32, [_out]),
    ("RF_ISO14443B_cpu_command", _i32, [_in, _i32, _out]),
    ("Psam_init", _u8, []),
    ("Psam_free", None, []),
    ("Psam_powerOn", _i32, [_out]),
    ("Psam_powerOff", _i32, []),
    ("Psam_command", _i32, [_in, _i32, _out]),
    # ISO/IEC 15693
    ("RF_ISO15693_init", _u8, []),
    ("RF_ISO15693_free", None, []),
    ("RF_ISO15693_inventory", _i32, [_i32, _i32, _out]),
    ("RF_ISO15693_anticollInventory", _i32, [_out]),
    ("RF_ISO15693_stayQuiet", _i32, [_in, _i32]),
    ("RF_ISO15693_select", _i32, [_in, _i32]),
    ("RF_ISO15693_resetToReady", _i32, [_i32, _in, _i32]),
    ("RF_ISO15693_transferCommand", _i32, [_in, _i32, _out]),
    # ISO/IEC 15693 blocks and attributes
    ("RF_ISO15693_read_sm", _i32, [_i32, _in, _i32, _i32, _i32, _out]),
    ("RF_ISO15693_write_sm", _i32, [_i32, _in, _i32, _i32, _i32, _in, _i32]),
    ("RF_ISO15693_lockBlock", _i32, [_i32, _in, _i32, _i32, _i32]),
    ("RF_ISO15693_writeAFI", _i32, [_i32, _in, _i32, _i32]),
    ("RF_ISO15693_lockAFI", _i32, [_i32, _in, _i32]),
    ("RF_ISO15693_writeDSFID", _i32, [_i32, _in, _i32, _i32]),
    ("RF_ISO15693_lockDSFID", _i32, [_i32, _in, _i32]),
    ("RF_ISO15693_getSystemInformation", _i32, [_i32, _in, _i32, _out]),
    ("RF_ISO15693_getMultipleBlockSecurityStatus", _i32, [_i32, _in, _i32, _i32, _i32, _out]),
    # 125 kHz EM reader
    ("EM125k_init", _u8, []),
    ("EM125k_free", None, []),
    ("EM125k_read", _i32, [_i32, _out]),
    # Barcode engines and GPS
    ("Barcode1D_init", _u8, []),
    ("Barcode1D_free", None, []),
    ("Barcode1D_scan", _i32, [_out]),
    ("Barcode2D_init", _u8, []),
    ("Barcode2D_free", None, []),
    ("Barcode2D_scan", _i32, [_out, _i32]),
    ("Gps_init", None, []),
    ("Gps_free", None, []),
    # Device settings
    ("GetBackLightLevel", _i32, []),
    ("SetBackLightLevel", _u8, [_i32]),
    ("HardwareVersion_Ex", _i32, [_out]),
    ("RF_ModeSwitch", _i32, [_i32]),
]

# The library's C++ sample exports (a class, a C++ function and a variable) are for C++
# callers; the package binds the C API only.
LEFT_OUT = ["CCorvane::CCorvane()", "CCorvane::operator=(CCorvane const&)", "fnCorvane()",
            "nCorvane"]


def library_name() -> str:
    """What the loader is asked for: CORVANE_LIBRARY when set (a path or a name), else the
    library by its SONAME, as a program linked against it would find it."""
    explicit = os.environ.get("CORVANE_LIBRARY")
    if explicit:
        return explicit
    return "corvane.dll" if sys.platform == "win32" else "libcorvane.so.1"


def bind(library: ctypes.CDLL) -> Dict[str, Any]:
    """The table's functions of `library`, each with its result and argument types set."""
    functions: Dict[str, Any] = {}
    for name, restype, argtypes in EXPORTS:
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = list(argtypes)
        functions[name] = function
    return functions


_functions: Optional[Dict[str, Any]] = None


def functions() -> Dict[str, Any]:
    """The bound exports, the library loaded on first use. CDLL, not PyDLL: the interpreter
    lock is released for the length of every call, so other threads run while a module is
    waited for."""
    global _functions
    if _functions is None:
        name = library_name()
        try:
            library = ctypes.CDLL(name)
        except OSError as e:
            raise ImportError("cannot load the corvane library %s: %s (install libcorvane1, "
                              "or set CORVANE_LIBRARY to its path)" % (name, e)) from e
        _functions = bind(library)
    return _functions


def response_buffer() -> "ctypes.Array[ctypes.c_uint8]":
    return (ctypes.c_uint8 * RESPONSE_SIZE)()


def response_data(buffer: "ctypes.Array[ctypes.c_uint8]") -> bytes:
    """The data a `response` holds: its count byte says how many follow (never past the end)."""
    count = min(buffer[0], RESPONSE_SIZE - 1)
    return bytes(buffer[1:1 + count])

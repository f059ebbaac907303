"""corvane: the handheld terminal's modules from Python, over the C library libcorvane.

Each module family is a context manager that powers its module up and down::

    import corvane
    with corvane.CardModule() as m:
        card = m.iso14443a.request()
        m.mifare.authenticate(4, key_a=bytes.fromhex("A0A1A2A3A4A5"))
        print(card.uid.hex(), m.mifare.read(4).hex())

Families: CardModule (iso14443a, mifare, ultralight, cpu_a, cpu_b, psam, iso15693,
hardware_version, set_card_mode), EmReader, Barcode1D, Barcode2D, Gps; get_backlight and
set_backlight. Bytes go in and come out; failures raise corvane.Error and its subclasses.

The library is loaded on first use: the file CORVANE_LIBRARY names when set, else
libcorvane.so.1 (corvane.dll on Windows) wherever the system's loader finds it. Its calls
release the interpreter lock, so other threads run while a module is waited for.

Threads: one family is open at a time in a process (InUse otherwise). Each method is whole
(it holds corvane.lock for all its calls); hold corvane.lock yourself around a sequence of
methods that must not be interleaved with other threads' calls.
"""

from ._family import Family, lock
from .cards import (CardModule, CpuCard, Iso14443A, Iso15693, Mifare, Psam, SystemInformation,
                    Tag, TypeACard, Ultralight)
from .errors import ArgumentRejected, Error, InUse, ModuleStatus, NoAnswer, NoDevice, TagError
from .peripherals import Barcode1D, Barcode2D, EmReader, Gps, get_backlight, set_backlight

__version__ = "1.0.0"

__all__ = [
    "ArgumentRejected", "Barcode1D", "Barcode2D", "CardModule", "CpuCard", "EmReader", "Error",
    "Family", "Gps", "InUse", "Iso14443A", "Iso15693", "Mifare", "ModuleStatus", "NoAnswer",
    "NoDevice", "Psam", "SystemInformation", "Tag", "TagError", "TypeACard", "Ultralight",
    "get_backlight", "lock", "set_backlight",
]

"""Every kind of failure: the exception, its result, and that a caller's bad argument never
reaches the library (nothing is sent)."""

from __future__ import annotations

import os
from typing import Any, Callable, Type

import pytest

import corvane
from conftest import frames_sent

TAG_UID = bytes.fromhex("78563412500104E0")


@pytest.mark.parametrize("family, reason", [
    (corvane.CardModule, "cannot open the card module: its serial port {}/COM4 does not exist"),
    (corvane.EmReader, "cannot open the EM reader: its serial port {}/COM4 does not exist"),
    (corvane.Barcode1D, "its serial port {}/COM4 does not exist"),
    (corvane.Gps, "cannot switch GPS power: the multi-I/O driver {}/MIO1 is not there"),
])
def test_no_device(tmp_path: Any, family: Type[corvane.Family], reason: str) -> None:
    with pytest.raises(corvane.NoDevice) as missing:
        family(device_dir=str(tmp_path)).open()
    assert reason.format(tmp_path) in str(missing.value)
    assert missing.value.result is None
    # The failed opening leaves no family open.
    assert not corvane._family._open_family


def test_no_answer(silent_port: str) -> None:
    with corvane.CardModule(device_dir=silent_port) as m:
        with pytest.raises(corvane.NoAnswer) as silent:
            m.hardware_version()
    assert silent.value.result == -2
    assert str(silent.value) == ("version query: no answer from the card module (is it powered "
                                 "and routed?)")


def test_one_family_at_a_time(field: Any) -> None:
    with corvane.CardModule(device_dir=field.device_dir) as m:
        for other in (corvane.EmReader(), corvane.CardModule(), corvane.Gps()):
            with pytest.raises(corvane.InUse, match="CardModule is open"):
                other.open()
            with pytest.raises(corvane.InUse):
                m.open()
        assert m.hardware_version() == b"CVSIM RF 1.0"  # still working
    with corvane.EmReader() as em:
        assert em.read() == bytes.fromhex("0102030405")
        with pytest.raises(corvane.Error, match="the card module is not open"):
            m.hardware_version()


@pytest.mark.parametrize("command, result", [
    (lambda m: m.mifare.read(64), -1),
    (lambda m: m.set_card_mode(3), -1),
    (lambda m: (m.iso14443a.request(), m.mifare.read(4)), 3),  # not authenticated
])
def test_results_of_the_library(module: corvane.CardModule, command: Callable[[Any], Any],
                                result: int) -> None:
    with pytest.raises(corvane.Error) as failed:
        command(module)
    assert failed.value.result == result
    assert isinstance(failed.value, corvane.ArgumentRejected if result == -1
                      else corvane.ModuleStatus)
    assert isinstance(failed.value, ValueError) == (result == -1)


# A caller's argument the binding turns down itself: too long for the C call's buffer, of a
# length the command cannot take, or a number that ctypes would wrap into another one.
@pytest.mark.parametrize("command, kind, message", [
    (lambda m: m.mifare.write(4, bytes(15)), ValueError, "data must hold 16 bytes, not 15"),
    (lambda m: m.mifare.authenticate(4, key_a=bytes(5)), ValueError, "key_a must hold 6 bytes"),
    (lambda m: m.mifare.authenticate(4), TypeError, "key_a or key_b"),
    (lambda m: m.mifare.authenticate(4, key_a=bytes(6), key_b=bytes(6)), TypeError, "one of"),
    (lambda m: m.mifare.read(2**32 + 4), ValueError, "block must fit in 32 bits"),
    (lambda m: m.mifare.set_value(5, -(2**31) - 1), ValueError, "value must fit in 32 bits"),
    (lambda m: m.mifare.read("4"), TypeError, "block must be an int, not str"),
    (lambda m: m.cpu_a.apdu(bytes(250)), ValueError, "apdu must hold 1 to 249 bytes, not 250"),
    (lambda m: m.cpu_b.apdu(b""), ValueError, "apdu must hold 1 to 249 bytes, not 0"),
    (lambda m: m.cpu_a.apdu("0084000008"), TypeError, "apdu must be bytes, not str"),
    (lambda m: m.psam.apdu(bytes(250)), ValueError, "apdu must hold 6 to 249 bytes, not 250"),
    (lambda m: m.ultralight.write(6, bytes(5)), ValueError, "data must hold 4 bytes"),
    (lambda m: m.iso15693.read(0, uid=bytes(7)), ValueError, "uid must hold 8 bytes, not 7"),
    (lambda m: m.iso15693.write(0, bytes(249)), ValueError, "data must hold 1 to 248 bytes"),
    (lambda m: m.iso15693.write(0, b""), ValueError, "data must hold 1 to 248 bytes"),
    (lambda m: m.iso15693.read(0, 0, uid=TAG_UID), ValueError, "count must be 1 or more"),
    (lambda m: m.iso15693.lock(0, -1), ValueError, "count must be 1 or more, not -1"),
])
def test_bad_arguments_send_nothing(field: Any, module: corvane.CardModule,
                                    command: Callable[[Any], Any], kind: Type[Exception],
                                    message: str) -> None:
    sent = frames_sent(field)
    with pytest.raises(kind, match=message):
        command(module)
    assert frames_sent(field) == sent


def test_a_device_dir_names_the_folder_for_the_process(field: Any,
                                                       monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("CORVANE_DEVICE_DIR", "/nonexistent/corvane")
    with corvane.CardModule(device_dir=field.device_dir) as m:
        assert m.hardware_version() == b"CVSIM RF 1.0"
    assert os.environ["CORVANE_DEVICE_DIR"] == field.device_dir

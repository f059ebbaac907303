"""The EM reader, the barcode engines, GPS power and the backlight level."""

from __future__ import annotations

import os
from typing import Any, Type

import pytest

import corvane
from conftest import BARCODE, StartSimulator


def test_em_reader(field: Any) -> None:
    with corvane.EmReader(device_dir=field.device_dir) as em:
        assert em.read() == bytes.fromhex("0102030405")
        with pytest.raises(corvane.ArgumentRejected):
            em.read(2)


@pytest.mark.parametrize("engine", [corvane.Barcode1D, corvane.Barcode2D])
def test_barcode_engines(start_simulator: StartSimulator, engine: Type[Any]) -> None:
    with engine(device_dir=start_simulator([], BARCODE).device_dir) as scanner:
        assert scanner.scan() == (BARCODE + "\r").encode()
        assert scanner.scan(timeout=5) == (BARCODE + "\r").encode()


@pytest.mark.parametrize("engine", [corvane.Barcode1D, corvane.Barcode2D])
def test_no_barcode_within_the_timeout(start_simulator: StartSimulator,
                                       engine: Type[Any]) -> None:
    with engine(device_dir=start_simulator([]).device_dir) as scanner:
        with pytest.raises(corvane.NoAnswer) as nothing:
            scanner.scan(timeout=0)
    assert nothing.value.result == -2
    assert "no barcode read" in str(nothing.value)


def test_gps_power_follows_the_block(field: Any) -> None:
    with corvane.Gps(device_dir=field.device_dir):
        # Line 3 on (lines 0..7 at F8), then route 3.
        assert "MIO1  06 01 03" in field.log_with("MIO1  06 01 03")
        assert "MIO1  0A 01 F8" in field.log()
    assert "MIO1  0A 01 F0" in field.log_with("MIO1  0A 01 F0")


def test_backlight(tmp_path: Any, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path))
    with pytest.raises(corvane.Error) as missing:
        corvane.get_backlight()
    assert missing.value.result == -1
    with pytest.raises(corvane.Error, match="not stored"):
        corvane.set_backlight(3)  # no settings key: the library never creates it
    os.makedirs(tmp_path / "corvane/HKEY_CURRENT_USER/ControlPanel/BackLight")
    corvane.set_backlight(7)
    assert corvane.get_backlight() == 7
    for level in (0, 11, True):
        with pytest.raises(ValueError):
            corvane.set_backlight(level)
    assert corvane.get_backlight() == 7

"""Fixtures of the package's tests: the simulator with the card files of the tool's end-to-end
tests, a card module open on it, and a serial port where nobody answers.

Environment: CORVANE_LIBRARY (the library built), CORVANE_SIM, CORVANE_SIM_CARDS,
CORVANE_SIM_TESTING (the folder of simulator.py) and CORVANE_SOURCE_DIR (the repository)."""

from __future__ import annotations

import os
import pty
import re
import shutil
import sys
import tempfile
from typing import Any, Callable, Iterator, List, Optional

import pytest

import corvane

sys.path.insert(0, os.environ["CORVANE_SIM_TESTING"])
from simulator import Simulator  # type: ignore[import]  # noqa: E402

SIM = os.environ["CORVANE_SIM"]
CARDS = os.environ["CORVANE_SIM_CARDS"]
SOURCE = os.environ["CORVANE_SOURCE_DIR"]
ALL_CARDS = sorted(f for f in os.listdir(CARDS) if f.endswith(".card"))
BARCODE = "4006381333931"

StartSimulator = Callable[..., Any]


@pytest.fixture
def start_simulator() -> Iterator[StartSimulator]:
    """start_simulator(cards, barcode=None): a running simulator, stopped after the test."""
    running: List[Any] = []

    def start(cards: List[str], barcode: Optional[str] = None) -> Any:
        sim = Simulator(SIM, cards, barcode=barcode, card_dir=CARDS).__enter__()
        running.append(sim)
        return sim

    yield start
    for sim in running:
        sim.__exit__(None, None, None)


@pytest.fixture
def field(start_simulator: StartSimulator) -> Any:
    """Every card file in the field and a barcode for the engines."""
    return start_simulator(ALL_CARDS, BARCODE)


@pytest.fixture
def module(field: Any) -> Iterator[corvane.CardModule]:
    with corvane.CardModule(device_dir=field.device_dir) as m:
        yield m


@pytest.fixture
def silent_port() -> Iterator[str]:
    """A device folder whose COM4 opens and never answers (a pseudo-terminal nobody reads)."""
    root = tempfile.mkdtemp(prefix="corvane-python-silent-")
    master, slave = pty.openpty()
    os.symlink(os.ttyname(slave), os.path.join(root, "COM4"))
    yield root
    os.close(master)
    os.close(slave)
    shutil.rmtree(root, ignore_errors=True)


@pytest.fixture(autouse=True)
def no_family_left_open() -> Iterator[None]:
    """A test that leaves a family open would make every later one fail with InUse."""
    yield
    assert corvane._family._open_family is None


def frames_sent(sim: Any) -> int:
    """How many card module frames the simulator has received."""
    return len(re.findall(r"COM4> A5 02 ", sim.log()))

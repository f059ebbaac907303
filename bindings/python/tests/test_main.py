"""`python3 -m corvane scan`, the package's demonstration."""

from __future__ import annotations

import os
import subprocess
import sys
from typing import Any


def test_main_scan(field: Any) -> None:
    run = subprocess.run([sys.executable, "-m", "corvane", "scan"], capture_output=True,
                         text=True, timeout=60, env=dict(os.environ,
                                                         CORVANE_DEVICE_DIR=field.device_dir))
    assert run.returncode == 0, run.stderr
    assert sorted(line.split()[0] + " " + line.split()[2] for line in run.stdout.splitlines()) == [
        "em 0102030405", "iso14443a 04A2195C3B2D80", "iso14443a 08123456", "iso14443a 5A3C910E",
        "iso14443b 12345678", "iso15693 78563412500104E0"]

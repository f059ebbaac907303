"""Threads: the interpreter lock is released while the library waits, and corvane.lock keeps a
sequence of methods whole."""

from __future__ import annotations

import threading
import time
from typing import List

import corvane


def test_other_threads_run_during_a_long_call(silent_port: str) -> None:
    stamps: List[float] = []
    stop = threading.Event()

    def count() -> None:
        while not stop.is_set():
            stamps.append(time.monotonic())

    with corvane.CardModule(device_dir=silent_port) as m:
        counter = threading.Thread(target=count)
        counter.start()
        try:
            start = time.monotonic()
            try:
                m.hardware_version()  # about one second of polling a silent port
            except corvane.NoAnswer:
                pass
            end = time.monotonic()
        finally:
            stop.set()
            counter.join()
    # With the interpreter lock held through the call the counter could run only at its
    # edges; released, it ran all through the middle.
    middle = [s for s in stamps if start + (end - start) / 4 < s < end - (end - start) / 4]
    assert end - start > 0.5
    assert len(middle) > 1000


def test_the_lock_keeps_a_sequence_whole(module: corvane.CardModule) -> None:
    done = threading.Event()

    def other() -> None:
        module.hardware_version()
        done.set()

    with corvane.lock:
        card = module.iso14443a.request()
        worker = threading.Thread(target=other)
        worker.start()
        assert not done.wait(0.3)  # waits for the lock
        assert module.iso14443a.request(wakeup=True).uid == card.uid
    assert done.wait(30)
    worker.join()


"""The card module's families against the simulator, with the card files and the answers of
the corvane tool's end-to-end tests."""

from __future__ import annotations

from typing import Any, Callable

import pytest

import corvane
from conftest import StartSimulator, frames_sent

KEY_A1 = bytes.fromhex("A0A1A2A3A4A5")  # sector 1 of classic1k.card: reads and debits
KEY_B1 = bytes.fromhex("B0B1B2B3B4B5")  # sector 1: also writes and charges
DEFAULT_KEY = bytes.fromhex("FFFFFFFFFFFF")
DEMO_BLOCK = bytes.fromhex("434F5256414E452044454D4F00000000")
TAG_UID = bytes.fromhex("78563412500104E0")


@pytest.fixture
def classic(start_simulator: StartSimulator) -> Any:
    with corvane.CardModule(device_dir=start_simulator(["classic1k.card"]).device_dir) as m:
        yield m


def sector1(m: corvane.CardModule, **key: bytes) -> None:
    m.iso14443a.request()
    m.mifare.authenticate(4, **key)


def test_type_a_cards_one_after_another(module: corvane.CardModule) -> None:
    found = []
    for _ in range(3):
        card = module.iso14443a.request()
        found.append((card.uid.hex().upper(), card.sak.hex().upper()))
        module.iso14443a.halt()
    assert sorted(found) == [("04A2195C3B2D80", "00"), ("08123456", "20"), ("5A3C910E", "08")]
    # All halted: REQA finds none, WUPA wakes one again.
    with pytest.raises(corvane.ModuleStatus) as refused:
        module.iso14443a.request()
    assert (refused.value.status, refused.value.name) == (1, "no card or tag answered")
    assert module.iso14443a.request(wakeup=True).uid


def test_mifare_read_write_and_keys(classic: corvane.CardModule) -> None:
    card = classic.iso14443a.request()
    assert (card.uid, card.atqa, card.sak) == (bytes.fromhex("5A3C910E"), b"\x04\x00", b"\x08")
    with pytest.raises(corvane.ModuleStatus) as refused:
        classic.mifare.authenticate(4, key_a=DEFAULT_KEY)
    assert str(refused.value) == ("authentication of block 4 with key A failed: module status 2 "
                                  "(authentication failed)")
    sector1(classic, key_a=KEY_A1)
    assert classic.mifare.read(4) == DEMO_BLOCK
    data = bytes(range(16))
    sector1(classic, key_b=KEY_B1)
    classic.mifare.write(6, data)
    sector1(classic, key_a=KEY_A1)
    assert classic.mifare.read(6) == data
    with pytest.raises(corvane.ModuleStatus, match="write of block 6 failed: module status 4 "
                                                   r"\(denied\)"):
        classic.mifare.write(6, bytes(16))  # key A of sector 1 reads only


def test_mifare_value_block(classic: corvane.CardModule) -> None:
    sector1(classic, key_a=KEY_A1)
    assert classic.mifare.value(5) == 1000
    with pytest.raises(corvane.ModuleStatus) as refused:
        classic.mifare.value(4)
    assert refused.value.name == "not a value block"
    sector1(classic, key_b=KEY_B1)
    classic.mifare.increment(5, 250)
    assert classic.mifare.value(5) == 1250
    classic.mifare.set_value(6, -7)
    assert classic.mifare.value(6) == -7
    # Decrement into another block, then restore and transfer block 6 back over block 5.
    classic.mifare.decrement(5, 1, to=6)
    assert (classic.mifare.value(5), classic.mifare.value(6)) == (1250, 1249)
    classic.mifare.restore(6)
    classic.mifare.transfer(5)
    assert classic.mifare.value(5) == 1249


def test_ultralight(start_simulator: StartSimulator) -> None:
    with corvane.CardModule(device_dir=start_simulator(["ultralight.card"]).device_dir) as m:
        assert m.ultralight.request() == bytes.fromhex("04A2195C3B2D80")
        assert m.ultralight.read(4) == b"TICK"
        m.ultralight.write(6, bytes.fromhex("0A0B0C0D"))
        assert m.ultralight.read(6) == bytes.fromhex("0A0B0C0D")
        with pytest.raises(corvane.ModuleStatus, match="write of page 4 failed: module status 4"):
            m.ultralight.write(4, bytes(4))


def test_cpu_cards(module: corvane.CardModule) -> None:
    assert module.cpu_a.reset() == bytes.fromhex("0F7880900220900000000000123456")
    challenge = module.cpu_a.apdu(bytes.fromhex("0084000008"))
    assert (len(challenge), challenge[-2:]) == (10, b"\x90\x00")
    assert module.cpu_a.apdu(bytes.fromhex("00A40000023F00")) == b"\x90\x00"
    assert module.cpu_a.apdu(bytes.fromhex("00A40000")) == b"\x67\x00"  # case 1 as it is
    # Type B needs the module in card mode B, which its reset switches to; and back for A.
    assert module.cpu_b.reset() == bytes.fromhex("501234567800000000007171")
    assert module.cpu_b.apdu(bytes.fromhex("00A40000020015")) == b"\x90\x00"
    assert module.cpu_b.apdu(bytes.fromhex("00B0000004")) == bytes.fromhex("010203049000")
    assert module.cpu_a.reset() == bytes.fromhex("0F7880900220900000000000123456")


def test_psam(field: Any, module: corvane.CardModule) -> None:
    assert module.psam.power_on()[:4] == bytes.fromhex("3B6A0002")
    reply = module.psam.apdu(bytes.fromhex("008400000800"))
    assert reply[-2:] == b"\x90\x00"
    sent = frames_sent(field)
    with pytest.raises(ValueError, match="the PSAM takes APDUs of 6 to 249 bytes, not 5: send "
                                         "0084000008 as 008400000800"):
        module.psam.apdu(bytes.fromhex("0084000008"))
    assert frames_sent(field) == sent
    module.psam.power_off()
    with pytest.raises(corvane.ModuleStatus) as refused:
        module.psam.apdu(bytes.fromhex("008400000800"))
    assert refused.value.name == "not activated"


def test_iso15693_inventory_read_write_lock(module: corvane.CardModule) -> None:
    tag = module.iso15693.inventory()
    assert (tag.uid, tag.dsfid, tag.printed_uid) == (TAG_UID, 0, "E0 04 01 50 12 34 56 78")
    info = module.iso15693.system_information(tag.uid)
    assert (info.uid, info.afi, info.blocks, info.block_size) == (TAG_UID, 7, 28, 4)
    assert module.iso15693.read(0, 3, uid=tag.uid).hex().upper() == "111111112222222233333333"
    assert module.iso15693.read(1) == bytes.fromhex("22222222")  # unaddressed
    assert module.iso15693.write(2, bytes.fromhex("AABBCCDD0102"), uid=tag.uid) == 2
    assert module.iso15693.read(2, 2, uid=tag.uid) == bytes.fromhex("AABBCCDD01020000")
    module.iso15693.lock(3, uid=tag.uid)
    with pytest.raises(corvane.TagError) as refused:
        module.iso15693.write(3, bytes(4), uid=tag.uid)
    assert (refused.value.flag, refused.value.code) == (1, 0x12)
    with pytest.raises(corvane.TagError) as refused:
        module.iso15693.lock(3, uid=tag.uid)
    assert refused.value.code == 0x11
    assert "(tag error 11: already locked)" in str(refused.value)


LOCKED = "(tag error 12: locked)"
MISSING = "not available, the tag has blocks 0 to 27 (tag error 10: block not available)"


@pytest.mark.parametrize("command, message", [
    (lambda t, u: t.write(0, bytes(4), uid=u),
     "write of block 0 refused by the tag (flag byte 01): block 0 is locked " + LOCKED),
    (lambda t, u: t.write(1, bytes(8), uid=u),
     "write of block 1 refused by the tag (flag byte 01): block 1 is locked " + LOCKED),
    (lambda t, u: t.write(0, bytes(8), uid=u),
     "write of block 0 refused by the tag (flag byte 01): blocks 0, 1 are locked " + LOCKED),
    (lambda t, u: t.read(40, uid=u),
     "read of block 40 refused by the tag (flag byte 01): block 40 is " + MISSING),
    (lambda t, u: t.read(26, 4, uid=u),
     "read of block 26 refused by the tag (flag byte 01): blocks 28 to 29 are " + MISSING),
    (lambda t, u: t.write(27, bytes(8), uid=u),
     "write of block 27 refused by the tag (flag byte 01): block 28 is " + MISSING),
    (lambda t, u: t.write(0, bytes(4)),  # unaddressed: the same questions, unaddressed
     "write of block 0 refused by the tag (flag byte 01): block 0 is locked " + LOCKED),
])
def test_tag_refusals_are_named_as_the_tool_names_them(
        start_simulator: StartSimulator, command: Callable[[corvane.Iso15693, bytes], Any],
        message: str) -> None:
    with corvane.CardModule(device_dir=start_simulator(["iso15693.card"]).device_dir) as m:
        with pytest.raises(corvane.TagError) as refused:
            command(m.iso15693, TAG_UID)
        assert str(refused.value) == message
        assert isinstance(refused.value, corvane.ModuleStatus)
        assert refused.value.result == 1


def test_no_tag_is_a_module_status_with_the_flag_left_open(
        start_simulator: StartSimulator) -> None:
    with corvane.CardModule(device_dir=start_simulator([]).device_dir) as m:
        with pytest.raises(corvane.TagError) as refused:
            m.iso15693.read(0, uid=TAG_UID)
    assert refused.value.code is None
    assert "module status 1 (no card or tag answered) or the tag's flag byte 01" in str(
        refused.value)


def test_hardware_version_and_card_mode(module: corvane.CardModule) -> None:
    assert module.hardware_version() == b"CVSIM RF 1.0"
    module.set_card_mode(1)
    with pytest.raises(corvane.ArgumentRejected):
        module.set_card_mode(3)

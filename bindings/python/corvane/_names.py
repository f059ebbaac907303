"""The words for the card module's status byte and for an ISO/IEC 15693 tag's error code: the
codes the simulator answers with and the corvane tool names (a test holds this copy against
the table they are built from)."""

from typing import Dict

MODULE_STATUSES: Dict[int, str] = {
    0x00: "ok",
    0x01: "no card or tag answered",
    0x02: "authentication failed",
    0x03: "not authenticated",
    0x04: "denied",
    0x05: "not a value block",
    0x06: "bad parameter",
    0x07: "value overflow",
    0x08: "nothing to transfer",
    0x09: "unknown command code",
    0x0A: "not activated",
    0x0B: "wrong card type",
}

TAG_ERRORS: Dict[int, str] = {
    0x01: "command not supported",
    0x02: "command not recognised",
    0x03: "option not supported",
    0x0F: "unknown error",
    0x10: "block not available",
    0x11: "already locked",
    0x12: "locked",
    0x13: "programming failed",
    0x14: "lock failed",
}

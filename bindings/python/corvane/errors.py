"""The failures of the library's calls as exceptions. Every one is a `corvane.Error`; its
`result` is the command function's result (-1, -2 or the status byte 1..255), or None when no
command ran (a family that would not open, or one opened while another is)."""

from __future__ import annotations

from typing import Optional

from ._names import MODULE_STATUSES, TAG_ERRORS


class Error(Exception):
    """A call to the library failed."""

    def __init__(self, message: str, result: Optional[int] = None) -> None:
        super().__init__(message)
        self.result = result


class ArgumentRejected(Error, ValueError):
    """The library rejected an argument (result -1); nothing was sent."""

    def __init__(self, what: str) -> None:
        super().__init__("%s: the library rejected an argument (result -1), nothing was sent"
                         % what, -1)


class NoAnswer(Error):
    """No valid answer (result -2): the port is closed, or the module stayed silent or answered
    with a broken frame."""

    def __init__(self, what: str, module: str = "the card module") -> None:
        super().__init__("%s: no answer from %s (is it powered and routed?)" % (what, module),
                         -2)


def module_status_name(status: int) -> str:
    return MODULE_STATUSES.get(status, "no name known")


def tag_error_name(code: int) -> str:
    return TAG_ERRORS.get(code, "no name known")


class ModuleStatus(Error):
    """The module answered with a non-zero status byte; `status` holds it and `name` the
    words for it ("authentication failed")."""

    def __init__(self, what: str, status: int, message: Optional[str] = None) -> None:
        self.status = status
        self.name = module_status_name(status)
        super().__init__(message or "%s failed: module status %d (%s)" % (what, status, self.name),
                         status)


class TagError(ModuleStatus):
    """An ISO/IEC 15693 command failed with the tag's error flag set. The library passes on the
    tag's flag byte only, a value a module status can also have (so this is a ModuleStatus
    too); `code` is the tag's error code when the tag's own answers about its memory tell it
    (block not available, locked), else None."""

    def __init__(self, what: str, flag: int, code: Optional[int], reason: str) -> None:
        self.flag = flag
        self.code = code
        if code is not None:
            message = "%s refused by the tag (flag byte %02X): %s (tag error %02X: %s)" % (
                what, flag, reason, code, tag_error_name(code))
        else:
            message = ("%s failed: result %d, module status %d (%s) or the tag's flag byte %02X "
                       "(the tag refused; the library does not pass on its error code)" % (
                           what, flag, flag, module_status_name(flag), flag))
        super().__init__(what, flag, message)


class NoDevice(Error):
    """A module family could not be opened: its serial port or driver is not there."""


class InUse(Error):
    """A module family was opened while another one is open. The library's families share one
    serial port process-wide; opening a second would take the port from the first."""


def check(result: int, what: str, module: str = "the card module") -> None:
    """Raises the exception for a command's non-zero result."""
    if result == 0:
        return
    if result == -1:
        raise ArgumentRejected(what)
    if result == -2:
        raise NoAnswer(what, module)
    if 1 <= result <= 255:
        raise ModuleStatus(what, result)
    raise Error("%s: result %d, which the library never gives" % (what, result), result)

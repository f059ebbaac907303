"""`python3 -m corvane scan`: the cards in the field, one line each. A demonstration of the
package; the corvane tool is the command line."""

from __future__ import annotations

import sys
from typing import List, Optional

from . import CardModule, EmReader, Error, ModuleStatus


def scan() -> int:
    found = 0
    try:
        with CardModule() as m:
            seen = set()
            while True:
                try:
                    card = m.iso14443a.request()
                except ModuleStatus:
                    break
                if card.uid in seen:
                    break  # a card that does not halt
                seen.add(card.uid)
                m.iso14443a.halt()
                print("iso14443a  uid %s  atqa %s  sak %s"
                      % (card.uid.hex().upper(), card.atqa.hex().upper(), card.sak.hex().upper()))
                found += 1
            try:
                tag = m.iso15693.inventory()
                print("iso15693   uid %s  dsfid %02X" % (tag.uid.hex().upper(), tag.dsfid))
                found += 1
            except ModuleStatus:
                pass
            try:
                atqb = m.cpu_b.reset()
                pupi = atqb[1:5] if len(atqb) >= 5 and atqb[0] == 0x50 else atqb
                print("iso14443b  uid %s  atqb %s" % (pupi.hex().upper(), atqb.hex().upper()))
                found += 1
            except ModuleStatus:
                pass
        with EmReader() as em:
            try:
                print("em         uid %s" % em.read().hex().upper())
                found += 1
            except ModuleStatus:
                pass
    except Error as e:
        print("corvane: %s" % e, file=sys.stderr)
        return 2
    if not found:
        print("corvane: no card found", file=sys.stderr)
        return 1
    return 0


def main(argv: Optional[List[str]] = None) -> int:
    args = sys.argv[1:] if argv is None else argv
    if args != ["scan"]:
        print("usage: python3 -m corvane scan", file=sys.stderr)
        return 64
    return scan()


if __name__ == "__main__":
    sys.exit(main())

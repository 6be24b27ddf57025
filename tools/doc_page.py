"""What the makers of pages in docs/ share: writing the page, or checking that it is current."""

import sys
from pathlib import Path


def write_or_check(page, text, check):
    """Writes `text` into `page`; with `check`, writes nothing and exits with a message unless the
    page already holds it."""
    maker = Path(sys.argv[0]).stem
    if not check:
        page.write_text(text, encoding="ascii")
    elif not page.exists() or page.read_text(encoding="ascii") != text:
        sys.exit(f"{maker}: {page} is not current; run tools/{maker}.py")

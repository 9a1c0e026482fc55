#!/usr/bin/python3
"""Checks the links between the project's Markdown documents.

Every relative link or picture of a tracked ".md" file must name a file or
folder that exists, and a "#part" must name a heading of the file it points
into (headings turned into anchors the way the repository host does: lower
case, punctuation dropped, spaces to hyphens). Links to other sites are left
alone.

usage: check-doc-links.py [SOURCE_DIR]
Prints the broken links; exit status 1 when there are any."""
import pathlib
import re
import subprocess
import sys

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')


def anchors(doc):
    found = set()
    fence = False
    for line in doc.read_text().splitlines():
        if line.startswith('```'):
            fence = not fence
        m = None if fence else re.match(r'#{1,6}\s+(.*)', line)
        if m:
            text = re.sub(r'[^\w\- ]', '', m.group(1).strip().lower())
            found.add(text.replace(' ', '-'))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    names = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard', '*.md'],
                           cwd=root, capture_output=True, text=True, check=True).stdout.split()
    broken = []
    for name in names:
        doc = root / name
        if not doc.exists():
            continue
        for number, line in enumerate(doc.read_text().splitlines(), 1):
            if line.startswith('    '):
                continue
            for m in LINK.finditer(line):
                target = m.group(1)
                if re.match(r'[a-z]+:', target):
                    continue
                path, _, part = target.partition('#')
                dest = (doc.parent / path).resolve() if path else doc
                if not dest.exists():
                    broken.append('%s:%d: %s (no such file)' % (name, number, target))
                elif part and dest.is_file() and part not in anchors(dest):
                    broken.append('%s:%d: %s (no such heading)' % (name, number, target))
    for b in broken:
        print(b)
    print('%d documents, %d broken links' % (len(names), len(broken)))
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())

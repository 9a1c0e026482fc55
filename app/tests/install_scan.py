#!/usr/bin/python3
"""Checks that every installed procedure of the built folders is installed by
the program, or is listed in docs/ARCHITECTURE.md with the reason it keeps its
default.

An installed procedure is a function declared in a folder's header whose name
starts with "Install" or "Register" and ends in "_<Module>". It counts as
installed when a source file of the program (app/, or another module of a
lower folder, tests left out) calls it. Otherwise docs/ARCHITECTURE.md must
hold a table row "| `Name` | reason |" with a reason.

usage: install_scan.py SOURCE_DIR
Prints the procedures that are neither; exit status 1 when there are any."""
import pathlib
import re
import sys

DECL = re.compile(r'^\s*(?:void|bool|int32_t)\s+((?:Install|Register)\w*_\w+)\s*\(', re.M)


def built_folders(root):
    text = (root / 'CMakeLists.txt').read_text()
    return [m.group(1) for m in re.finditer(r'^\s*qb_module\((\w+)', text, re.M)]


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def main():
    root = pathlib.Path(sys.argv[1])
    folders = built_folders(root)
    procs = {}
    for folder in folders:
        for header in sorted((root / folder).glob('*.h')):
            for m in DECL.finditer(strip_comments(header.read_text(errors='replace'))):
                procs.setdefault(m.group(1), header.with_suffix('.cpp'))
    sources = [p for f in folders + ['app'] for p in sorted((root / f).glob('*.cpp'))]
    texts = {p: strip_comments(p.read_text(errors='replace')) for p in sources}
    listed = set()
    for line in (root / 'docs' / 'ARCHITECTURE.md').read_text().splitlines():
        cells = [c.strip() for c in line.split('|')]
        # "| `Name` | reason |" splits into '', '`Name`', 'reason', ''.
        if len(cells) >= 4 and re.fullmatch(r'`(?:Install|Register)\w*_\w+`', cells[1]) and cells[2]:
            listed.add(cells[1].strip('`'))
    missing = []
    for name, own in sorted(procs.items()):
        call = re.compile(r'(?<![\w:])' + name + r'\s*\(')
        called = False
        for path, text in texts.items():
            if path == own:
                continue
            for m in call.finditer(text):
                line = text[text.rfind('\n', 0, m.start()) + 1:m.start()]
                if not re.match(r'^\s*(void|bool|int32_t)\s+$', line):
                    called = True
                    break
            if called:
                break
        if not called and name not in listed:
            missing.append('%s (%s)' % (name, own.with_suffix('.h').relative_to(root)))
    for m in missing:
        print('not installed and not listed with a reason: ' + m)
    print('%d installed procedures, %d listed with a reason, %d missing' % (len(procs), len(listed), len(missing)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Checks that every installed procedure of the built folders is installed by
the program, or is listed with the reason it keeps its default.

An installed procedure is a function of a built folder or of app/ whose name
starts with "Install" or "Register" and ends in "_<Module>": declared in a
header, or local to a module's source. It counts as installed when a source
file of the program (tests left out) calls it or hands it on as a procedure
value (a start step, a hook table); a header's procedure must be reached from
outside its own module, unless it is the program's own. Otherwise the README.md
of the folder that declares it (or docs/ARCHITECTURE.md) must hold a table row
"| `Name` | reason |" with a reason; a reason in another folder's README.md
does not count, so the reason stays next to the code it is about.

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


def listed_in(doc):
    """The procedures a document's table rows "| `Name` | reason |" give a reason for."""
    listed = set()
    if not doc.exists():
        return listed
    for line in doc.read_text().splitlines():
        cells = [c.strip() for c in line.split('|')]
        # "| `Name` | reason |" splits into '', '`Name`', 'reason', ''.
        if len(cells) >= 4 and re.fullmatch(r'`(?:Install|Register)\w*_\w+`', cells[1]) and cells[2]:
            listed.add(cells[1].strip('`'))
    return listed


def main():
    root = pathlib.Path(sys.argv[1])
    folders = built_folders(root)
    procs = {}  # name -> (its module's source, local to that source)
    for folder in folders + ['app']:
        for header in sorted((root / folder).glob('*.h')):
            for m in DECL.finditer(strip_comments(header.read_text(errors='replace'))):
                # The program's own modules install from within themselves.
                procs.setdefault(m.group(1), (header.with_suffix('.cpp'), folder == 'app'))
    sources = [p for f in folders + ['app'] for p in sorted((root / f).glob('*.cpp'))]
    texts = {p: strip_comments(p.read_text(errors='replace')) for p in sources}
    for path, text in texts.items():
        for m in DECL.finditer(text):
            procs.setdefault(m.group(1), (path, True))
    shared = listed_in(root / 'docs' / 'ARCHITECTURE.md')
    own_folder = {f: listed_in(root / f / 'README.md') for f in folders + ['app']}
    listed = shared.union(*own_folder.values())
    # Every place a procedure is called or handed on as a value, found in one
    # pass over each source.
    call = re.compile(r'(?<![\w:])((?:Install|Register)\w*_\w+)\s*[(,)};]')
    callers = {}  # name -> the sources that call it
    for path, text in texts.items():
        for m in call.finditer(text):
            line = text[text.rfind('\n', 0, m.start()) + 1:m.start()]
            if not re.match(r'^\s*(void|bool|int32_t)\s+$', line):
                callers.setdefault(m.group(1), set()).add(path)
    missing = []
    for name, (own, local) in sorted(procs.items()):
        called = any(local or path != own for path in callers.get(name, ()))
        reasoned = name in shared or name in own_folder[own.relative_to(root).parts[0]]
        if not called and not reasoned:
            where = own if local else own.with_suffix('.h')
            missing.append('%s (%s)' % (name, where.relative_to(root)))
    for m in missing:
        print('not installed and not listed with a reason: ' + m)
    print('%d installed procedures, %d listed with a reason, %d missing' % (len(procs), len(listed), len(missing)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())

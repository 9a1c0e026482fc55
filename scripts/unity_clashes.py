#!/usr/bin/python3
"""Lists the names that keep sources of one target apart in a unity build.

    scripts/unity_clashes.py BUILD_DIR [> cmake/unity-clashes.txt]

A unity build compiles several sources of a target as one file, so what one
source declares at namespace scope (in an unnamed namespace, static, its
types, its macros, what its headers bring) is seen by the sources after it:
where one of them declares the same name as another entity, it is redefined,
its lookup made ambiguous, or silently taken. This parses every source of
BUILD_DIR's compile_commands.json with libclang (Debian's python3-clang-14),
and prints each source with the names its target's sources declare as
different entities, numbered by entity; cmake/Modules.cmake reads the list
and batches each target's sources so that no batch sees one name as two
entities. A source that includes X11's headers, whose macros would reach the
sources after it, compiles alone.

Run it again when a unity build fails with a redefinition, or after adding
sources; the build folder must be configured (it needs only the compile
commands and the precompiled test header's .hxx file).
"""
import collections
import hashlib
import json
import multiprocessing
import os
import re
import shlex
import shutil
import sys
import tempfile

import clang.cindex as ci

LIBCLANG = "/usr/lib/llvm-14/lib/libclang-14.so.1"
# The name of a source that compiles alone.
ALONE = "*"
K = ci.CursorKind
# Declarations whose names a later source of the same unity file would see.
NAMED = {
    K.FUNCTION_DECL, K.VAR_DECL, K.FUNCTION_TEMPLATE, K.CLASS_TEMPLATE, K.STRUCT_DECL, K.CLASS_DECL,
    K.UNION_DECL, K.ENUM_DECL, K.TYPEDEF_DECL, K.TYPE_ALIAS_DECL, K.TYPE_ALIAS_TEMPLATE_DECL, K.NAMESPACE_ALIAS,
    K.USING_DECLARATION,
}


def sources_and_args(build, scratch):
    """Yields (target, source, compiler arguments) for every C++ source the build compiles."""
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        words = shlex.split(entry["command"])
        out = words[words.index("-o") + 1]
        match = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not match or not entry["file"].endswith((".cpp", ".cxx")):
            continue
        target = match.group(1)
        args = []
        skip = 0
        for w in words[1:]:
            if skip:
                skip -= 1
            elif w in ("-o", "-c"):
                skip = 1
            elif w == "-include-pch":
                # libclang reads the precompiled header's source (-include X.hxx) instead:
                # drop "-Xclang -include-pch -Xclang X.pch".
                args.pop()
                skip = 2
            elif w != entry["file"] and not (w.startswith("-f") and "sanitize" in w):
                args.append(w)
        args = unwrap_include(args, scratch)
        if "/Unity/" in entry["file"]:
            for line in open(entry["file"]):
                inc = re.match(r'#include "(.*)"', line)
                if inc:
                    yield target, inc.group(1), args
        else:
            yield target, entry["file"], args


def unwrap_include(args, scratch):
    """Turns "-Xclang -include -Xclang X" into "-include COPY": clang would read X.pch beside X,
    made with other options."""
    out = []
    i = 0
    while i < len(args):
        if args[i] == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include" and args[i + 2] == "-Xclang":
            copy = os.path.join(scratch, os.path.basename(args[i + 3]))
            shutil.copyfile(args[i + 3], copy)
            out += ["-include", copy]
            i += 4
        else:
            out.append(args[i])
            i += 1
    return out


def declarations(tu, source, root):
    """Every name the translation unit declares at namespace scope (unnamed namespaces are transparent,
    named ones part of the name) and every macro, each with the entities of the project's own files it
    names (their USRs, which tell one file's local entity from another's); a name only the system's
    headers declare has none, yet still meets a local name of the same spelling."""
    found = collections.defaultdict(set)

    def add(name, cursor):
        where = cursor.location.file
        if where is None:
            return
        name = re.sub(r"\s+", "_", name)
        if cursor.kind in (K.FUNCTION_DECL, K.FUNCTION_TEMPLATE) and overloaded(name):
            # Overloads of an operator or printer for other types are other names: only one of the same
            # parameters meets it.
            usr = cursor.get_usr()
            name += "#" + hashlib.sha1(usr[usr.rfind("@F@") + 1:].encode()).hexdigest()[:8]
        entities = found[name]
        if where.name.startswith(root + "/"):
            # Two headers' constants of one name share a USR; where each was defined tells them apart.
            header_variable = cursor.kind == K.VAR_DECL and cursor.is_definition() and where.name != source
            # A using-declaration names the entity it brings in.
            usr = cursor.get_usr() or (cursor.referenced.get_usr() if cursor.referenced else "") or str(where)
            entities.add(usr + ("@" + where.name if header_variable else ""))

    opened = set()

    def walk(parent, scope):
        for c in parent.get_children():
            if c.kind == K.USING_DIRECTIVE and not scope:
                # The directive's last namespace reference names the namespace it opens.
                spaces = [r.referenced for r in c.get_children() if r.kind == K.NAMESPACE_REF and r.referenced]
                if spaces:
                    opened.add(qualified(spaces[-1]))
            elif c.kind == K.NAMESPACE:
                walk(c, scope + c.spelling + "::" if c.spelling else scope)
            elif c.kind in (K.LINKAGE_SPEC, K.UNEXPOSED_DECL):
                walk(c, scope)  # extern "C" { ... }
            elif c.kind == K.MACRO_DEFINITION:
                add(c.spelling, c)
            elif c.kind in NAMED and c.semantic_parent.kind in (K.NAMESPACE, K.TRANSLATION_UNIT, K.LINKAGE_SPEC,
                                                                  K.UNEXPOSED_DECL):
                if c.spelling:
                    add(scope + c.spelling, c)
                if c.kind == K.ENUM_DECL and not c.is_scoped_enum():
                    for e in c.get_children():
                        add(scope + e.spelling, e)

    walk(tu.cursor, "")
    # A using-directive at global scope makes the namespace's names global ones too.
    for name, entities in list(found.items()):
        space, _, bare = name.rpartition("::")
        if space in opened:
            found[bare] |= entities
    return {name: frozenset(entities) for name, entities in found.items()}


def overloaded(name):
    bare = name.rpartition("::")[2]
    return bare.startswith("operator") or bare == "PrintTo"


def qualified(namespace):
    parts = []
    while namespace is not None and namespace.kind == K.NAMESPACE:
        if namespace.spelling:
            parts.append(namespace.spelling)
        namespace = namespace.semantic_parent
    return "::".join(reversed(parts))


def scan(job):
    """A source's declarations at namespace scope, and whether it compiles alone."""
    source, args, root = job
    index = ci.Index.create()
    tu = index.parse(source, args=args,
                     options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD
                     | ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        print(f"{source}: {errors[0]}", file=sys.stderr)
    # X11's headers define macros (None, Bool, Status) that clash with our names in every later source.
    alone = any(inc.include.name.startswith("/usr/include/X11/") for inc in tu.get_includes())
    return source, declarations(tu, source, root), alone


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        root = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read(), re.M).group(1)
    targets = collections.defaultdict(dict)
    workers = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as scratch, \
            multiprocessing.Pool(workers, initializer=ci.Config.set_library_file, initargs=(LIBCLANG,)) as pool:
        for target, source, args in sources_and_args(build, scratch):
            targets[target][source] = args
        jobs = {(s, tuple(a), root) for sources in targets.values() for s, a in sources.items()}
        found = {source: (names, alone) for source, names, alone in pool.imap_unordered(scan, sorted(jobs), 4)}
    listed = collections.defaultdict(set)
    for sources in targets.values():
        meanings = collections.defaultdict(set)
        for source in sources:
            for name, entities in found[source][0].items():
                meanings[name].add(entities)
        for source in sources:
            names, alone = found[source]
            if alone:
                listed[source].add(ALONE)
            for name, entities in names.items():
                # A name the target's sources see as different entities: each source is listed with
                # which of them it sees, and a batch holds only one of them.
                if len(meanings[name]) > 1:
                    listed[source].add(f"{name}@{sorted(map(sorted, meanings[name])).index(sorted(entities))}")
    print("# Each source with the names it declares at namespace scope (its own, its headers', its")
    print("# macros) that another source of its target declares as another entity, each name with the")
    print("# number of its entity: a unity batch holds no two sources that see one name as two entities.")
    print("# A source with * compiles alone. Made by scripts/unity_clashes.py BUILD_DIR.")
    for source in sorted(listed):
        print(os.path.relpath(source, root) + " " + " ".join(sorted(listed[source])))


if __name__ == "__main__":
    main()

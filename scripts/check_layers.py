#!/usr/bin/env python3
"""Checks the layering of a configured build tree.

Usage: scripts/check_layers.py <build folder>

Two rules, both read from what CMake generated (compile_commands.json for
which target compiles which file, `cmake --graphviz` for the links):

1. Every `#include "..."` of a file names a file of the same target or of a
   target the including target can see: its direct links and, through them,
   their public links.
2. No target links a target of a higher layer, and the links have no cycle.
   The layers are given below by folder, lowest first.

A header belongs to the target that compiles the source of the same name
beside it, else to the target that owns its folder. Includes that resolve to
no file of the tree (system and library headers) are not checked.
"""
import collections
import json
import os
import re
import subprocess
import sys

# Layers, lowest first: a target's layer is the first whose folder prefix
# matches the folder of its sources. Targets of one layer may link each other
# downward (rule 2 still forbids cycles).
LAYERS = [
    ("platform", ["platform/"]),
    ("base", ["Vessa/", "app/Tools/"]),
    ("http", ["Vessa/Networking/"]),
    ("engine", ["PhoneClient/Modules/Chat/M/"]),
    ("widgets", ["ui/", "Component/", "Vendor/", "app/Base/", "Vessa/XibView/", "Vessa/Extension/Category/",
                 "Vessa/PagingViewController/"]),
    ("screens", ["PhoneClient/", "modules/"]),
    ("app", ["app/"]),
    ("devhost", ["devhost/"]),
    ("tests", ["tests/", "bench/"]),
]
# Includes are rooted at these folders (besides the including file's own).
INCLUDE_ROOTS = ["platform", ".", "tests"]
SOURCE_EXT = (".cpp", ".cc", ".c")
HEADER_EXT = (".h", ".hpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    best = None
    for rank, (name, prefixes) in enumerate(LAYERS):
        for p in prefixes:
            if path.startswith(p) and (best is None or len(p) > best[2]):
                best = (rank, name, len(p))
    return best


def unity_members(batch):
    here = os.path.dirname(batch)
    with open(batch, encoding="utf-8") as f:
        return [os.path.normpath(os.path.join(here, inc)) for inc in INCLUDE_RE.findall(f.read())]


def read_sources(build, root):
    """{repo-relative source: target}"""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    owner = {}
    for entry in commands:
        # The object file names the target (the command also names the
        # target that owns a shared precompiled header).
        out = entry.get("output")
        if out is None:
            o = re.search(r"\s-o\s+(\S+)", entry["command"])
            out = o.group(1) if o else ""
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m:
            continue
        target = m.group(1)
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        files = unity_members(path) if "/unity/" in path else [path]
        for p in files:
            rel = os.path.relpath(p, root)
            if not rel.startswith(".."):
                owner[rel] = target
    return owner


def read_links(build):
    """({target: [(dep, visible to its users)]}, set of our targets)"""
    dot = os.path.join(build, "layers", "targets.dot")
    os.makedirs(os.path.dirname(dot), exist_ok=True)
    # One graph, without the per-target ones.
    with open(os.path.join(build, "CMakeGraphVizOptions.cmake"), "w", encoding="utf-8") as f:
        f.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build, check=True,
                   stdout=subprocess.DEVNULL)
    with open(dot, encoding="utf-8") as f:
        text = f.read()
    names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text))
    links = collections.defaultdict(list)
    for a, b, attrs in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"([^\n]*)', text):
        # Private links are dotted; public (solid) and interface (dashed) ones
        # pass their headers on to the users.
        links[names[a]].append((names[b], "dotted" not in attrs))
    return links, set(names.values())


def visible(target, links):
    seen = set()
    stack = [d for d, _ in links.get(target, [])]
    while stack:
        t = stack.pop()
        if t in seen:
            continue
        seen.add(t)
        stack.extend(d for d, public in links.get(t, []) if public)
    return seen


def closure(target, links):
    seen, stack = set(), [target]
    while stack:
        for d, _ in links.get(stack.pop(), []):
            if d not in seen:
                seen.add(d)
                stack.append(d)
    return seen


def tree_files(root, build):
    """The tree's files: git's list, or a walk outside the build folders."""
    try:
        return subprocess.run(["git", "ls-files"], cwd=root, check=True, capture_output=True,
                              text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        files = []
        for here, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))
                       and os.path.join(here, d) != build]
            files += [os.path.relpath(os.path.join(here, n), root) for n in names]
        return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1])
    owner = read_sources(build, root)
    links, targets = read_links(build)
    errors = []

    # A header without a source of its name belongs to its folder's target;
    # in a folder several targets share, to any of them.
    by_folder = collections.defaultdict(set)
    for path, t in owner.items():
        by_folder[os.path.dirname(path)].add(t)

    def owners_of(path):
        if path in owner:
            return {owner[path]}
        stem, ext = os.path.splitext(path)
        if ext in HEADER_EXT:
            for s in SOURCE_EXT:
                if stem + s in owner:
                    return {owner[stem + s]}
        return by_folder.get(os.path.dirname(path), set())

    def resolve(including, name):
        for base in [os.path.dirname(including)] + INCLUDE_ROOTS:
            p = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(os.path.join(root, p)):
                return p
        return None

    # Rule 1: every include inside what the including target can see.
    tracked = tree_files(root, build)
    seen_cache = {}
    for path in tracked:
        if not path.endswith(SOURCE_EXT + HEADER_EXT):
            continue
        ts = owners_of(path)
        if not ts:
            continue
        for t in ts:
            if t not in seen_cache:
                seen_cache[t] = visible(t, links) | {t}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE_RE.findall(text):
            inc = resolve(path, name)
            # Tests share their helpers freely.
            if inc is None or inc.startswith("tests/"):
                continue
            os_ = owners_of(inc)
            if not os_ or any(os_ & seen_cache[t] for t in ts):
                continue
            t = sorted(t for t in ts if not os_ & seen_cache[t])[0]
            errors.append(f"{path}: includes \"{name}\" of {'/'.join(sorted(os_))}, "
                          f"which {t} does not link")

    # Rule 2: links go downward, without cycles.
    target_layer = {}
    for t in targets:
        paths = [p for p, o in owner.items() if o == t]
        ls = [layer_of(p) for p in paths if layer_of(p)]
        if ls:
            target_layer[t] = min(ls)
    for t, deps in links.items():
        if t not in target_layer:
            continue
        for d, _ in deps:
            if d in target_layer and target_layer[d][0] > target_layer[t][0]:
                errors.append(f"{t} ({target_layer[t][1]}) links {d} of the higher layer "
                              f"{target_layer[d][1]}")
            if d != t and t in closure(d, links) and d in targets:
                errors.append(f"{t} and {d} link each other")

    for e in sorted(set(errors)):
        print("layering:", e, file=sys.stderr)
    if errors:
        sys.exit(1)
    print(f"layering: {len(owner)} sources in {len(set(owner.values()))} targets, includes and links downward")


if __name__ == "__main__":
    main()

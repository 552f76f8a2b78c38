#!/usr/bin/env python3
"""Runs a Windows program under wine beside mutants of its German message module.

    module_mutants.py BUILD [--program kelvarn] [--jobs 4] [--keep DIR]

BUILD is a build folder of the windows or windows-x86 preset (its wine prefix, its program and
the program's kelvarn.DEU). Each mutant of the module the build made (bit flips, truncations,
huge and zero counts, sizes of 0xFFFFFFFF, links into the headers or past the end, cycles, bad
e_lfanew, zero sections, and three modules that the system's loader reads otherwise than their
headers say) is put beside a copy of the program as its German module, and the program is run
on the input "abc" with LC_ALL=de_DE.UTF-8. A run is sound when it ends with status 1, the
dialogue's first line on standard output and on standard error the whole German report or the
whole English one, byte for byte as the program writes them beside the module itself and beside
no module. Anything else (a crash, a run that does not end within 60 s, a report of neither
kind) is unsound. Prints the counts and every unsound mutant; the status is 1 if there is one.
"""
import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_LINE = re.compile(rb"^(wine: |wine client error|[0-9a-f]{4}:(err|fixme|warn):)[^\n]*\n", re.M)


def u16(m, at):
    return struct.unpack_from("<H", m, at)[0]


def u32(m, at):
    return struct.unpack_from("<I", m, at)[0]


def set32(m, at, value):
    struct.pack_into("<I", m, at, value & 0xFFFFFFFF)


def set16(m, at, value):
    struct.pack_into("<H", m, at, value & 0xFFFF)


class Module:
    """The fields of a module that the mutants change."""

    def __init__(self, data):
        self.data = bytes(data)
        m = self.data
        self.header = u32(m, 0x3C)
        self.section_count = u16(m, self.header + 6)
        self.optional = self.header + 24
        self.optional_size = u16(m, self.header + 20)
        self.wide = u16(m, self.optional) == 0x20B
        self.count_field = self.optional + (108 if self.wide else 92)
        self.resource_entry = self.count_field + 4 + 16
        self.sections = self.optional + self.optional_size
        self.resource_rva = u32(m, self.resource_entry)
        self.resource_size = u32(m, self.resource_entry + 4)
        self.resource_section = None
        for i in range(self.section_count):
            s = self.sections + 40 * i
            va, raw_size, raw = u32(m, s + 12), u32(m, s + 16), u32(m, s + 20)
            if va <= self.resource_rva < va + raw_size:
                self.resource_section = s
                self.tree = raw + self.resource_rva - va
        # The tree: every directory and data entry (file offsets), and the string blocks.
        self.directories, self.data_entries, self.blocks = [], [], []
        self._walk(0, 0, None, None)

    def _walk(self, at, depth, block, language):
        m = self.data
        d = self.tree + at
        self.directories.append(d)
        count = u16(m, d + 12) + u16(m, d + 14)
        for i in range(count):
            name, link = u32(m, d + 16 + 8 * i), u32(m, d + 20 + 8 * i)
            if depth == 0 and name != 6:
                continue
            if link & 0x80000000:
                self._walk(link & 0x7FFFFFFF, depth + 1, name if depth == 1 else block, name)
            else:
                entry = self.tree + link
                self.data_entries.append(entry)
                rva, size = u32(m, entry), u32(m, entry + 4)
                offset = self.tree + rva - self.resource_rva
                self.blocks.append((block, name, m[offset:offset + size], offset))


def build_tree(blocks, rva, decoy):
    """A resource tree (bytes) of the type 6 with `blocks` [(id, language, bytes)], and with
    `decoy` a second type entry 0x00010006 first, whose blocks 4094 to 4096 are a two-byte block
    of count 0xFFFF."""
    types = []
    if decoy:
        types.append((0x00010006, [(b, [(0x409, b"\xff\xff")]) for b in (4094, 4095, 4096)]))
    by_id = {}
    for block, language, data in blocks:
        by_id.setdefault(block, []).append((language, data))
    types.append((6, sorted(by_id.items())))
    # Directories: the root, the types, the blocks' language directories; then data entries.
    layout, size = [], 16 + 8 * len(types)
    type_offsets = []
    for _, names in types:
        type_offsets.append(size)
        size += 16 + 8 * len(names)
    name_offsets = []
    for _, names in types:
        offsets = []
        for _, languages in names:
            offsets.append(size)
            size += 16 + 8 * len(languages)
        name_offsets.append(offsets)
    entry_offsets = []
    for _, names in types:
        per_type = []
        for _, languages in names:
            per_type.append([size + 16 * i for i in range(len(languages))])
            size += 16 * len(languages)
        entry_offsets.append(per_type)
    tree = bytearray(size)
    data_parts = []
    set16(tree, 14, len(types))
    for t, (type_id, names) in enumerate(types):
        set32(tree, 16 + 8 * t, type_id)
        set32(tree, 20 + 8 * t, 0x80000000 | type_offsets[t])
        set16(tree, type_offsets[t] + 14, len(names))
        for n, (block, languages) in enumerate(names):
            set32(tree, type_offsets[t] + 16 + 8 * n, block)
            set32(tree, type_offsets[t] + 20 + 8 * n, 0x80000000 | name_offsets[t][n])
            set16(tree, name_offsets[t][n] + 14, len(languages))
            for k, (language, data) in enumerate(languages):
                set32(tree, name_offsets[t][n] + 16 + 8 * k, language)
                set32(tree, name_offsets[t][n] + 20 + 8 * k, entry_offsets[t][n][k])
                data_parts.append((entry_offsets[t][n][k], data))
    for entry, data in data_parts:
        set32(tree, entry, rva + len(tree))
        set32(tree, entry + 4, len(data))
        tree += data + b"\0" * (-len(data) % 4)
    return bytes(tree)


def with_tree(module, tree):
    """The module with its resource section (the last one) holding `tree` instead."""
    m = bytearray(module.data)
    s = module.resource_section
    raw = u32(m, s + 20)
    raw_size = (len(tree) + 0x1FF) // 0x200 * 0x200
    m = m[:raw] + tree + b"\0" * (raw_size - len(tree))
    set32(m, s + 8, len(tree))
    set32(m, s + 16, raw_size)
    set32(m, module.resource_entry + 4, len(tree))
    alignment = u32(m, module.optional + 32)
    set32(m, module.optional + 56, (u32(m, s + 12) + len(tree) + alignment - 1) // alignment * alignment)
    return bytes(m)


def texts_by_format(data):
    """What the format says a module holds: {block id: (16 texts as units)}, each block's first
    language, ids compared whole; None when the headers or the tree cannot be read at all. A block
    whose texts run past it, or past the file, is left out."""
    def read(fmt, at):
        if at < 0 or at + struct.calcsize(fmt) > len(data):
            raise ValueError
        return struct.unpack_from(fmt, data, at)[0]
    try:
        header = read("<I", 0x3C)
        if data[:2] != b"MZ" or read("<I", header) != 0x4550:
            return None
        count = read("<H", header + 6)
        optional = header + 24
        wide = read("<H", optional) == 0x20B
        entry = optional + (112 if wide else 96) + 16
        rva, size = read("<I", entry), read("<I", entry + 4)
        sections = optional + read("<H", header + 20)
        spans = [(read("<I", sections + 40 * i + 12), read("<I", sections + 40 * i + 16),
                  read("<I", sections + 40 * i + 20)) for i in range(count)]

        def offset(address, length):
            for va, raw_size, raw in spans:
                if va <= address < va + raw_size and address + length <= va + raw_size:
                    if raw + raw_size > len(data):
                        raise ValueError
                    return raw + address - va
            raise ValueError
        tree = offset(rva, size)

        def directory(at):
            n = read("<H", tree + at + 12) + read("<H", tree + at + 14)
            return [(read("<I", tree + at + 16 + 8 * i), read("<I", tree + at + 20 + 8 * i))
                    for i in range(n)]
        types = [link for name, link in directory(0) if name == 6]
        if not types or not types[0] & 0x80000000:
            return None
        blocks = {}
        for block, link in directory(types[0] & 0x7FFFFFFF):
            try:
                if block in blocks or not link & 0x80000000:
                    continue
                languages = directory(link & 0x7FFFFFFF)
                if not languages or languages[0][1] & 0x80000000:
                    continue
                data_entry = tree + languages[0][1]
                start = offset(read("<I", data_entry), read("<I", data_entry + 4))
                end = start + read("<I", data_entry + 4)
                texts, at = [], start
                for _ in range(16):
                    if at + 2 > end:
                        raise ValueError
                    n = read("<H", at)
                    if at + 2 + 2 * n > end:
                        raise ValueError
                    texts.append(data[at + 2:at + 2 + 2 * n])
                    at += 2 + 2 * n
                blocks[block] = tuple(texts)
            except (ValueError, struct.error):
                continue
        return blocks
    except (ValueError, struct.error):
        return None


def rebuilt(module, blocks):
    """The module the linker would make of these blocks: the same headers, a tree of its own."""
    encoded = []
    for block, texts in sorted(blocks.items()):
        if block > 0xFFFF:
            continue
        data = b"".join(struct.pack("<H", len(t) // 2) + t for t in texts)
        encoded.append((block, 0x409, data))
    return with_tree(module, build_tree(encoded, module.resource_rva, False))


def mutants(module, rng):
    m0 = module.data
    out = []

    def add(name, change):
        m = bytearray(m0)
        result = change(m)
        out.append((name, bytes(result if result is not None else m)))

    # The three modules found before.
    blocks = [(b, lang, data) for b, lang, data, _ in module.blocks]
    out.append(("a type 0x00010006 before the type 6",
                with_tree(module, build_tree(blocks, module.resource_rva, True))))
    out.append(("the tree rebuilt, whole (control)",
                with_tree(module, build_tree(blocks, module.resource_rva, False))))
    for value in (module.resource_rva, module.resource_rva + 1, 0x10000, 0xFFFFFFFF):
        add("SizeOfHeaders %#x" % value, lambda m, v=value: set32(m, module.optional + 60, v))
    for address in (0x100, 0x200):
        def moved(m, address=address):
            delta = module.resource_rva - address
            set32(m, module.resource_section + 12, address)
            set32(m, module.resource_entry, address)
            for entry in module.data_entries:
                set32(m, entry, u32(m, entry) - delta)
        add("the resource section moved down to %#x" % address, moved)
    # Bit flips: in the headers, in the tree, in the string blocks.
    tree_end = module.tree + module.resource_size
    for region, start, end, count in (("headers", 0, module.sections + 40 * module.section_count, 120),
                                      ("tree", module.tree, tree_end, 120)):
        for _ in range(count):
            at = rng.randrange(start, end)
            bit = rng.randrange(8)
            add("bit %d of %s byte %#x" % (bit, region, at),
                lambda m, at=at, bit=bit: m.__setitem__(at, m[at] ^ (1 << bit)))
    # Truncations at every kind of offset.
    cuts = {2, 0x3C, 0x40, module.header + 4, module.header + 24, module.optional + 64,
            module.sections, module.sections + 40 * module.section_count - 1, module.tree,
            module.tree + 15, tree_end - 1, len(m0) - 1}
    cuts.update(d + 8 for d in module.directories)
    cuts.update(e + 8 for e in module.data_entries)
    cuts.update(off + len(data) // 2 for _, _, data, off in module.blocks)
    for cut in sorted(cuts):
        out.append(("cut to %#x bytes" % cut, m0[:cut]))
    # Huge and zero counts: directory entries, the first text of each block, sections.
    for d in module.directories:
        for field, value in ((12, 0xFFFF), (14, 0xFFFF), (14, 0), (12, 1)):
            add("directory %#x count +%d = %#x" % (d, field, value),
                lambda m, d=d, f=field, v=value: set16(m, d + f, v))
    for _, _, _, off in module.blocks:
        for value in (0xFFFF, 0x8000, 0):
            add("block %#x first count %#x" % (off, value), lambda m, o=off, v=value: set16(m, o, v))
    for value in (0, 0xFFFF):
        add("NumberOfSections %#x" % value, lambda m, v=value: set16(m, module.header + 6, v))
    add("NumberOfRvaAndSizes 2", lambda m: set32(m, module.count_field, 2))
    add("SizeOfOptionalHeader 0", lambda m: set16(m, module.header + 20, 0))
    add("SizeOfOptionalHeader 0xFFFF", lambda m: set16(m, module.header + 20, 0xFFFF))
    # Sizes of 0xFFFFFFFF and zero.
    for entry in module.data_entries:
        for value in (0xFFFFFFFF, 0x7FFFFFF0, 0, 1):
            add("data entry %#x size %#x" % (entry, value),
                lambda m, e=entry, v=value: set32(m, e + 4, v))
    for value in (0xFFFFFFFF, 0, 8):
        add("resource directory size %#x" % value,
            lambda m, v=value: set32(m, module.resource_entry + 4, v))
    for i in range(module.section_count):
        s = module.sections + 40 * i
        for field, name in ((8, "VirtualSize"), (16, "SizeOfRawData"), (20, "PointerToRawData")):
            add("section %d %s 0xFFFFFFFF" % (i, name), lambda m, s=s, f=field: set32(m, s + f, 0xFFFFFFFF))
        add("section %d at 0" % i, lambda m, s=s: set32(m, s + 12, 0))
    # Links into the headers, past the end, and back up the tree (cycles).
    for d in module.directories:
        count = u16(m0, d + 12) + u16(m0, d + 14)
        for i in range(count):
            link_at = d + 20 + 8 * i
            link = u32(m0, link_at)
            bit = link & 0x80000000
            for value, what in ((bit | 0, "to the root"), (bit | 0x7FFFFFF0, "past the end"),
                                (bit | (len(m0) - module.tree - 4), "to the file's last bytes"),
                                (link ^ 0x80000000, "of the other kind")):
                add("link %#x %s" % (link_at, what), lambda m, a=link_at, v=value: set32(m, a, v))
            add("name %#x + 0x10000" % (d + 16 + 8 * i),
                lambda m, a=d + 16 + 8 * i: set32(m, a, u32(m, a) + 0x10000))
    for entry in module.data_entries:
        for value, what in ((0, "0"), (0x100, "into the headers"), (0x7FFFFFF0, "past the end"),
                            (module.resource_rva + module.resource_size - 2, "the tree's last two bytes")):
            add("data entry %#x address %s" % (entry, what), lambda m, e=entry, v=value: set32(m, e, v))
    for value in (0, 0x100, 0x7FFFFFF0, 0xFFFFFFFF):
        add("resource directory address %#x" % value,
            lambda m, v=value: set32(m, module.resource_entry, v))
    # Bad e_lfanew.
    for value in (0, 1, 0x3C, len(m0) - 4, 0x40000000, 0xFFFFFFFF):
        add("e_lfanew %#x" % value, lambda m, v=value: set32(m, 0x3C, v))
    add("no MZ", lambda m: m.__setitem__(0, 0))
    add("magic 0x107", lambda m: set16(m, module.optional, 0x107))
    add("the other magic", lambda m: set16(m, module.optional, 0x10B if module.wide else 0x20B))
    return out


def run(runner, program, stdin_bytes, env, timeout=60):
    try:
        p = subprocess.run(runner + [program], input=stdin_bytes, capture_output=True, env=env,
                           timeout=timeout)
        return (p.returncode, p.stdout, WINE_LINE.sub(b"", p.stderr))
    except subprocess.TimeoutExpired:
        return ("hang", b"", b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--program", default="kelvarn")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", help="write each mutant here")
    parser.add_argument("--seed", type=int, default=31)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    runner = [os.path.join(ROOT, "cmake", "wine-run.sh"), os.path.join(build, "wineprefix")]
    program = os.path.join(build, args.program, args.program + ".exe")
    with open(os.path.join(build, args.program, args.program + ".DEU"), "rb") as f:
        module = Module(f.read())
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env["LC_ALL"] = "de_DE.UTF-8"
    work = tempfile.mkdtemp(prefix="tenreals-mutants-")

    def place(index, module_bytes):
        folder = os.path.join(work, str(index))
        os.makedirs(folder)
        target = os.path.join(folder, args.program + ".exe")
        shutil.copyfile(program, target)
        if module_bytes is not None:
            with open(os.path.join(folder, args.program + ".DEU"), "wb") as f:
                f.write(module_bytes)
        return target

    try:
        german = run(runner, place("german", module.data), b"abc\n", env)
        english = run(runner, place("english", None), b"abc\n", env)
        prompt = b"vvedite 10 elementov massiva\r\n"
        for what, result in (("German", german), ("English", english)):
            if result[0] != 1 or result[1] != prompt:
                sys.exit("the %s run is not as expected: %r" % (what, result))
        if german[2] == english[2]:
            sys.exit("the German report is the English one: %r" % (german[2],))
        cases = mutants(module, random.Random(args.seed))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for i, (name, data) in enumerate(cases):
                with open(os.path.join(args.keep, "%03d" % i), "wb") as f:
                    f.write(data)

        def one(item):
            i, (name, data) = item
            return name, run(runner, place(i, data), b"abc\n", env)

        # A mutant that the format reads as other texts than the module's own (a text's units
        # changed, a block gone) may give the report of those texts: the report the program gives
        # beside the module the linker would make of them.
        original = texts_by_format(module.data)
        references = {}
        for i, (name, data) in enumerate(cases):
            texts = texts_by_format(data)
            if texts is not None and texts and texts != original:
                key = tuple(sorted(texts.items()))
                if key not in references:
                    references[key] = rebuilt(module, texts)

        def reference(item):
            i, (key, data) = item
            return key, run(runner, place("reference-%d" % i, data), b"abc\n", env)
        with ThreadPoolExecutor(args.jobs) as pool:
            reference_runs = dict(pool.map(reference, enumerate(references.items())))

        counts = {"German": 0, "English": 0, "other texts": 0}
        unsound = []
        with ThreadPoolExecutor(args.jobs) as pool:
            for (name, result), (_, data) in zip(pool.map(one, enumerate(cases)), cases):
                if result[0] == 1 and result[1] == prompt and result[2] == german[2]:
                    counts["German"] += 1
                elif result[0] == 1 and result[1] == prompt and result[2] == english[2]:
                    counts["English"] += 1
                else:
                    texts = texts_by_format(data)
                    key = tuple(sorted(texts.items())) if texts else None
                    expected = reference_runs.get(key)
                    if expected is not None and expected[0] == 1 and result == expected:
                        counts["other texts"] += 1
                    else:
                        unsound.append((name, result))
        print("%s: %d mutants: %d with the German report, %d with the English one, %d with the "
              "report of the other texts the format reads in them (%d such modules made and run), "
              "%d unsound" % (os.path.basename(build), len(cases), counts["German"],
                              counts["English"], counts["other texts"], len(references),
                              len(unsound)))
        for name, (status, out, err) in unsound:
            print("  unsound: %s: status %s, stdout %r, stderr %r" % (name, status, out, err))
        sys.exit(1 if unsound else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# Reads a Windows program's or library's version block on any host, as the
# installer does: prints its file version (MAJOR.MINOR.BUILD.REVISION) and
# the languages its Translation lists (decimal, comma-separated), separated
# by a tab. Exits 1 with a reason when the file has no version block.
#   file-version.py FILE
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class NoVersion(Exception):
    pass


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def resource_section(data):
    """The resource directory's file offset and a function from RVA to file offset."""
    if data[:2] != b"MZ":
        raise NoVersion("not a Windows program or library")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise NoVersion("not a Windows program or library")
    sections = u16(data, pe + 6)
    optional = pe + 24
    magic = u16(data, optional)
    if magic == 0x20B:
        count, directories = u32(data, optional + 108), optional + 112
    elif magic == 0x10B:
        count, directories = u32(data, optional + 92), optional + 96
    else:
        raise NoVersion("unknown optional header")
    table = optional + u16(data, pe + 20)
    spans = []
    for i in range(sections):
        entry = table + 40 * i
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, entry + 8)
        spans.append((address, max(virtual_size, raw_size), raw))

    def file_offset(rva):
        for address, size, raw in spans:
            if address <= rva < address + size:
                return raw + rva - address
        raise NoVersion("a resource lies outside the file's sections")

    if count <= 2 or u32(data, directories + 16) == 0:
        raise NoVersion("no version block (no resources at all)")
    return file_offset(u32(data, directories + 16)), file_offset


def first_entry(data, base, directory, wanted=None):
    """The offset (from base) an entry of a resource directory points to: the
    one with ID wanted, or the first."""
    named, ids = u16(data, base + directory + 12), u16(data, base + directory + 14)
    for i in range(named + ids):
        entry = base + directory + 16 + 8 * i
        name, target = u32(data, entry), u32(data, entry + 4)
        if wanted is None or name == wanted:
            return target
    return None


def version_resource(data):
    base, file_offset = resource_section(data)
    level = first_entry(data, base, 0, RT_VERSION)
    if level is None:
        raise NoVersion("no version block")
    # Type, then name, then language, then the data entry.
    for _ in range(2):
        if not level & 0x80000000:
            break
        level = first_entry(data, base, level & 0x7FFFFFFF)
        if level is None:
            raise NoVersion("an empty version resource")
    if level & 0x80000000:
        raise NoVersion("a damaged resource directory")
    rva, size = u32(data, base + level), u32(data, base + level + 4)
    start = file_offset(rva)
    if start + size > len(data):
        raise NoVersion("the version block runs past the end of the file")
    return data[start:start + size]


def node(block, offset):
    """One VS_VERSIONINFO-style node: its key, value bytes (binary values
    only), the offset of its children and its end."""
    length, value_length = u16(block, offset), u16(block, offset + 2)
    end = offset + length
    if length < 6 or end > len(block):
        raise NoVersion("a damaged version block")
    key_end = offset + 6
    while u16(block, key_end) != 0:
        key_end += 2
    key = block[offset + 6:key_end].decode("utf-16-le")
    value = (key_end + 2 + 3) & ~3
    children = (value + value_length + 3) & ~3
    return key, block[value:value + value_length], children, end


def children(block, start, end):
    offset = start
    while offset < end:
        key, value, inner, after = node(block, offset)
        yield key, value, inner, after
        offset = (after + 3) & ~3


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        block = version_resource(data)
        key, fixed, inner, end = node(block, 0)
        if key != "VS_VERSION_INFO" or len(fixed) < 52 or u32(fixed, 0) != FIXED_SIGNATURE:
            raise NoVersion("a damaged version block")
        high, low = u32(fixed, 8), u32(fixed, 12)
        version = "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
        languages = []
        for key, _, var_start, var_end in children(block, inner, end):
            if key != "VarFileInfo":
                continue
            for name, value, _, _ in children(block, var_start, var_end):
                if name == "Translation":
                    languages += [u16(value, i) for i in range(0, len(value) - 3, 4)]
    except struct.error:
        raise NoVersion("a damaged program or version block")
    return version, ",".join(str(language) for language in languages)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: file-version.py FILE")
    try:
        version, languages = read(sys.argv[1])
    except NoVersion as reason:
        sys.exit("%s: %s" % (sys.argv[1], reason))
    except OSError as error:
        sys.exit("%s: %s" % (sys.argv[1], error.strerror))
    print("%s\t%s" % (version, languages))


if __name__ == "__main__":
    main()

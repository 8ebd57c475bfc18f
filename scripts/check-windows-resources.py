#!/usr/bin/env python3
"""Checks what a Windows program of the build declares, from its PE file.

    scripts/check-windows-resources.py VERSION PROGRAM.exe [--icon]

The manifest (resource 1 of type 24) must be well-formed XML and declare
Windows 8, 8.1 and 10 as supported and long paths; the version resource must
carry VERSION (as 1.06 in its strings and 1.6.0.0 in its numbers), the
product name and a description; the subsystem version must be 6.2 (Windows 8),
the oldest system the README names. With --icon the program must also carry
an icon in 16, 32, 48 and 256 pixels. Prints one line saying what it found;
on a fault, one line naming it, and status 1.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED = {
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
SUBSYSTEM = (6, 2)
ICON_SIZES = [16, 32, 48, 256]


class Fault(Exception):
    pass


def pe_parts(data):
    """The subsystem version, and a reader of the resources: {type: {id: bytes}}."""
    if data[:2] != b"MZ":
        raise Fault("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Fault("not a Windows program (no PE header)")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise Fault("not a 64-bit program")
    subsystem = struct.unpack_from("<HH", data, optional + 48)
    resource_rva, resource_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    table = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw in table:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise Fault(f"address {rva:#x} is in no section")

    resources = {}
    if resource_size == 0:
        return subsystem, resources
    base = offset(resource_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    for kind, kind_dir in entries(0):
        for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
            for _, leaf in entries(name_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                resources.setdefault(kind, {})[name] = data[offset(rva):offset(rva) + size]
    return subsystem, resources


def check_manifest(resources):
    manifest = resources.get(RT_MANIFEST, {}).get(1)
    if manifest is None:
        raise Fault("no manifest (resource 1 of type 24)")
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        raise Fault(f"its manifest is not well-formed XML: {error}")
    declared = {element.get("Id", "").lower() for element in root.iter()
                if element.tag.endswith("}supportedOS")}
    missing = [name for guid, name in SUPPORTED.items() if guid not in declared]
    if missing:
        raise Fault(f"its manifest does not declare {', '.join(missing)} (supportedOS)")
    long_paths = [element.text for element in root.iter() if element.tag.endswith("}longPathAware")]
    if long_paths != ["true"]:
        raise Fault("its manifest does not declare longPathAware true")
    return "manifest (" + ", ".join(SUPPORTED.values()) + ", long paths)"


def version_strings(blob, at, end):
    """The (key, text) pairs of a version resource's tree of nodes: each a
    length, a value length, a type (1: text), its key in UTF-16, its value
    and its children, each part on a 4-byte boundary."""
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", blob, at)
        if length == 0:
            return
        key_end = at + 6
        while blob[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = blob[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        if kind == 1 and value_length:
            yield key, blob[value_at:value_at + value_size].decode("utf-16-le").rstrip("\0")
        yield from version_strings(blob, (value_at + value_size + 3) & ~3, at + length)
        at = (at + length + 3) & ~3


def check_version(resources, version):
    blob = resources.get(RT_VERSION, {}).get(1)
    if blob is None:
        raise Fault("no version resource")
    fixed = blob.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        raise Fault("its version resource has no fixed part")
    major, minor = (int(part) for part in version.split("."))
    file_ms, file_ls = struct.unpack_from("<II", blob, fixed + 8)
    if (file_ms, file_ls) != (major << 16 | minor, 0):
        raise Fault(f"its version resource numbers {file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}."
                    f"{file_ls & 0xFFFF}, not {major}.{minor}.0.0")
    strings = dict(version_strings(blob, 0, len(blob)))
    for key, want in (("ProductName", "zurora"), ("FileVersion", version), ("ProductVersion", version)):
        if strings.get(key) != want:
            raise Fault(f"its version resource has {key} {strings.get(key)!r}, not {want!r}")
    if not strings.get("FileDescription"):
        raise Fault("its version resource has no description")
    return f"version {version} (\"{strings['FileDescription']}\")"


def check_icon(resources):
    group = resources.get(RT_GROUP_ICON, {})
    if not group:
        raise Fault("no icon")
    directory = next(iter(group.values()))
    count = struct.unpack_from("<H", directory, 4)[0]
    sizes = sorted((struct.unpack_from("<B", directory, 6 + 14 * i)[0] or 256) for i in range(count))
    if sizes != ICON_SIZES:
        raise Fault(f"its icon has the sizes {sizes}, not {ICON_SIZES}")
    if len(resources.get(RT_ICON, {})) != count:
        raise Fault("its icon's images are not all there")
    return "icon " + "/".join(str(size) for size in sizes)


def main():
    arguments = sys.argv[1:]
    with_icon = "--icon" in arguments
    arguments = [argument for argument in arguments if argument != "--icon"]
    if len(arguments) != 2:
        sys.exit("usage: check-windows-resources.py VERSION PROGRAM.exe [--icon]")
    version, program = arguments
    try:
        with open(program, "rb") as file:
            subsystem, resources = pe_parts(file.read())
        found = [check_manifest(resources), check_version(resources, version)]
        if with_icon:
            found.append(check_icon(resources))
        if subsystem != SUBSYSTEM:
            raise Fault(f"its subsystem version is {subsystem[0]}.{subsystem[1]}, not "
                        f"{SUBSYSTEM[0]}.{SUBSYSTEM[1]} (Windows 8)")
        found.append("subsystem 6.2 (Windows 8)")
    except (Fault, OSError, struct.error) as fault:
        print(f"{program}: {fault}", file=sys.stderr)
        sys.exit(1)
    print(f"{program}: " + "; ".join(found))


if __name__ == "__main__":
    main()

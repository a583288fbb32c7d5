"""The resources of a Windows program file (PE), read from its .rsrc section as Windows reads
them: by type and by number, in the first language there is."""

import struct

# Resource types by their numbers in winuser.h.
RT_VERSION = 16
RT_MANIFEST = 24
CREATEPROCESS_MANIFEST = 1  # the manifest Windows reads before the program starts

_SUBDIRECTORY = 0x80000000


def _resource_section(data):
    """(the section's bytes, the address it is loaded at) of the .rsrc section."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, _, _, _, optional_size = struct.unpack_from("<HIIIH", data, header + 6)
    table = header + 24 + optional_size
    for index in range(sections):
        name, _, address, size, offset = struct.unpack_from("<8sIIII", data, table + 40 * index)
        if name.rstrip(b"\0") == b".rsrc":
            return data[offset:offset + size], address
    raise ValueError("no .rsrc section")


def _entries(section, directory):
    """{identifier: target} of a resource directory's entries."""
    named, numbered = struct.unpack_from("<HH", section, directory + 12)
    return dict(struct.unpack_from("<II", section, directory + 16 + 8 * index)
                for index in range(named + numbered))


def resource(path, kind, number):
    """The bytes of resource number of type kind in the program file at path, or None."""
    with open(path, "rb") as f:
        section, address = _resource_section(f.read())
    directory = 0
    for identifier in (kind, number):
        target = _entries(section, directory).get(identifier)
        if target is None or not target & _SUBDIRECTORY:
            return None
        directory = target & ~_SUBDIRECTORY
    languages = _entries(section, directory)
    if not languages:
        return None
    leaf = next(iter(languages.values()))
    data_address, size = struct.unpack_from("<II", section, leaf)
    return section[data_address - address:data_address - address + size]

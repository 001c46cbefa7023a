"""The .vec format of tests/krysoftware/vectorfile.h, written and read:
blocks of "name = value" lines separated by blank lines, # comments; a value
is hex bytes, a "quoted text" or a decimal number."""


def block(**fields):
    def text(v):
        if isinstance(v, bytes):
            return v.hex() or '""'  # no trailing blank for an empty value
        return str(v) if isinstance(v, int) else '"%s"' % v
    return "".join("%s = %s\n" % (k, text(v)) for k, v in fields.items())


def read_blocks(path):
    """Each block as a dict of its raw values (quotes kept)."""
    out, current = [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                current = None
            elif not line.startswith("#"):
                name, value = line.split(" = ", 1)
                if current is None:
                    current = {}
                    out.append(current)
                current[name] = value
    return out


def text(value):
    return value[1:-1] if value.startswith('"') else value

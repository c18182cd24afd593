#!/usr/bin/env python3
"""Writes a gzip-compressed copy (FILE.gz) beside each of the page's text and program files, for
servers that send a file's compressed copy to browsers that take it (web/serve.py does).

    python3 web/compress_site.py SITE FILE...
"""
import gzip
import os
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    site = sys.argv[1]
    for name in sys.argv[2:]:
        path = os.path.join(site, name)
        with open(path, "rb") as f:
            data = f.read()
        # No time stamp: the same file gives the same copy.
        packed = gzip.compress(data, compresslevel=9, mtime=0)
        with open(path + ".gz.new", "wb") as f:
            f.write(packed)
        os.replace(path + ".gz.new", path + ".gz")


if __name__ == "__main__":
    main()

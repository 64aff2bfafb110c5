#!/usr/bin/env python3
"""The heap a process held, split by part, from a heaptrack stack file.

    python3 scripts/heap-breakdown.py STACKS [TOP]

STACKS: heaptrack_print -F output ("frame;frame;... bytes" a line, outermost frame first). Each
allocation goes to the first part whose pattern matches one of its frames (looked at from the
innermost frame out, so the code nearest the allocation decides). TOP (default 0): also print,
per part, the TOP innermost frames of the project's own code holding the most.
"""
import argparse
import re
import sys

from options_lib import parse_arguments



# (part, pattern), first match wins for each frame.
PARTS = [
    ("row buffers (feed views, reply buffers)", r"BufQueue|postinfo2_tag"),
    ("row-layout cache (TDrawProxy)", r"TDrawProxy|CustomText|FontTextMeasure"),
    ("adverts (pictures, texts)", r"[Aa]dvert|ADGIF|getADV|QMovie|QGifHandler|Gif"),
    ("icons and pictures", r"RowIcons|QIcon|QSvg|QPixmap|QImageReader|QPngHandler"),
    ("fonts (engines, glyph caches, fontconfig)",
     r"QFontEngine|QFontDatabase|QFreetypeFace|FT_|libfreetype|QTextureGlyphCache|"
     r"QImageTextureGlyphCache|Fc[A-Z]|libfontconfig|hb_|harfbuzz|QFontconfigDatabase|"
     r"QRawFont|QFontCache"),
    ("style sheet and style", r"QStyleSheet|QRenderRule|QCss|QStyleSheetStyle"),
    ("TLS and HTTP (curl, OpenSSL)", r"curl|Curl|libssl|libcrypto|SSL_|CRYPTO_|OPENSSL|THTTP"),
    ("chat (gloox)", r"gloox|XChat"),
    ("translations", r"QTranslator"),
    ("X connection and Qt's platform plugin", r"xcb|QXcb|libX11|XInit"),
    ("widgets and windows", r"QWidget|QLayout|QMainWindow|QDialog|QLabel|QAbstract"),
]
compiled = [(name, re.compile(pattern)) for name, pattern in PARTS]
OWN = re.compile(r"^(?!Q)[A-Z][A-Za-z_0-9]*::")  # the project's classes do not start with Q

parser = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("stacks", help="heaptrack_print -F output")
parser.add_argument("top", type=int, nargs="?", default=0,
                    help="innermost frames of our own code to print per part")
args = parse_arguments(parser)
top = args.top
totals = {}
own_frames = {}
total = 0
with open(args.stacks) as f:
    for line in f:
        frames, _, count = line.rstrip("\n").rpartition(" ")
        size = int(count)
        total += size
        chain = frames.rstrip(";").split(";")
        found = "the rest"
        for frame in reversed(chain):
            for name, pattern in compiled:
                if pattern.search(frame):
                    found = name
                    break
            if found != "the rest":
                break
        totals[found] = totals.get(found, 0) + size
        if top:
            mine = next((fr for fr in reversed(chain) if OWN.match(fr)), "(none of ours)")
            parts = own_frames.setdefault(found, {})
            parts[mine] = parts.get(mine, 0) + size

print(f"heap held: {total / 1024:.0f} KiB")
print(f"  {'part':44} {'KiB':>8}")
for name, size in sorted(totals.items(), key=lambda item: -item[1]):
    print(f"  {name:44} {size / 1024:8.0f}")
    if top:
        for frame, fsize in sorted(own_frames[name].items(), key=lambda i: -i[1])[:top]:
            print(f"      {fsize / 1024:8.0f}  {frame[:110]}")

# Reads a JSON array of HTML pages from the file named by the first argument
# and prints, for each, the text of every script element without a src
# attribute in document order, as an HTML5 parser (html5lib) builds them.
import json
import sys

import html5lib

SCRIPT = "{http://www.w3.org/1999/xhtml}script"

with open(sys.argv[1], encoding="utf-8") as f:
    pages = json.load(f)
out = []
for page in pages:
    tree = html5lib.parse(page, scripting=True)
    out.append([el.text or "" for el in tree.iter(SCRIPT) if "src" not in el.attrib])
json.dump(out, sys.stdout)

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the manual pages and the README's user sections from the manual, doc/manual.md.

The manual is written once, in a small part of Markdown: headings, paragraphs, lists, tables
and code blocks indented by four blanks. A comment line right after a heading says where else
that section goes:

    <!-- readme -->                 the section, with its subsections, into README.md
    <!-- man: PAGE SECTION; ... --> the section's own text (up to the next heading) into
                                    doc/man/PAGE.1 under SECTION

    tools/gen-docs.py           writes doc/man/*.1 and the generated part of README.md
    tools/gen-docs.py --check   changes nothing; fails when any of them is out of date
"""
import argparse
import pathlib
import re
import sys

README_BEGIN = ("<!-- The sections below are made from doc/manual.md by tools/gen-docs.py: "
                "edit them there. -->")
README_END = "<!-- End of the sections made from the manual. -->"

# What each page has beyond the manual's sections, and the order of its sections.
PAGES = {
    "traxis": {
        "name": "traxis \\- two-channel storage scope and spectrum analyser",
        "see_also": "traxis-probe(1), arecord(1)",
    },
    "traxis-probe": {
        "name": "traxis-probe \\- bring a TRAXIS driver build up without the program",
        "see_also": "traxis(1)",
    },
}
SECTION_ORDER = ["SYNOPSIS", "DESCRIPTION", "OPTIONS", "HEADLESS MODE", "MEASUREMENTS",
                 "REMOTE CONTROL", "DRIVER BUILDS", "ENVIRONMENT", "EXIT STATUS", "FILES"]

HEADING = re.compile(r"^(#{1,6}) (.+?)\s*$")
TAG = re.compile(r"^<!--\s*(readme|man:\s*(.+?))\s*-->\s*$")


class DocError(Exception):
    pass


class Section:
    def __init__(self, level, title, line):
        self.level = level
        self.title = title
        self.line = line          # index of the heading line
        self.own_end = None       # end of the text before the next heading
        self.end = None           # end of the section with its subsections
        self.readme = False
        self.man = []             # (page, man section)


def parse_sections(lines):
    sections = []
    for i, text in enumerate(lines):
        m = HEADING.match(text)
        if m:
            sections.append(Section(len(m.group(1)), m.group(2), i))
    for n, s in enumerate(sections):
        s.own_end = sections[n + 1].line if n + 1 < len(sections) else len(lines)
        s.end = len(lines)
        for later in sections[n + 1:]:
            if later.level <= s.level:
                s.end = later.line
                break
        i = s.line + 1
        while i < len(lines) and (m := TAG.match(lines[i])):
            if m.group(1) == "readme":
                s.readme = True
            else:
                for target in m.group(2).split(";"):
                    parts = target.split(None, 1)
                    if len(parts) != 2 or parts[0] not in PAGES:
                        raise DocError(f"line {i + 1}: unknown manual page target '{target.strip()}'")
                    s.man.append((parts[0], parts[1].strip().upper()))
            i += 1
    return sections


def is_tag(text):
    return TAG.match(text) is not None


# ---- README ------------------------------------------------------------------------------

def readme_sections(lines, sections):
    out = []
    for s in sections:
        if not s.readme:
            continue
        shift = s.level - 2
        for text in lines[s.line:s.end]:
            if is_tag(text):
                continue
            m = HEADING.match(text)
            if m:
                text = "#" * max(2, len(m.group(1)) - shift) + " " + m.group(2)
            out.append(text)
        while out and out[-1] == "":
            out.pop()
        out.append("")
    return out


def make_readme(readme_text, lines, sections):
    if README_BEGIN not in readme_text or README_END not in readme_text:
        raise DocError("README.md lacks the marker lines of the generated sections")
    head, rest = readme_text.split(README_BEGIN, 1)
    _, tail = rest.split(README_END, 1)
    body = "\n".join(readme_sections(lines, sections))
    return head + README_BEGIN + "\n\n" + body + "\n" + README_END + tail


# ---- manual pages ------------------------------------------------------------------------

def roff_escape(text):
    return text.replace("\\", "\\e")


def inline(text, tag=False):
    """Markdown inline marks to roff: `code` bold (its capitals italic in a list tag)."""
    out = []
    pos = 0
    for m in re.finditer(r"`([^`]+)`", text):
        out.append(roff_escape(text[pos:m.start()]))
        code = roff_escape(m.group(1)).replace("-", "\\-")
        if tag:
            words = code.split(" ")
            code = " ".join([f"\\fB{words[0]}\\fR"] +
                            [f"\\fI{w}\\fR" if re.fullmatch(r"[A-Z][A-Z_]*", w) else f"\\fB{w}\\fR"
                             for w in words[1:]])
            out.append(code)
        else:
            out.append(f"\\fB{code}\\fR")
        pos = m.end()
    out.append(roff_escape(text[pos:]))
    return "".join(out)


def roff_lines(text):
    """One paragraph's text as roff input lines, none taken for a request."""
    result = []
    for line in text.split("\n"):
        line = line.strip()
        if not line:
            continue
        if line[0] in ".'":
            line = "\\&" + line
        result.append(line)
    return result


def markdown_to_roff(lines, where):
    out = []
    i = 0
    n = len(lines)
    while i < n:
        text = lines[i]
        if not text.strip() or is_tag(text):
            i += 1
            continue
        if text.startswith("    "):
            block = []
            while i < n and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            while block and not block[-1].strip():
                block.pop()
            out += [".PP", ".RS 4", ".nf"]
            out += ["\\&" + roff_escape(b).replace("-", "\\-") for b in block]
            out += [".fi", ".RE"]
            continue
        if text.startswith("|"):
            raise DocError(f"{where}: a table cannot go into a manual page")
        if text.startswith("- "):
            item = [text[2:]]
            i += 1
            while i < n and lines[i].startswith("  ") and not lines[i].startswith("- "):
                item.append(lines[i].strip())
                i += 1
            joined = " ".join(item)
            m = re.match(r"^((?:`[^`]+`(?:, )?)+(?:\.\.\.)?): (.*)$", joined)
            if m:
                out += [".TP", inline(m.group(1), tag=True)]
                out += roff_lines(inline(m.group(2)))
            else:
                out += [".IP \\(bu 2"]
                out += roff_lines(inline(joined))
            continue
        para = []
        while i < n and lines[i].strip() and not lines[i].startswith(("- ", "    ", "|")):
            para.append(lines[i])
            i += 1
        out.append(".PP")
        out += roff_lines(inline(" ".join(p.strip() for p in para)))
    return out


def make_man(page, version, lines, sections):
    sources = {}  # man section -> the manual's sections that make it, in order
    for s in sections:
        for target_page, man_section in s.man:
            if target_page == page:
                sources.setdefault(man_section, []).append(s)
    parts = {}
    for man_section, contributors in sources.items():
        body = []
        for s in contributors:
            if len(contributors) > 1:
                body += [".SS " + inline(s.title)]  # several make one: each keeps its title
            body += markdown_to_roff(lines[s.line + 1:s.own_end], f"{s.title} ({page} {man_section})")
        parts[man_section] = body
    unknown = set(parts) - set(SECTION_ORDER)
    if unknown:
        raise DocError(f"{page}: unknown manual page sections {sorted(unknown)}")
    for needed in ("SYNOPSIS", "DESCRIPTION", "OPTIONS"):
        if needed not in parts:
            raise DocError(f"{page}: the manual gives no {needed}")
    out = [
        f'.\\" Made from doc/manual.md by tools/gen-docs.py: edit it there.',
        f'.TH {page.upper()} 1 "" "{page} {version}" "User Commands"',
        ".SH NAME",
        PAGES[page]["name"],
    ]
    for name in SECTION_ORDER:
        if name in parts:
            out.append(f'.SH "{name}"' if " " in name else f".SH {name}")
            body = parts[name]
            if body and body[0] == ".PP":
                body = body[1:]  # the section heading already starts a paragraph
            out += body
    out += [".SH SEE ALSO", PAGES[page]["see_also"]]
    text = "\n".join(out) + "\n"
    if not text.isascii():
        raise DocError(f"{page}: the text for the manual page is not plain ASCII")
    return text


def project_version(root):
    cmake = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    m = re.search(r"project\(\s*traxis\s+VERSION\s+([0-9.]+)", cmake)
    if not m:
        raise DocError("CMakeLists.txt gives no project version")
    return m.group(1)


def outputs(root):
    manual = (root / "doc" / "manual.md").read_text(encoding="utf-8")
    lines = manual.split("\n")
    sections = parse_sections(lines)
    version = project_version(root)
    result = {}
    for page in PAGES:
        result[root / "doc" / "man" / f"{page}.1"] = make_man(page, version, lines, sections)
    readme = root / "README.md"
    result[readme] = make_readme(readme.read_text(encoding="utf-8"), lines, sections)
    return result


def main():
    parser = argparse.ArgumentParser(description="Makes the manual pages and README sections.")
    parser.add_argument("--check", action="store_true",
                        help="change nothing; fail when an output is out of date")
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parent.parent),
                        help="the source folder (default: the one this script is in)")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    try:
        made = outputs(root)
    except (DocError, OSError) as e:
        print(f"gen-docs: {e}", file=sys.stderr)
        return 2
    stale = []
    for path, text in made.items():
        old = path.read_text(encoding="utf-8") if path.exists() else None
        if old == text:
            continue
        stale.append(path)
        if not args.check:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
    if args.check and stale:
        for path in stale:
            print(f"gen-docs: {path.relative_to(root)} is out of date with doc/manual.md; "
                  "run tools/gen-docs.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks a manual page against the program it describes.

    check_man_page.py --page alzura.1 --groff GROFF --version X.Y.Z
                      [--binary ALZURA --samples DIR]
    check_man_page.py --page alz.1 --program alz --groff GROFF --version X.Y.Z
                      --options-of ALZ

Without --binary: the page formats with no groff warning and its title line names
version X.Y.Z.

With --binary: the program runs in each of the situations below, each in a fresh
directory, and every byte that it prints must be accounted for by the texts that
the page quotes in C notation ("...\\n"): its output must be a sequence of quoted
texts, where a %s in a text stands for an argument as typed. A message that the
program prints and the page leaves out, or quotes with one blank too many or too
few, fails the check.

With --options-of: every option that `ALZ --help` and `ALZ COMMAND --help` list
(but --help itself) must be named in the page, a command's options in the page's
section for that command, so that an option added to the program and left out of
its page fails the check. The commands are those that `ALZ --help` lists, so that a
command added to the program without a section of its own fails the check too.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# name, words after the program's name, expected status, what to set up first.
SITUATIONS = [
    ("usage, manual written", [], 1, None),
    ("usage, manual present", [], 1, "manual present"),
    ("usage, manual not creatable", [], 1, "manual dangling"),
    ("usage, three words", ["a", "b", "c"], 1, None),
    ("finished random-dot run", ["sphere.pcx", "out.pcx", "40", "0"], 0, None),
    ("finished pattern run", ["pattern.pcx", "sphere.pcx", "out.pcx", "100", "1"], 0, None),
    ("missing depth picture", ["falta.pcx", "out.pcx", "40", "0"], 1, None),
    ("missing pattern picture", ["falta.pcx", "sphere.pcx", "out.pcx", "40", "0"], 1, None),
    ("depth picture not a PCX file", ["notes.txt", "out.pcx", "40", "0"], 1, None),
    ("REPETICION out of range", ["sphere.pcx", "out.pcx", "101", "0"], 1, None),
    ("CASO out of range", ["sphere.pcx", "out.pcx", "40", "2"], 1, None),
    ("output in a missing directory", ["sphere.pcx", "falta/out.pcx", "40", "0"], 1, None),
]


def fail(message):
    print(f"check_man_page: {message}", file=sys.stderr)
    sys.exit(1)


def groff(args, page):
    try:
        return subprocess.run([args.groff, "-man", "-ww", *page], capture_output=True)
    except FileNotFoundError:
        fail(f"{args.groff} not found; the check formats the page with groff (Debian package groff-base)")


def formatted_page(args):
    """The page as plain text, as a terminal shows it without bold or underline."""
    done = groff(args, ["-Tutf8", "-P-cbou", args.page])
    if done.returncode != 0:
        fail(f"groff failed on {args.page}:\n{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def quoted_texts(text):
    """Each "..." of the formatted page with its C escapes undone."""
    texts = set()
    for match in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        texts.add(re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m[1], m[1]), match[1]))
    return texts


def check_format(args):
    done = groff(args, ["-z", args.page])
    if done.returncode != 0 or done.stderr:
        fail(f"groff warns about {args.page}:\n{done.stderr.decode(errors='replace')}")
    with open(args.page, encoding="utf-8") as f:
        title = next((line for line in f if line.startswith(".TH ")), "")
    if f'"{args.program} {args.version}"' not in title:
        fail(f"the title line names no version {args.version}: {title.strip()}")
    print(f"{args.page}: formats without warnings; version {args.version}")


def run_situation(args, words, setup):
    with tempfile.TemporaryDirectory() as work:
        for name in ("sphere.pcx", "pattern.pcx"):
            shutil.copy(os.path.join(args.samples, name), work)
        with open(os.path.join(work, "notes.txt"), "w") as f:
            f.write("not a picture\n")
        if setup == "manual present":
            open(os.path.join(work, "alzura.doc"), "w").close()
        elif setup == "manual dangling":
            # A link into a missing directory: the manual can be neither opened nor
            # created, whoever runs the program.
            os.symlink("falta/alzura.doc", os.path.join(work, "alzura.doc"))
        done = subprocess.run([args.binary, *words], cwd=work, capture_output=True,
                              stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode("latin-1")


def check_messages(args):
    texts = quoted_texts(formatted_page(args))
    if not texts:
        fail("the page quotes no message")
    # The longest texts first, so that a whole line is preferred to a piece of it;
    # %s stands for an argument, which holds no line feed.
    pieces = [re.escape(t).replace("%s", "[^\n]*?") for t in sorted(texts, key=len, reverse=True)]
    documented = re.compile("(?:" + "|".join(pieces) + ")*")
    failures = 0
    for name, words, status, setup in SITUATIONS:
        got_status, out = run_situation(args, words, setup)
        if got_status != status:
            print(f"{name}: status {got_status}, expected {status}; output {out!r}")
            failures += 1
        elif not out:
            print(f"{name}: printed nothing")
            failures += 1
        elif not documented.fullmatch(out):
            # The longest start of the output that the page accounts for.
            longest = max(len(m.group(0)) for m in [documented.match(out[:i]) for i in range(len(out) + 1)] if m)
            print(f"{name}: the page does not quote the output from offset {longest}: {out[longest:]!r}")
            failures += 1
        else:
            print(f"{name}: {len(out)} bytes, all quoted in the page")
    if failures:
        fail(f"{failures} of {len(SITUATIONS)} situations print text that the page does not quote")


# The page section that documents a command's options, where it is not the command's
# name in capitals (ANIM, REVEAL, VIEW, ...).
SECTION_OF_COMMAND = {"make": "OPTIONS OF MAKE"}


def page_sections(text):
    """The formatted page's sections by their headings (a line of capitals at the
    left margin), with every kind of hyphen made a plain one."""
    text = text.replace("\u2010", "-").replace("\u2011", "-").replace("\u2212", "-")
    sections = {}
    name = None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]*[A-Z]", line):
            name = line
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return {k: "\n".join(v) for k, v in sections.items()}


def help_text(binary, words):
    done = subprocess.run([binary, *words, "--help"], capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{' '.join([binary, *words, '--help'])} ended with status {done.returncode}")
    return done.stdout


def help_groups(text):
    """The lines of each group of a help text ("Options:", "Subcommands:"), by the
    group's heading without its colon."""
    groups = {}
    name = None
    for line in text.splitlines():
        if line.rstrip().endswith(":") and not line.startswith(" "):
            name = line.rstrip()[:-1]
            groups.setdefault(name, [])
        elif name is not None:
            groups[name].append(line)
    return groups


def listed_options(binary, words):
    """The option names that `binary WORDS --help` lists: -x and --long-name."""
    names = []
    for group, lines in help_groups(help_text(binary, words)).items():
        if not group.startswith("Options"):
            continue
        for line in lines:
            match = re.match(r"\s+(-[^\s]+)", line)
            if match:
                names += [n for n in match.group(1).split(",") if n.startswith("-")]
    return [n for n in names if n not in ("-h", "--help")]


def listed_commands(binary):
    """The commands that `binary --help` lists under Subcommands."""
    lines = help_groups(help_text(binary, [])).get("Subcommands", [])
    commands = [m.group(1) for m in (re.match(r"\s+([a-z][a-z0-9-]*)(\s|$)", line) for line in lines) if m]
    if not commands:
        fail(f"{binary} --help lists no commands")
    return commands


def check_options(args):
    sections = page_sections(formatted_page(args))
    whole = "\n".join(sections.values())
    missing = []
    counted = 0
    command_sections = [([], None)] + [
        ([command], SECTION_OF_COMMAND.get(command, command.upper())) for command in listed_commands(args.options_of)
    ]
    for words, section in command_sections:
        text = whole if section is None else sections.get(section)
        if text is None:
            fail(f"{args.page} has no section {section}")
        for option in listed_options(args.options_of, words):
            counted += 1
            # The name as a word of its own: --depth must not count as --depth-of-field.
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text):
                missing.append(f"{' '.join(['alz', *words])} {option} (section {section or 'any'})")
    if missing:
        fail("options listed by --help that the page does not name:\n  " + "\n  ".join(missing))
    if counted == 0:
        fail("--help listed no options")
    commands = ", ".join(words[0] for words, _ in command_sections[1:])
    print(f"{args.page}: names all {counted} options that --help lists, of the commands {commands}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--groff", default="groff")
    parser.add_argument("--version", required=True)
    parser.add_argument("--program", default="alzura")
    parser.add_argument("--binary")
    parser.add_argument("--samples")
    parser.add_argument("--options-of")
    args = parser.parse_args()
    if args.options_of is not None:
        check_options(args)
    elif args.binary is None:
        check_format(args)
    else:
        if args.samples is None:
            parser.error("--binary needs --samples")
        check_messages(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())

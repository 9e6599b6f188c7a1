"""tintcat's manual against its --help: every option --help gives is in the manual, and the
manual names no option that --help lacks. Options are read from the rendered manual (all of
it but the example commands of other programs) and from --help alike, with their short
forms written out: --[no-]asp[s] stands for --asp, --asps, --no-asp and --no-asps."""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w\-\\])(--(?:\[no-\])?[a-z][a-z0-9-]*(?:\[s\])?|-[A-Za-z])(?![\w])")


def expand(option):
    forms = [option]
    if "[no-]" in option:
        forms = [f.replace("[no-]", p) for f in forms for p in ("", "no-")]
    if option.endswith("[s]"):
        forms = [f[:-3] + s for f in forms for s in ("", "s")]
    return forms


def options(text):
    return {f for o in OPTION.findall(text) for f in expand(o.rstrip("-"))}


def rendered(page):
    env = dict(os.environ, MANWIDTH="500", LC_ALL="C.UTF-8")
    out = subprocess.run(["man", "-l", page], env=env, check=True, capture_output=True).stdout
    text = re.sub(r".\x08", "", out.decode())
    return text.replace("\u2010", "-").replace("\u2212", "-")


def main(tintcat, page):
    help_text = subprocess.run([tintcat, "--help"], check=True, capture_output=True).stdout.decode()
    manual = rendered(page)
    # In EXAMPLES only the command lines of tintcat count: the others are other programs'.
    sections = re.split(r"(?m)^(?=[A-Z][A-Z ]+$)", manual)
    kept = []
    for section in sections:
        if section.startswith("EXAMPLES"):
            section = "\n".join(l.split("|")[0] for l in section.splitlines()
                                 if l.strip().startswith("tintcat"))
        kept.append(section)
    in_help, in_manual = options(help_text), options("\n".join(kept))
    missing, extra = sorted(in_help - in_manual), sorted(in_manual - in_help)
    if missing:
        print("options of tintcat --help that the manual lacks:", " ".join(missing))
    if extra:
        print("options in the manual that tintcat --help lacks:", " ".join(extra))
    if len(in_help) < 20:
        print("only these options found in --help:", " ".join(sorted(in_help)))
        return 1
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

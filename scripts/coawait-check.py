#!/usr/bin/env python3
"""Finds full-expressions with co_await that also build a braced temporary or a
lambda with captures. g++ 12 destroys an aggregate temporary (and a lambda
closure that captures by value) in such an expression twice, so these are
written as a named value first. Prints each hit as file:line and fails if any.
"--all" also lists the ones marked as checked."""
import re
import subprocess
import sys
from pathlib import Path

MARK = "coawait-ok"  # a comment on the co_await line: the braces are not a temporary
ROOT = Path(__file__).resolve().parent.parent


def blank(text):
    """Comments and string/char literals become spaces; line breaks stay."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i)); i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j])); i = j
        elif c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append(re.sub(r"[^\n]", " ", text[i:end])); i = end
            else:
                out.append(c); i += 1
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i)); i = min(j + 1, n)
        else:
            out.append(c); i += 1
    return "".join(out)


OPEN, CLOSE = "([{", ")]}"
TAIL = re.compile(r"\s*(?:\.|->|[-+*/%<>=&|^,?:])(?!\s*else\b)")


def statement_span(code, pos):
    """The statement around the co_await at pos: back to the last ; { or } at
    its own depth, forward to ; at its depth or the bracket that encloses it."""
    depth, i = 0, pos - 1
    while i >= 0:
        c = code[i]
        if c == "}" and depth == 0 and not TAIL.match(code, i + 1):
            break  # the end of the block before, not a braced value
        if c in CLOSE:
            depth += 1
        elif c in OPEN:
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        i -= 1
    start = i + 1
    depth, j = 0, pos
    while j < len(code):
        c = code[j]
        if c in OPEN:
            depth += 1
        elif c in CLOSE:
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        j += 1
    return start, j


LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\((?:[^()]|\([^()]*\))*\))?\s*"
                    r"(?:mutable\s*|constexpr\s*|noexcept\s*)*(?:->\s*[\w:<>,\s*&]+?)?\s*\{")


def lambda_bodies(span):
    """(open, close, captures) of each lambda body in span, offsets in span."""
    res = []
    for m in LAMBDA.finditer(span):
        prev = span[:m.start()].rstrip()[-1:] if span[:m.start()].strip() else ""
        if prev and (prev.isalnum() or prev in "_)]"):
            continue  # a subscript, not a lambda
        o = m.end() - 1
        depth, k = 0, o
        while k < len(span):
            if span[k] == "{":
                depth += 1
            elif span[k] == "}":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        res.append((o, k, m.group(1).strip()))
    return res


def by_value(captures):
    caps = [c.strip() for c in captures.split(",") if c.strip()]
    return [c for c in caps if not (c.startswith("&") and "=" not in c) and c != "this"]


def scan(path):
    return scan_text(path.read_text(errors="replace"))


def scan_text(text):
    code = blank(text)
    lines = text.split("\n")
    hits, seen = [], set()
    for m in re.finditer(r"\bco_await\b", code):
        s, e = statement_span(code, m.start())
        if (s, e) in seen:
            continue
        seen.add((s, e))
        span = code[s:e]
        bodies = lambda_bodies(span)
        why = []
        for o, c, caps in bodies:
            if by_value(caps) and not any(bo < o < bc for bo, bc, _ in bodies):
                why.append("lambda capturing by value")
        for k, ch in enumerate(span):
            if ch != "{" or any(bo <= k <= bc for bo, bc, _ in bodies):
                continue
            why.append("braced temporary")
        if why:
            line = code.count("\n", 0, m.start()) + 1
            first = code.count("\n", 0, s) + 1
            last = code.count("\n", 0, e) + 1
            marked = any(MARK in lines[x - 1] for x in range(first, last + 1))
            hits.append((line, sorted(set(why)), marked))
    return hits


# (code, flagged): the shapes the check must refuse and the ones it must pass.
CASES = [
    ("auto v = co_await check(Check{.name = n, .ip = ip});", True),
    ("auto v = co_await check({n, ip});", True),
    ("co_await send(stream,\n    Packet{.text = t});", True),
    ("n += co_await size(join(Parts{.a = a}));", True),
    ("n = co_await size(a) + join(Parts{}).size();", True),
    ("co_await run([s = name] { return s.size(); });", True),
    ("co_await run([name, &out] { out = name; });", True),
    ("if (auto r = co_await check(Check{n}); !r) co_return;", True),
    ("Check c{.name = n};\nauto v = co_await check(std::move(c));", False),
    ("auto v = co_await check(c); Parts p{.a = a};", False),
    ("if (x) {\n  y();\n}\nco_await flush(s);", False),
    ("co_await poll_until([&] { return n == 3; });", False),
    ("co_await park(self, m, w, [this]() -> std::optional<Reason> { return {}; });", False),
    ("co_await rx.wait_for([](bool v) { return v; });", False),
    ("co_await log(\"{x}\"); // {braces}", False),
    ("co_await check(Check{n});  // coawait-ok", False),
]


def self_test():
    wrong = [c for c, flagged in CASES if any(not m for _, _, m in scan_text(c)) != flagged]
    for c in wrong:
        print(f"coawait: self-test judged wrongly: {c!r}")
    return not wrong


def main():
    if not self_test():
        return 2
    show_all = "--all" in sys.argv
    named = [a for a in sys.argv[1:] if not a.startswith("--")]
    files = named or subprocess.run([str(ROOT / "scripts" / "source-files.sh")],
                           cwd=ROOT, capture_output=True, text=True, check=True).stdout.splitlines()
    bad = 0
    for f in files:
        p = Path(f) if named else ROOT / f
        if not p.is_file() or "/generated/" in f:
            continue
        for line, why, marked in scan(p):
            if marked and not show_all:
                continue
            bad += 0 if marked else 1
            print(f"{f}:{line}: co_await with {' and '.join(why)}{' (checked)' if marked else ''}")
    if bad:
        print("coawait: name the value first (g++ 12 destroys such a temporary twice),"
              f" or mark the line '// {MARK}' if the braces build no aggregate temporary")
        return 1
    print("coawait: no braced temporaries in co_await expressions")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Lists the names in the sources that break the house's naming rules.

- A member of a class or struct named with a leading underscore that sits in
  a public section (structs and unions start public, classes private).
- A free function in a header named with a leading underscore.
- A name C++ reserves (underscore then a capital, or a double underscore),
  in headers and sources alike, other than the names the compiler and
  platform provide (_WIN32, __restrict, __builtin_* ...).

Usage: check-private-underscore.py [--all] [ROOT]   (ROOT defaults to src/)
Prints one line per finding and the counts; exits 1 when anything is found.
--all also checks the files in EXCLUDED.
"""

import fnmatch
import os
import re
import sys

# Files left out of the check (none: every header keeps the rule).
EXCLUDED = []

# Reserved names the compiler, the C++ library or the platform define and
# the code may use.
PLATFORM_NAMES = {
    "_WIN32", "_WIN64", "_MSC_VER", "_GNU_SOURCE", "_POSIX_C_SOURCE", "_OPENMP", "_Pragma",
    "__restrict", "__restrict__", "__attribute__", "__int128", "__forced_unwind", "__func__",
    "__FILE__", "__LINE__", "__PRETTY_FUNCTION__", "__VA_ARGS__", "__VA_OPT__", "__cplusplus",
    "__extension__", "__typeof__", "__asm__", "__volatile__", "__inline", "__has_include",
    "__has_builtin", "__has_feature", "__has_attribute", "__GNUC__", "__GNUC_MINOR__", "__clang__",
    "__x86_64__", "__linux__", "__unix__", "__APPLE__", "__FMA__", "__AVX__", "__AVX2__",
    "__SSE2__", "__m128", "__m128d", "__m128i", "__m256", "__m256d", "__m256i",
}
PLATFORM_PREFIXES = ("__builtin_", "__cxa_", "__sanitizer_", "__lsan_", "__asan_", "__tsan_",
                     "__ubsan_", "__gnu_", "__atomic_", "__sync_", "__SANITIZE_", "_GLIBCXX_",
                     "_LIBCPP_", "__GLIBC", "_MM_")

KEYWORDS_WITH_PARENS = {"alignas", "decltype", "__attribute__", "noexcept", "explicit", "sizeof",
                        "requires", "alignof", "static_assert", "typeid"}
CLASS_KEYS = {"class", "struct", "union"}

TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|::|->|\.\.\.|[0-9][0-9A-Za-z_.']*|\S")


def reserved(name):
    if name in PLATFORM_NAMES or name.startswith(PLATFORM_PREFIXES):
        return False
    return re.match(r"_[A-Z]", name) is not None or "__" in name


LEXEMES = re.compile(
    r"""(?P<raw>(?<![A-Za-z0-9_])(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")"""
    r"""|(?P<line>//[^\n]*)"""
    r"""|(?P<block>/\*.*?(?:\*/|\Z))"""
    r"""|(?P<string>"(?:\\.|[^"\\\n])*")"""
    r"""|(?P<char>(?<![A-Za-z0-9_])'(?:\\.|[^'\\\n])+')"""
    r"""|(?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)""",
    re.S | re.M)


def strip(text):
    """Blanks comments, string and character literals, keeping line breaks.
    Preprocessor lines come back separately as (line, text)."""
    out = []
    directives = []
    line = 1
    last = 0
    for m in LEXEMES.finditer(text):
        out.append(text[last:m.start()])
        line += text.count("\n", last, m.start())
        breaks = m.group(0).count("\n")
        if m.lastgroup == "directive":
            directives.append((line, m.group(0).strip()))
            out.append("\n" * breaks)
        elif m.lastgroup in ("raw", "string", "char"):
            out.append(' "" ' + "\n" * breaks)
        else:
            out.append(" " + "\n" * breaks)
        line += breaks
        last = m.end()
    out.append(text[last:])
    return "".join(out), directives


def tokenize(code):
    tokens = []
    for lineno, text in enumerate(code.split("\n"), 1):
        for m in TOKEN.finditer(text):
            tokens.append((m.group(0), lineno))
    return tokens


def skip_group(toks, i, open_, close):
    """Index after the group that opens at toks[i]."""
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(toks, i):
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in "({[":
            i = skip_group(toks, i, t, {"(": ")", "{": "}", "[": "]"}[t])
            continue
        elif t in ";}":
            return i
        i += 1
    return i


class Checker:
    def __init__(self, path, shown):
        self.path = path
        self.shown = shown
        self.findings = []

    def report(self, line, what):
        self.findings.append(f"{self.shown}:{line}: {what}")

    # A declaration is the token list between two ends at one scope level.
    def declared_names(self, decl):
        """(name, line, is_function) for each name the declaration declares."""
        toks = list(decl)
        while toks and toks[0][0] == "template":
            toks = toks[skip_angles(toks, 1):]
        while toks and toks[0][0] == "[" and len(toks) > 1 and toks[1][0] == "[":
            toks = toks[skip_group(toks, 0, "[", "]"):]
        if not toks:
            return []
        head = toks[0][0]
        if head in ("friend", "static_assert", "public", "private", "protected", "namespace",
                    "extern") or head.startswith("Q_"):
            return []
        if head == "using":
            if len(toks) > 2 and toks[2][0] == "=":
                return [(toks[1][0], toks[1][1], False)]
            return []
        # Cut off an initializer and find a parameter list at top level.
        angle = 0
        body = []
        i = 0
        while i < len(toks):
            t = toks[i][0]
            if t == "<":
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            elif t in ("(", "[") and angle == 0:
                prev = body[-1][0] if body else ""
                if t == "(" and prev in KEYWORDS_WITH_PARENS:
                    body.pop()
                    i = skip_group(toks, i, "(", ")")
                    continue
                if t == "(" and prev != "operator" and body and re.match(r"[A-Za-z_~]", prev):
                    if len(body) > 1 and body[-2][0] == "::":
                        return []  # a qualified name: defined here, declared in its class
                    return [(prev, body[-1][1], True)]
                if t == "(":
                    # A pointer to a function: the name sits inside the parentheses.
                    inner_end = skip_group(toks, i, "(", ")")
                    inner = [x for x in toks[i + 1:inner_end - 1] if re.match(r"[A-Za-z_]", x[0])]
                    if inner and toks[i + 1][0] in ("*", "&"):
                        return [(inner[-1][0], inner[-1][1], False)]
                    return []
                i = skip_group(toks, i, t, {"(": ")", "[": "]"}[t])
                continue
            elif t in ("=", "{") and angle == 0:
                # An initializer ends the declarator; a comma after it starts the next.
                j = i + 1 if t == "=" else skip_group(toks, i, "{", "}")
                depth = 0
                while j < len(toks):
                    u = toks[j][0]
                    if u in "([{<":
                        depth += 1
                    elif u in ")]}>":
                        depth -= 1
                    elif u == "," and depth <= 0:
                        break
                    j += 1
                body.append((",", toks[i][1]))
                i = j + 1
                continue
            elif t == ":" and angle == 0:
                # A bit-field width.
                body.append((",", toks[i][1]))
                i += 1
                while i < len(toks) and toks[i][0] != ",":
                    i += 1
                i += 1
                continue
            body.append(toks[i])
            i += 1
        names = []
        piece = []
        angle = 0
        for tok in body + [(",", 0)]:
            t = tok[0]
            if t == "<":
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            if t == "," and angle == 0:
                idents = [x for x in piece if re.match(r"[A-Za-z_]", x[0])]
                if idents:
                    names.append((idents[-1][0], idents[-1][1], False))
                piece = []
            else:
                piece.append(tok)
        return names

    def check(self, text):
        code, directives = strip(text)
        guard = None
        for line, d in directives:
            m = re.match(r"#\s*(ifndef|define)\s+([A-Za-z_][A-Za-z0-9_]*)", d)
            if m and m.group(1) == "ifndef" and guard is None:
                guard = m.group(2)
            elif m and m.group(1) == "define" and m.group(2) != guard and reserved(m.group(2)):
                self.report(line, f"reserved name '{m.group(2)}' (macro)")
        toks = tokenize(code)
        for t, line in toks:
            if re.match(r"[A-Za-z_]", t) and reserved(t):
                self.report(line, f"reserved name '{t}'")
        if self.path.endswith(".h"):
            self.scope(toks, 0, None, None)

    def scope(self, toks, i, kind, name):
        """Walks one scope from toks[i] to its closing brace; kind is None for a
        namespace, else 'class'/'struct'/'union'. Returns the index after '}'."""
        access = "public" if kind in ("struct", "union") else "private"
        decl = []

        def finish():
            nonlocal decl
            if decl:
                for ident, line, is_fn in self.declared_names(decl):
                    if not ident.startswith("_"):
                        continue
                    if kind is None and is_fn:
                        self.report(line, f"free function '{ident}' in a header")
                    elif kind is not None and access == "public":
                        self.report(line, f"public member '{ident}' of {name}")
            decl = []

        while i < len(toks):
            t, line = toks[i]
            if t == "}":
                finish()
                return i + 1
            if t == ";":
                finish()
                i += 1
                continue
            if kind is not None and t in ("public", "private", "protected", "signals", "Q_SIGNALS",
                                          "Q_SLOTS", "slots") and not decl:
                j = i
                while j < len(toks) and toks[j][0] != ":":
                    j += 1
                access = {"private": "private", "protected": "protected"}.get(t, "public")
                i = j + 1
                continue
            if t.startswith("Q_") and not decl:
                # Qt's class macros carry no semicolon.
                i += 1
                if i < len(toks) and toks[i][0] == "(":
                    i = skip_group(toks, i, "(", ")")
                continue
            if t == "{":
                head = self.class_head(decl)
                if head is not None:
                    key, cname = head
                    shown = f"{name}::{cname}" if name else cname
                    if kind is not None and access == "public" and cname.startswith("_"):
                        self.report(line, f"public member '{cname}' of {name}")
                    i = self.scope(toks, i + 1, key, shown)
                    # Declarators after the body (struct {...} a, b;) stay in the declaration.
                    decl = [("int", line)]
                    continue
                if decl and decl[0][0] == "namespace" or (decl and decl[0][0] == "extern"):
                    decl = []
                    i = self.scope(toks, i + 1, None, None)
                    continue
                if decl and decl[0][0] == "enum" or (decl and "enum" in [d[0] for d in decl[:3]]):
                    end = skip_group(toks, i, "{", "}")
                    if kind is not None and access == "public":
                        for k in range(i + 1, end - 1):
                            prev = toks[k - 1][0]
                            if prev in ("{", ",") and toks[k][0].startswith("_"):
                                self.report(toks[k][1], f"public member '{toks[k][0]}' of {name}")
                    i = end
                    decl = [("int", line)]
                    continue
                if self.is_function_body(decl):
                    end = skip_group(toks, i, "{", "}")
                    finish()
                    i = end
                    continue
                # A brace initializer.
                end = skip_group(toks, i, "{", "}")
                decl.extend(toks[i:end])
                i = end
                continue
            if t == "(" or t == "[":
                end = skip_group(toks, i, t, ")" if t == "(" else "]")
                decl.extend(toks[i:end])
                i = end
                continue
            decl.append(toks[i])
            i += 1
        finish()
        return i

    @staticmethod
    def class_head(decl):
        """(key, name) when decl ends in the head of a class definition."""
        toks = [t for t, _ in decl]
        if not toks:
            return None
        start = None
        angle = 0
        for k, t in enumerate(toks):
            if t == "<":
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            elif t in CLASS_KEYS and angle == 0 and (k == 0 or toks[k - 1] != "enum"):
                start = k
            elif t == "=" and angle == 0:
                return None
        if start is None:
            return None
        rest = toks[start + 1:]
        k = 0
        while k < len(rest):
            if rest[k] == "[":
                k = skip_group([(x, 0) for x in rest], k, "[", "]")
            elif rest[k] in ("alignas", "__attribute__") and k + 1 < len(rest) and rest[k + 1] == "(":
                k = skip_group([(x, 0) for x in rest], k + 1, "(", ")")
            else:
                break
        name = "(anonymous)"
        if k < len(rest) and re.match(r"[A-Za-z_]", rest[k]):
            name = rest[k]
            k += 1
            while k < len(rest) and rest[k] in ("::", "<") or (k < len(rest) and k > 0 and rest[k - 1] == "::"):
                if rest[k] == "<":
                    k = skip_angles([(x, 0) for x in rest], k)
                else:
                    k += 1
                    if k < len(rest):
                        name = rest[k]
                        k += 1
        if k < len(rest) and rest[k] == "final":
            k += 1
        if k == len(rest) or rest[k] == ":":
            return toks[start], name
        return None

    @staticmethod
    def is_function_body(decl):
        toks = [t for t, _ in decl]
        if "(" not in toks:
            return False
        # Inside a constructor's initializer list a brace after a name (or a
        # template's '>') initializes a member; the body follows ')' or '}'.
        if toks[-1] in ("=", ">"):
            return False
        in_initializers = ":" in toks[toks.index("("):]
        return not (in_initializers and re.match(r"[A-Za-z_]", toks[-1]) and
                    toks[-1] not in ("const", "override", "final", "noexcept", "mutable", "volatile"))


def excluded(rel):
    return any(fnmatch.fnmatch(rel, pattern) for pattern in EXCLUDED)


def main(argv):
    check_all = "--all" in argv
    args = [a for a in argv if a != "--all"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    root = os.path.normpath(root)
    findings = []
    files_with = set()
    for folder, _, files in os.walk(root):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, root)
            if not check_all and excluded(rel):
                continue
            with open(path, encoding="utf-8", errors="replace") as fh:
                checker = Checker(path, rel)
                checker.check(fh.read())
            if checker.findings:
                files_with.add(rel)
            findings.extend(checker.findings)
    def order(finding):
        path, line, _ = finding.split(":", 2)
        return path, int(line)

    for line in sorted(findings, key=order):
        print(line)
    members = sum(1 for f in findings if "public member" in f or "free function" in f)
    reserved_count = sum(1 for f in findings if "reserved name" in f)
    print(f"{members} public or free names with a leading underscore, {reserved_count} reserved names, "
          f"in {len(files_with)} files")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

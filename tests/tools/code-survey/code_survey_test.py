"""The survey commands of tools/code-survey on small sources whose answers are known."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest

sys.dont_write_bytecode = True
TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "code-survey")
sys.path.insert(0, TOOLS)


def load(command):
    loader = importlib.machinery.SourceFileLoader(command.replace("-", "_"),
                                                  os.path.join(TOOLS, command))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


largest_functions = load("largest-functions")
repeated_blocks = load("repeated-blocks")


class LargestFunctionsTest(unittest.TestCase):
    # (source, the functions found as (name, line, lines)).
    CASES = [
        ("int f() {\n  return 1;\n}\n", [("f", 1, 3)]),
        # Braces in comments, strings, raw strings, characters and macros do not count.
        ('void g() {\n  // }\n  /* { */ auto s = "}{";\n  auto r = R"x(})x";\n'
         "  char c = '}';\n#define OPEN {\n}\nint h() { return 1; }\n",
         [("g", 1, 7), ("h", 8, 1)]),
        # Namespaces, classes and qualified names; an initializer is no function.
        ("namespace qx {\nconst int kTable[] = {\n  1, 2};\nclass TA {\n public:\n"
         "  int Get() const {\n    return 0;\n  }\n};\nint TA::Set(int v) noexcept {\n"
         "  return v;\n}\n}  // namespace qx\n",
         [("TA::Get", 6, 3), ("TA::Set", 10, 3)]),
        # A constructor whose members are braced in its list; a destructor; an operator.
        ("TB::TB(int a)\n    : a_{a}, b_(a) {\n  Run();\n}\nTB::~TB() {\n}\n"
         "bool operator==(const TB& x, const TB& y) {\n  return true;\n}\n",
         [("TB::TB", 1, 4), ("TB::~TB", 5, 2), ("operator==", 7, 3)]),
        ("struct TC final : TBase {\n  int operator()(int a) { return a; }\n"
         "  explicit operator bool() const {\n    return true;\n  }\n};\n",
         [("TC::operator()", 2, 1), ("TC::operator bool", 3, 3)]),
        # Lambdas, nested blocks and local classes belong to their function.
        ("void k() {\n  auto l = [] {\n    if (x) { y(); }\n  };\n  struct S { void m() {} };\n}\n",
         [("k", 1, 6)]),
        # Test macros keep their arguments; templates and trailing return types.
        ("TEST_F(Suite, Case) {\n  EXPECT_TRUE(x);\n}\ntemplate <typename T, int N = 2>\n"
         "auto Twice(T t) -> T {\n  return t + t;\n}\nconst std::function<void(int)> kCb{\n};\n",
         [("TEST_F(Suite, Case)", 1, 3), ("Twice", 5, 3)]),
        # extern "C" blocks hold functions; enum bodies are no functions.
        ('extern "C" {\nint Exported(const char* s) {\n  return 0;\n}\n}\n'
         "enum class E : int {\n  kA,\n};\n", [("Exported", 2, 3)]),
    ]

    def test_function_definitions_and_their_lines(self):
        for source, expected in self.CASES:
            with self.subTest(source=source):
                self.assertEqual(largest_functions.functions(source), expected)


class RepeatedBlocksTest(unittest.TestCase):
    @staticmethod
    def blocks(*texts, window=3):
        files = [(f"f{i}.cpp", "cpp", text) for i, text in enumerate(texts)]
        return [(b[0], b[1], b[2], b[3], b[4], b[5], b[6])
                for b in repeated_blocks.repetitions(files, window)]

    def test_overlapping_windows_of_one_pair_of_places_are_one_block(self):
        block = "a = 1;\nb = 2;\nc = 3;\nd = 4;\n"
        self.assertEqual(self.blocks("x();\n" + block, block + "y();\n"),
                         [("f0.cpp", 2, 5, "f1.cpp", 1, 4, 4)])

    def test_trivial_lines_are_skipped_and_do_not_make_a_block(self):
        trivial = "#include <a>\n\n  });\n}\n]\nimport x from 'y';\n"
        self.assertEqual(self.blocks(trivial * 2, trivial), [])
        # Between compared lines they neither count nor break the block.
        self.assertEqual(self.blocks("a();\n}\n\nb();\nc();\n", "a();\nb();\n});\nc();\n"),
                         [("f0.cpp", 1, 5, "f1.cpp", 1, 4, 3)])

    def test_three_places_are_three_pairs_and_a_run_of_equal_lines_is_none(self):
        block = "p();\nq();\nr();\n"
        self.assertEqual(len(self.blocks(block, block, block)), 3)
        self.assertEqual(self.blocks("z();\n" * 5), [])
        self.assertEqual(self.blocks("z();\n" * 6), [("f0.cpp", 1, 3, "f0.cpp", 4, 6, 3)])


if __name__ == "__main__":
    unittest.main()

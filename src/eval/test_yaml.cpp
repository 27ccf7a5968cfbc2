/*
 * Self-tests that pin down how the YAML reader parses short texts and how its lookups answer, odd
 * cases included. Each test parses literal text, queries the tree through the typed getters or raw
 * lookups, frees what it was handed, and returns whether its expectations held. A table pairs the
 * tests with names; the runner walks it, prints the failures and a tally, and the process exit
 * status is derived from the failure count. The tests share no state, so their order in the table
 * does not matter.
 */
#include "eval/test_yaml.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "eval/yaml.h"

namespace {

// Returns false in every case, so that EXPECT can report and clear the test's flag in one
// assignment.
bool Fail(const char *what, int line) {
    Print(0, "yaml test failed at line %d: %s\n", line, what);
    return false;
}

// Needs a local bool named ok in the calling function. A failed condition only clears it and the
// test runs on, so one run can report several failures and still reach its cleanup. Code that
// would dereference a bad result needs its own guard.
#define EXPECT(cond)                                                                               \
    do {                                                                                           \
        if (!(cond)) ok = Fail(#cond, __LINE__);                                                   \
    } while (0)

// The result code is tested first, so strcmp runs only on a string from a successful lookup.
bool StringIs(const Node *doc, const char *path, const char *expected) {
    StringLookupResult r = GetAsString(doc, path);
    return r.result_code == OK && strcmp(r.result, expected) == 0;
}

int ListLength(const ListNode *list) {
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

bool ScalarKeyValue() {
    bool ok = true;
    Node *doc = ParseYaml("key: value\n");
    EXPECT(doc && doc->type == DICT);
    // EXPECT does not leave the function, and the next lines dereference doc.
    if (!doc) return false;
    size_t len = 0;
    // The key length 4 counts the terminating NUL of "key". The lookup hands back a block that the
    // caller frees; its scalar text still belongs to doc, hence plain free and not FreeYaml.
    Node *stored = static_cast<Node *>(LookupValue(doc->payload.dict, "key", 4, &len));
    EXPECT(stored && len == sizeof(Node) && stored->type == SCALAR &&
           strcmp(stored->payload.scalar, "value") == 0);
    free(stored);
    EXPECT(StringIs(doc, "key", "value"));
    EXPECT(GetAsString(doc, "other_key").result_code == NOT_FOUND);
    FreeYaml(doc);
    return ok;
}

bool NestedMapping() {
    bool ok = true;
    Node *doc = ParseYaml("level1:\n  level2: value");
    Node *level1 = GetNode(doc, "level1");
    EXPECT(level1 && level1->type == DICT);
    free(level1);
    EXPECT(StringIs(doc, "level1.level2", "value"));
    EXPECT(GetAsString(doc, "level1").result_code == TYPE_ERROR);
    // Descending through a scalar counts as a missing path, not as a type error.
    EXPECT(GetAsString(doc, "level1.level2.level3").result_code == NOT_FOUND);
    // An empty path names the node itself. The result is a separate node sharing the dictionary
    // pointer with doc, so only the node is freed here and the dictionary goes with doc.
    Node *self = GetNode(doc, "");
    EXPECT(self && self->type == DICT && self->payload.dict == doc->payload.dict);
    free(self);
    FreeYaml(doc);
    return ok;
}

bool Integers() {
    bool ok = true;
    // Covers three outcomes: a plain number, text that is not wholly a number (x, 12ab), and
    // numbers beyond int, which are clamped to INT_MAX or INT_MIN and still answer OK.
    Node *doc =
        ParseYaml("key: 500\nbad: x\nneg: -42\nbig: 99999999999\nsmall: -99999999999\nmix: 12ab\n");
    IntLookupResult r = GetAsInt(doc, "key");
    EXPECT(r.result_code == OK && r.result == 500);
    EXPECT(GetAsInt(doc, "bad").result_code == FORMAT_ERROR);
    EXPECT(GetAsInt(doc, "mix").result_code == FORMAT_ERROR);
    r = GetAsInt(doc, "neg");
    EXPECT(r.result_code == OK && r.result == -42);
    r = GetAsInt(doc, "big");
    EXPECT(r.result_code == OK && r.result == INT_MAX);
    r = GetAsInt(doc, "small");
    EXPECT(r.result_code == OK && r.result == INT_MIN);
    EXPECT(GetAsInt(doc, "none").result_code == NOT_FOUND);
    FreeYaml(doc);
    doc = ParseYaml("key: x\n");
    r = GetAsInt(doc, "key");
    EXPECT(r.result_code == FORMAT_ERROR);
    FreeYaml(doc);
    return ok;
}

bool OneLineList() {
    bool ok = true;
    Node *doc = ParseYaml("key: [1, 0, 2]\n");
    ListLookupResult list = GetAsList(doc, "key");
    EXPECT(list.result_code == OK && ListLength(list.result) == 3);
    // Filled with nines so that the stored 0 can be told from an element never written.
    int buffer[3] = {9, 9, 9};
    IntArrayLookupResult r = GetAsIntArray(doc, "key", buffer, 3);
    EXPECT(r.result_code == OK && r.elements_read == 3);
    EXPECT(buffer[0] == 1 && buffer[1] == 0 && buffer[2] == 2);
    EXPECT(GetAsString(doc, "key").result_code == TYPE_ERROR);
    EXPECT(GetAsIntArray(doc, "none", buffer, 3).result_code == NOT_FOUND);
    FreeYaml(doc);
    return ok;
}

bool ContinuedList() {
    bool ok = true;
    Node *doc = ParseYaml("key: [1,\n  0, 2,\n  3]\n");
    ListLookupResult list = GetAsList(doc, "key");
    EXPECT(list.result_code == OK && ListLength(list.result) == 4);
    FreeYaml(doc);
    return ok;
}

bool ListCountAndSign() {
    bool ok = true;
    Node *doc = ParseYaml("key: [1, -1, 2]\n");
    int buffer[2] = {0, 0};
    // The list holds three numbers and the buffer two: the first two are read and the answer is
    // still OK. A caller that needs an exact count has to measure the list itself.
    IntArrayLookupResult r = GetAsIntArray(doc, "key", buffer, 2);
    EXPECT(r.result_code == OK && r.elements_read == 2);
    EXPECT(buffer[0] == 1 && buffer[1] == -1);
    FreeYaml(doc);
    return ok;
}

bool ListFormatError() {
    bool ok = true;
    Node *doc = ParseYaml("key: [1, a, 2]\nscalar: 5\n");
    int buffer[3] = {0, 0, 0};
    IntArrayLookupResult r = GetAsIntArray(doc, "key", buffer, 3);
    // On a bad element the count is 0, yet the 1 before it has already been written: after an
    // error the buffer may be partly overwritten.
    EXPECT(r.result_code == FORMAT_ERROR && r.elements_read == 0);
    EXPECT(buffer[0] == 1);
    EXPECT(GetAsIntArray(doc, "scalar", buffer, 3).result_code == TYPE_ERROR);
    FreeYaml(doc);
    return ok;
}

bool EmptyList() {
    bool ok = true;
    Node *doc = ParseYaml("key: []\n");
    ListLookupResult list = GetAsList(doc, "key");
    // An empty list is a null pointer with OK, so only the result code tells it from a missing
    // key.
    EXPECT(list.result_code == OK && list.result == nullptr);
    int buffer[1] = {7};
    IntArrayLookupResult r = GetAsIntArray(doc, "key", buffer, 1);
    EXPECT(r.result_code == OK && r.elements_read == 0 && buffer[0] == 7);
    FreeYaml(doc);
    return ok;
}

bool WordsWithSpaces() {
    bool ok = true;
    Node *doc = ParseYaml("two words: some value  \nnext: 1\n");
    EXPECT(StringIs(doc, "two words", "some value"));
    EXPECT(GetAsInt(doc, "next").result == 1);
    FreeYaml(doc);
    return ok;
}

bool DecimalPointEndsDocument() {
    bool ok = true;
    // The value of a stops at "1", and what follows the point is dropped without an error, so b is
    // never stored.
    Node *doc = ParseYaml("a: 1.5\nb: 2\n");
    EXPECT(doc != nullptr);
    EXPECT(StringIs(doc, "a", "1"));
    EXPECT(GetAsString(doc, "b").result_code == NOT_FOUND);
    FreeYaml(doc);
    return ok;
}

bool QuoteIsUnknown() {
    bool ok = true;
    // Here the whole parse yields null, unlike the decimal point, which keeps what came before it.
    // FreeYaml is then called with that null.
    Node *doc = ParseYaml("a: \"x\"\n");
    EXPECT(doc == nullptr);
    FreeYaml(doc);
    return ok;
}

bool IndentedFirstLine() {
    bool ok = true;
    // The outcome is an empty dictionary, not null, so a caller cannot take a non-null document as
    // proof that entries were read.
    Node *doc = ParseYaml("  a: 1\n");
    EXPECT(doc && doc->type == DICT && doc->payload.dict == nullptr);
    FreeYaml(doc);
    return ok;
}

bool TwoLevelDropClosesOne() {
    bool ok = true;
    // From c, two levels deep, the text drops straight to column 0, but only the mapping of b is
    // closed. So d lands inside a, as a.d = 2, and not at the top level.
    Node *doc = ParseYaml("a:\n  b:\n    c: 1\nd: 2\n");
    EXPECT(GetAsInt(doc, "a.b.c").result == 1);
    EXPECT(GetAsInt(doc, "a.d").result_code == OK && GetAsInt(doc, "a.d").result == 2);
    EXPECT(GetAsInt(doc, "d").result_code == NOT_FOUND);
    FreeYaml(doc);
    return ok;
}

bool EmptyValueTakesNextWord() {
    bool ok = true;
    // The line break does not end the entry: a takes the word b as its value, and no key b exists.
    Node *doc = ParseYaml("a:\nb: 1\n");
    EXPECT(StringIs(doc, "a", "b"));
    EXPECT(GetAsString(doc, "b").result_code == NOT_FOUND);
    FreeYaml(doc);
    return ok;
}

bool CommentsAndRepeats() {
    bool ok = true;
    // The later of two equal keys wins. The last line ends in a comment without a line break,
    // which must not spoil the 3.
    Node *doc = ParseYaml(
        "# heading\n\nkey: value # trailing\n   # indented comment\nkey: other\nlast: 3 # end");
    EXPECT(StringIs(doc, "key", "other"));
    EXPECT(GetAsInt(doc, "last").result == 3);
    FreeYaml(doc);
    return ok;
}

bool SyntaxErrors() {
    bool ok = true;
    EXPECT(ParseYaml("a b c\n") == nullptr);
    EXPECT(ParseYaml("a: :\n") == nullptr);
    EXPECT(ParseYaml("outer:\n  inner \n") == nullptr);
    // A broken list leaves an empty list for its key.
    Node *doc = ParseYaml("a: [1, :]\n");
    EXPECT(doc != nullptr);
    ListLookupResult list = GetAsList(doc, "a");
    EXPECT(list.result_code == OK && list.result == nullptr);
    FreeYaml(doc);
    return ok;
}

} // namespace

const YamlSelfTest YamlSelfTests[] = {
    {"scalar key and value", ScalarKeyValue},
    {"nested mapping", NestedMapping},
    {"integers", Integers},
    {"one-line list", OneLineList},
    {"continued list", ContinuedList},
    {"list count and sign", ListCountAndSign},
    {"list format error", ListFormatError},
    {"empty list", EmptyList},
    {"words with spaces", WordsWithSpaces},
    {"decimal point ends the document", DecimalPointEndsDocument},
    {"quote is unknown", QuoteIsUnknown},
    {"indented first line", IndentedFirstLine},
    {"two-level drop closes one mapping", TwoLevelDropClosesOne},
    {"empty value takes the next word", EmptyValueTakesNextWord},
    {"comments and repeated keys", CommentsAndRepeats},
    {"syntax errors", SyntaxErrors},
};
// Taken from the table's size, so a new entry is run and counted without further change.
const int YamlSelfTestCount = int(sizeof YamlSelfTests / sizeof YamlSelfTests[0]);

// Runs every test even after a failure and returns how many failed, 0 meaning success.
int TestAllYaml() {
    int failed = 0;
    for (int i = 0; i < YamlSelfTestCount; i++) {
        if (!YamlSelfTests[i].run()) {
            Print(0, "yaml test \"%s\" failed\n", YamlSelfTests[i].name);
            failed++;
        }
    }
    Print(0, "yaml tests: %d passed, %d failed\n", YamlSelfTestCount - failed, failed);
    return failed;
}

void RunAllTests() {
    // Ends the process, so control does not return to the caller; any number of failures becomes
    // status 1.
    exit(TestAllYaml() == 0 ? 0 : 1);
}

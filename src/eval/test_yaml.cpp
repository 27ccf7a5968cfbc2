/*
 * Checks the YAML reader by parsing small documents held in string literals and comparing what the
 * typed lookups answer for dotted paths. The cases are functions without arguments that parse,
 * check and free their own documents, so they share no state and can run in any order. A failed
 * check is printed at once and remembered in the case's local flag. The table near the end feeds
 * test_all_yaml, which counts failed cases, and RunAllTests turns that count into the exit status.
 * Several cases pin down how the reader treats odd input, so a change of its grammar shows up
 * here.
 */
#include "eval/test_yaml.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "eval/yaml.h"

namespace {

// The constant false result lets EXPECT print the failure and clear its flag in one assignment.
bool Fail(const char *what, int line) {
    Print(0, "yaml test failed at line %d: %s\n", line, what);
    return false;
}

// Needs a local bool named ok in the calling function. A failed condition does not leave the
// function, so later checks still run, and a check that depends on a pointer must test it again or
// return first.
#define EXPECT(cond)                                                                               \
    do {                                                                                           \
        if (!(cond)) ok = Fail(#cond, __LINE__);                                                   \
    } while (0)

// The code is tested before strcmp runs, so the result of a failed lookup is never read as a
// string.
bool StringIs(const Node *doc, const char *path, const char *expected) {
    StringLookupResult r = get_as_string(doc, path);
    return r.result_code == OK && strcmp(r.result, expected) == 0;
}

// A null list has length 0.
int ListLength(const ListNode *list) {
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

bool ScalarKeyValue() {
    bool ok = true;
    Node *doc = parse_yaml("key: value\n");
    EXPECT(doc && doc->type == DICT);
    // EXPECT only records a null document; this return keeps the next lines from dereferencing it.
    if (!doc) return false;
    size_t len = 0;
    // The key length 4 counts the terminating NUL: three letters and one more byte.
    Node *stored = static_cast<Node *>(lookup_value(doc->payload.dict, "key", 4, &len));
    EXPECT(stored && len == sizeof(Node) && stored->type == SCALAR &&
           strcmp(stored->payload.scalar, "value") == 0);
    // Releases the node alone. Its string stays with the document, which is searched for the same
    // key next.
    free(stored);
    EXPECT(StringIs(doc, "key", "value"));
    EXPECT(get_as_string(doc, "other_key").result_code == NOT_FOUND);
    free_yaml(doc);
    return ok;
}

bool NestedMapping() {
    bool ok = true;
    Node *doc = parse_yaml("level1:\n  level2: value");
    Node *level1 = get_node(doc, "level1");
    EXPECT(level1 && level1->type == DICT);
    free(level1);
    EXPECT(StringIs(doc, "level1.level2", "value"));
    // A path that stops at a mapping is a type error for a string lookup, while one that tries to
    // go on below a scalar is simply not found.
    EXPECT(get_as_string(doc, "level1").result_code == TYPE_ERROR);
    EXPECT(get_as_string(doc, "level1.level2.level3").result_code == NOT_FOUND);
    Node *self = get_node(doc, "");
    EXPECT(self && self->type == DICT && self->payload.dict == doc->payload.dict);
    // The node shares its dict pointer with doc, so plain free is right; free_yaml would also take
    // down the mapping that doc still uses.
    free(self);
    free_yaml(doc);
    return ok;
}

bool Integers() {
    bool ok = true;
    // Numbers beyond the int range are clamped and still answer OK: 99999999999 becomes INT_MAX.
    // Digits followed by letters, as in 12ab, are an error and not 12.
    Node *doc = parse_yaml(
        "key: 500\nbad: x\nneg: -42\nbig: 99999999999\nsmall: -99999999999\nmix: 12ab\n");
    IntLookupResult r = get_as_int(doc, "key");
    EXPECT(r.result_code == OK && r.result == 500);
    EXPECT(get_as_int(doc, "bad").result_code == FORMAT_ERROR);
    EXPECT(get_as_int(doc, "mix").result_code == FORMAT_ERROR);
    r = get_as_int(doc, "neg");
    EXPECT(r.result_code == OK && r.result == -42);
    r = get_as_int(doc, "big");
    EXPECT(r.result_code == OK && r.result == INT_MAX);
    r = get_as_int(doc, "small");
    EXPECT(r.result_code == OK && r.result == INT_MIN);
    EXPECT(get_as_int(doc, "none").result_code == NOT_FOUND);
    free_yaml(doc);
    doc = parse_yaml("key: x\n");
    r = get_as_int(doc, "key");
    EXPECT(r.result_code == FORMAT_ERROR);
    free_yaml(doc);
    return ok;
}

bool OneLineList() {
    bool ok = true;
    Node *doc = parse_yaml("key: [1, 0, 2]\n");
    ListLookupResult list = get_as_list(doc, "key");
    EXPECT(list.result_code == OK && ListLength(list.result) == 3);
    // Filled with 9 so that the 0 read from the list differs from a slot that was never written.
    int buffer[3] = {9, 9, 9};
    IntArrayLookupResult r = get_as_int_array(doc, "key", buffer, 3);
    EXPECT(r.result_code == OK && r.elements_read == 3);
    EXPECT(buffer[0] == 1 && buffer[1] == 0 && buffer[2] == 2);
    EXPECT(get_as_string(doc, "key").result_code == TYPE_ERROR);
    EXPECT(get_as_int_array(doc, "none", buffer, 3).result_code == NOT_FOUND);
    free_yaml(doc);
    return ok;
}

bool ContinuedList() {
    bool ok = true;
    // An open bracket carries the list over line ends, and the indentation inside it starts no
    // mapping: three lines give four elements.
    Node *doc = parse_yaml("key: [1,\n  0, 2,\n  3]\n");
    ListLookupResult list = get_as_list(doc, "key");
    EXPECT(list.result_code == OK && ListLength(list.result) == 4);
    free_yaml(doc);
    return ok;
}

bool ListCountAndSign() {
    bool ok = true;
    Node *doc = parse_yaml("key: [1, -1, 2]\n");
    // One slot fewer than the list has elements: reading stops at the buffer's size and still
    // answers OK.
    int buffer[2] = {0, 0};
    IntArrayLookupResult r = get_as_int_array(doc, "key", buffer, 2);
    EXPECT(r.result_code == OK && r.elements_read == 2);
    EXPECT(buffer[0] == 1 && buffer[1] == -1);
    free_yaml(doc);
    return ok;
}

bool ListFormatError() {
    bool ok = true;
    Node *doc = parse_yaml("key: [1, a, 2]\nscalar: 5\n");
    int buffer[3] = {0, 0, 0};
    IntArrayLookupResult r = get_as_int_array(doc, "key", buffer, 3);
    // The count is 0 although the 1 before the bad element is already in the buffer, so a caller
    // cannot rely on its buffer being unchanged after an error.
    EXPECT(r.result_code == FORMAT_ERROR && r.elements_read == 0);
    EXPECT(buffer[0] == 1);
    EXPECT(get_as_int_array(doc, "scalar", buffer, 3).result_code == TYPE_ERROR);
    free_yaml(doc);
    return ok;
}

bool EmptyList() {
    bool ok = true;
    Node *doc = parse_yaml("key: []\n");
    ListLookupResult list = get_as_list(doc, "key");
    // Null is the valid form of an empty list; only the result code tells it from a failure.
    EXPECT(list.result_code == OK && list.result == nullptr);
    int buffer[1] = {7};
    IntArrayLookupResult r = get_as_int_array(doc, "key", buffer, 1);
    EXPECT(r.result_code == OK && r.elements_read == 0 && buffer[0] == 7);
    free_yaml(doc);
    return ok;
}

bool WordsWithSpaces() {
    bool ok = true;
    // Spaces inside a key or value are kept, those before the line end are dropped.
    Node *doc = parse_yaml("two words: some value  \nnext: 1\n");
    EXPECT(StringIs(doc, "two words", "some value"));
    EXPECT(get_as_int(doc, "next").result == 1);
    free_yaml(doc);
    return ok;
}

bool DecimalPointEndsDocument() {
    bool ok = true;
    Node *doc = parse_yaml("a: 1.5\nb: 2\n");
    EXPECT(doc != nullptr);
    EXPECT(StringIs(doc, "a", "1"));
    EXPECT(get_as_string(doc, "b").result_code == NOT_FOUND);
    free_yaml(doc);
    return ok;
}

bool QuoteIsUnknown() {
    bool ok = true;
    Node *doc = parse_yaml("a: \"x\"\n");
    EXPECT(doc == nullptr);
    // The document is null here, so free_yaml has to accept null.
    free_yaml(doc);
    return ok;
}

bool IndentedFirstLine() {
    bool ok = true;
    Node *doc = parse_yaml("  a: 1\n");
    // The result is an empty mapping and not null, unlike the syntax errors below.
    EXPECT(doc && doc->type == DICT && doc->payload.dict == nullptr);
    free_yaml(doc);
    return ok;
}

bool TwoLevelDropClosesOne() {
    bool ok = true;
    // From c to d the indentation falls by two levels but one mapping is closed, so d lands inside
    // a and is missing at the top.
    Node *doc = parse_yaml("a:\n  b:\n    c: 1\nd: 2\n");
    EXPECT(get_as_int(doc, "a.b.c").result == 1);
    EXPECT(get_as_int(doc, "a.d").result_code == OK && get_as_int(doc, "a.d").result == 2);
    EXPECT(get_as_int(doc, "d").result_code == NOT_FOUND);
    free_yaml(doc);
    return ok;
}

bool EmptyValueTakesNextWord() {
    bool ok = true;
    Node *doc = parse_yaml("a:\nb: 1\n");
    // The search for a value runs past the line end and takes b, which is then no longer a key.
    EXPECT(StringIs(doc, "a", "b"));
    EXPECT(get_as_string(doc, "b").result_code == NOT_FOUND);
    free_yaml(doc);
    return ok;
}

bool CommentsAndRepeats() {
    bool ok = true;
    Node *doc = parse_yaml(
        "# heading\n\nkey: value # trailing\n   # indented comment\nkey: other\nlast: 3 # end");
    // The later of two equal keys wins.
    EXPECT(StringIs(doc, "key", "other"));
    EXPECT(get_as_int(doc, "last").result == 3);
    free_yaml(doc);
    return ok;
}

bool SyntaxErrors() {
    bool ok = true;
    // A missing colon or a colon in place of a value yields no document at all, even when the
    // error sits inside a nested mapping.
    EXPECT(parse_yaml("a b c\n") == nullptr);
    EXPECT(parse_yaml("a: :\n") == nullptr);
    EXPECT(parse_yaml("outer:\n  inner \n") == nullptr);
    // A broken list leaves an empty list for its key.
    Node *doc = parse_yaml("a: [1, :]\n");
    // An error inside brackets is milder: the document survives, but the 1 already read is
    // dropped.
    EXPECT(doc != nullptr);
    ListLookupResult list = get_as_list(doc, "a");
    EXPECT(list.result_code == OK && list.result == nullptr);
    free_yaml(doc);
    return ok;
}

} // namespace

// A case runs only if it has a row here.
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
const int YamlSelfTestCount = int(sizeof YamlSelfTests / sizeof YamlSelfTests[0]);

int test_all_yaml() {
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

// The status is 0 or 1 and not the count, since systems that keep just the low eight bits would
// report 256 failures as success.
void RunAllTests() {
    exit(test_all_yaml() == 0 ? 0 : 1);
}

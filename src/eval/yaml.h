// Reader of the configuration document language: an indentation-based subset of YAML with
// nested mappings, plain words as scalars and bracket lists of words.
#pragma once

#include "db/tree.h"

enum TokenType_ : int {
    END = 0,
    UNKNOWN = 1,
    COLON = 2,
    WORD_ = 3,
    OPENING_BRACKET = 4,
    CLOSING_BRACKET = 5,
    COMMA = 6,
    OPENING_BRACE = 7, // indentation increased
    CLOSING_BRACE = 8, // indentation decreased
    BAD_INDENT = 9,
    CONTINUE = 10 // no indentation event: go on reading the line
};

struct Token {
    TokenType_ type;
    char *text; // owned, only for WORD_
};

struct TokenizerState {
    const char *ptr;
    unsigned int indent_level;            // indentation of the current mapping level
    unsigned int flow_style_indent_level; // continuation lines of a bracket list; 0 until the first
    bool check_indent;                    // at a line start
    bool flow_style;                      // inside brackets
};

// The search has a NodeType of its own: this one stays in a namespace so that the two never meet.
namespace yaml {
enum NodeType : int { SCALAR = 0, LIST = 1, DICT = 2 };
}
using yaml::SCALAR, yaml::LIST, yaml::DICT;

struct ListNode;

// Stored by value in mapping trees; the payload belongs to the document.
struct Node {
    yaml::NodeType type;
    union {
        char *scalar;   // SCALAR: the word
        ListNode *list; // LIST: first element, null for []
        TreeNode *dict; // DICT: key (word with its NUL) -> Node, null for an empty mapping
    } payload;
};

struct ListNode {
    ListNode *next;
    Node value;
};

enum LookupResultCode : int { OK = 0, NOT_FOUND = 1, TYPE_ERROR = 2, FORMAT_ERROR = 3 };

struct StringLookupResult {
    LookupResultCode result_code;
    const char *result;
};

struct IntLookupResult {
    LookupResultCode result_code;
    int result;
};

struct ListLookupResult {
    LookupResultCode result_code;
    const ListNode *result;
};

struct IntArrayLookupResult {
    LookupResultCode result_code;
    unsigned int elements_read;
};

// Mappings nested deeper than this fail the parse (keeps hostile documents off the stack).
constexpr int MaxYamlNesting = 1000;

// Ends the program with "Cannot allocate buffer" and the system's reason when ptr is null.
void AbortIfAllocationFailed(const void *ptr);

TokenizerState MakeTokenizer(const char *text);
Token NextToken(TokenizerState *state);
char *ParseWord(TokenizerState *state);

// A mapping (DICT node) read up to the first token that is not a key; null on a syntax error.
Node *ParseDict(TokenizerState *state, int nesting);
// The elements after "[" up to "]"; a syntax error gives the empty list (null).
ListNode *ParseList(TokenizerState *state);

// The document's top-level mapping (a heap DICT node), or null after "Unexpected token %d!".
Node *ParseYaml(const char *text);
// Releases a document returned by ParseYaml (null allowed).
void FreeYaml(Node *node);

// Heap copy of the node at the dot-separated path (release with free), or null.
Node *GetNode(const Node *node, const char *path);
StringLookupResult GetAsString(const Node *node, const char *path);
IntLookupResult GetAsInt(const Node *node, const char *path);
ListLookupResult GetAsList(const Node *node, const char *path);
IntArrayLookupResult GetAsIntArray(const Node *node, const char *path, int *buffer,
                                   unsigned int count);
// Calls visit with each key and value of a mapping, in key order; nothing for other nodes.
void ForEachEntry(const Node *node,
                  void (*visit)(const char *key, const Node *value, void *context), void *context);

void DumpNode(const Node *node);

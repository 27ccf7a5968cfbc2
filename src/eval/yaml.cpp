/*
 * Parses a small indentation-based configuration language into a tree of Nodes and answers lookups
 * by dotted path. NextToken turns text into tokens and reports a change of indentation as an
 * opening or closing brace, so ParseDict can treat nested blocks like bracketed ones and call
 * itself for them. Scalars stay text until GetAsInt or GetAsIntArray converts them. The tree owns
 * all strings, lists and nested mappings; lookups hand out pointers into it, which are valid until
 * FreeYaml is called on the root.
 */
#include "eval/yaml.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"

namespace {

// A tab counts as one blank, the same as a space, when indentation is measured.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII only: bytes above 127 are unknown characters whatever the locale.
bool IsWordChar(char c) {
    // The dot is not a word character, so no parsed key contains one and GetNode can split paths
    // at dots without ambiguity. The minus is included, which makes "-5" a single word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// For tokens without text; the null pointer lets UnexpectedToken pass any token to free.
Token Simple(TokenType_ type) {
    return Token{type, nullptr};
}

// Indentation event of a line starting with n blanks, or CONTINUE.
TokenType_ CheckIndent(TokenizerState *s, unsigned int n) {
    if (s->flow_style) {
        // Level 0 means that no continuation line of this list has been seen yet. It cannot be
        // mistaken for a real level, since the first such line must be indented deeper than the
        // enclosing block and so by at least one blank.
        if (s->flow_style_indent_level == 0) {
            if (n <= s->indent_level) return BAD_INDENT;
            s->flow_style_indent_level = n;
            return CONTINUE;
        }
        // Later lines of the list must match the first continuation line exactly. This holds for a
        // closing bracket on a line of its own too.
        return n == s->flow_style_indent_level ? CONTINUE : BAD_INDENT;
    }
    // Going from level 0 to a line with 2 blanks answers OPENING_BRACE and stores 2, so a
    // following line with 2 blanks gives CONTINUE.
    if (n > s->indent_level) {
        s->indent_level = n;
        return OPENING_BRACE;
    }
    if (n < s->indent_level) {
        s->indent_level = n;
        return CLOSING_BRACE;
    }
    return CONTINUE;
}

// Declared ahead because FreePayload and these two functions call each other.
void FreeList(ListNode *list);
void FreeDictTree(TreeNode *tree);

// Releases what a node's payload owns (not the node itself).
void FreePayload(Node *node) {
    switch (node->type) {
    case SCALAR:
        free(node->payload.scalar);
        break;
    case LIST:
        FreeList(node->payload.list);
        break;
    case DICT:
        FreeDictTree(node->payload.dict);
        break;
    }
}

// The tree holds Node copies by value: their payloads go before the tree itself.
void FreeDictTree(TreeNode *tree) {
    if (!tree) return;
    FreeDictTree(tree->left_child);
    FreeDictTree(tree->right_child);
    // The children are already gone; clearing the links hands FreeNode a node without any.
    tree->left_child = tree->right_child = nullptr;
    Node value;
    memcpy(&value, tree->value_data, sizeof value);
    FreePayload(&value);
    FreeNode(tree);
}

void FreeList(ListNode *list) {
    while (list) {
        // The link is read before the cell that holds it is freed.
        ListNode *next = list->next;
        FreePayload(&list->value);
        free(list);
        list = next;
    }
}

Node *NewNode(yaml::NodeType type) {
    Node *node = static_cast<Node *>(calloc(1, sizeof(Node)));
    AbortIfAllocationFailed(node);
    node->type = type;
    return node;
}

void UnexpectedToken(Token *token) {
    Print(0, "Unexpected token %d!\n", int(token->type));
    // The text belongs to the token until a node takes it over, so a rejected word is released
    // here. Clearing the pointer prevents a second release.
    free(token->text);
    token->text = nullptr;
}

// Stores key -> value in the mapping; a repeated key's earlier value is released first.
TreeNode *AddEntry(TreeNode *tree, const char *key, const Node *value) {
    // The length includes the terminating NUL, which lets VisitTree pass the stored key on as a C
    // string. The payload of value belongs to the tree afterwards.
    size_t key_len = strlen(key) + 1;
    if (const TreeNode *old = FindNode(tree, key, key_len)) {
        Node previous;
        memcpy(&previous, old->value_data, sizeof previous);
        FreePayload(&previous);
    }
    return AddNode(tree, key, key_len, value, sizeof *value);
}

// The node at one key of a mapping, copied by value into *out.
bool LookupKey(const TreeNode *tree, const char *key, size_t len, Node *out) {
    // Keys are stored with their terminating NUL.
    char stack_key[64];
    // A path segment is not terminated where it stands, so it is copied and closed with a NUL.
    // Lengths up to 63 fit the stack buffer with their terminator; longer ones go to the heap.
    char *buffer = len < sizeof stack_key ? stack_key : static_cast<char *>(malloc(len + 1));
    AbortIfAllocationFailed(buffer);
    memcpy(buffer, key, len);
    buffer[len] = '\0';
    const TreeNode *found = FindNode(tree, buffer, len + 1);
    if (buffer != stack_key) free(buffer);
    if (!found || found->value_len != sizeof(Node)) return false;
    memcpy(out, found->value_data, sizeof *out);
    return true;
}

// Whole-text base-10 integer with optional sign, saturating at the int limits.
bool ParseInt(const char *text, int *value) {
    const char *p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    if (*p < '0' || *p > '9') return false;
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        // Clamping at 2147483648, one above INT_MAX, keeps the next multiplication far from
        // overflow and still lets "-2147483648" come out exactly. "99999999999" ends as INT_MAX.
        if (n > 1LL + INT_MAX) n = 1LL + INT_MAX;
    }
    if (*p) return false;
    if (negative) n = -n;
    *value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
    return true;
}

// Visits in tree order: left subtree, the node, right subtree. The Node passed to visit is a local
// copy that ends with the call, though its payload still points into the tree.
void VisitTree(const TreeNode *tree, void (*visit)(const char *, const Node *, void *),
               void *context) {
    if (!tree) return;
    VisitTree(tree->left_child, visit, context);
    Node value;
    memcpy(&value, tree->value_data, sizeof value);
    visit(reinterpret_cast<const char *>(tree->key_data), &value, context);
    VisitTree(tree->right_child, visit, context);
}

} // namespace

// Does not return on null, so callers use the pointer without a test of their own.
void AbortIfAllocationFailed(const void *ptr) {
    if (ptr) return;
    perror("Cannot allocate buffer");
    exit(1);
}

// The text is not copied and must outlive the tokenizer.
TokenizerState MakeTokenizer(const char *text) {
    return TokenizerState{text, 0, 0, true, false};
}

// Inner spaces belong to the word and trailing ones are dropped: "max depth : 3" yields "max
// depth". The caller owns the returned copy.
char *ParseWord(TokenizerState *s) {
    const char *start = s->ptr;
    const char *end = start;
    while (IsWordChar(*end) || *end == ' ')
        end++;
    s->ptr = end;
    while (end > start && end[-1] == ' ')
        end--;
    size_t len = size_t(end - start);
    char *word = static_cast<char *>(malloc(len + 1));
    AbortIfAllocationFailed(word);
    memcpy(word, start, len);
    word[len] = '\0';
    return word;
}

Token NextToken(TokenizerState *s) {
    for (;;) {
        unsigned int blanks = 0;
        while (IsBlank(*s->ptr)) {
            s->ptr++;
            blanks++;
        }
        char c = *s->ptr;
        if (c == '\n') {
            s->ptr++;
            // Indentation is checked only once a line shows real content, so blank lines and
            // comment lines never open or close a block.
            s->check_indent = true;
            continue;
        }
        if (c == '#') {
            while (*s->ptr && *s->ptr != '\n')
                s->ptr++;
            if (!*s->ptr) return Simple(END);
            s->check_indent = true;
            continue;
        }
        // The pointer stays on the NUL, so further calls answer END again. Nested mappings still
        // open at the end of the text each finish on it.
        if (c == '\0') return Simple(END);
        if (s->check_indent) {
            s->check_indent = false;
            TokenType_ event = CheckIndent(s, blanks);
            // The event consumes no content: the pointer already stands on the line's first
            // character, and the next call reads the token there.
            if (event != CONTINUE) return Simple(event);
        }
        switch (c) {
        case ':':
            s->ptr++;
            return Simple(COLON);
        case '[':
            s->ptr++;
            s->flow_style = true;
            // Forgets the continuation indent of an earlier list, so each list can choose its own.
            s->flow_style_indent_level = 0;
            return Simple(OPENING_BRACKET);
        case ']':
            s->ptr++;
            s->flow_style = false;
            return Simple(CLOSING_BRACKET);
        case ',':
            s->ptr++;
            return Simple(COMMA);
        default:
            break;
        }
        if (IsWordChar(c)) return Token{WORD_, ParseWord(s)};
        return Simple(UNKNOWN);
    }
}

// Called after the opening bracket has been read. Items must be words separated by commas, with no
// comma before the closing bracket; "[]" gives null, the empty list.
ListNode *ParseList(TokenizerState *s) {
    ListNode *first = nullptr;
    ListNode **tail = &first;
    Token token = NextToken(s);
    if (token.type == CLOSING_BRACKET) return nullptr;
    for (;;) {
        if (token.type != WORD_) break;
        ListNode *cell = static_cast<ListNode *>(calloc(1, sizeof(ListNode)));
        AbortIfAllocationFailed(cell);
        cell->value.type = SCALAR;
        cell->value.payload.scalar = token.text;
        *tail = cell;
        // tail points at the link to fill next, which keeps the items in document order; calloc
        // has left that link null.
        tail = &cell->next;
        token = NextToken(s);
        if (token.type == CLOSING_BRACKET) return first;
        if (token.type != COMMA) break;
        token = NextToken(s);
    }
    // The rejected token may be a word that no cell owns, so it is released separately from the
    // cells gathered so far.
    UnexpectedToken(&token);
    FreeList(first);
    return nullptr;
}

Node *ParseDict(TokenizerState *s, int nesting) {
    TreeNode *tree = nullptr;
    for (;;) {
        Token key = NextToken(s);
        // The closing brace of a nested block and the END of the text both finish the mapping
        // here. An empty text therefore gives a DICT node with a null tree, not a null node.
        if (key.type != WORD_) break;

        Token token = NextToken(s);
        Node value{SCALAR, {}};
        bool ok = false;
        if (token.type == COLON) {
            token = NextToken(s);
            if (token.type == WORD_) {
                value.payload.scalar = token.text;
                ok = true;
            } else if (token.type == OPENING_BRACKET) {
                value.type = LIST;
                value.payload.list = ParseList(s);
                ok = true;
            } else if (token.type == OPENING_BRACE) {
                // For "a:" followed by an indented "b: 1", the brace event arrives in place of the
                // value and the recursive call reads b. The limit bounds the recursion depth.
                if (nesting >= MaxYamlNesting) {
                    Print(0, "Configuration nested too deeply.\n");
                } else if (Node *nested = ParseDict(s, nesting + 1)) {
                    // The payload moves into value, so only the outer node is freed, with free and
                    // not FreeYaml.
                    value = *nested;
                    free(nested);
                    ok = true;
                }
                token.type = CONTINUE; // already reported, if at all
            }
        }
        if (!ok) {
            if (token.type != CONTINUE) UnexpectedToken(&token);
            // On failure nothing built so far survives: the key and the entries already stored are
            // released, and null makes each enclosing call fail in the same way.
            free(key.text);
            FreeDictTree(tree);
            return nullptr;
        }
        tree = AddEntry(tree, key.text, &value);
        free(key.text);
    }
    Node *node = NewNode(DICT);
    node->payload.dict = tree;
    return node;
}

Node *ParseYaml(const char *text) {
    TokenizerState state = MakeTokenizer(text);
    return ParseDict(&state, 0);
}

void FreeYaml(Node *node) {
    if (!node) return;
    FreePayload(node);
    free(node);
}

// Follows the path one key at a time; an empty path gives the node itself. The result is a shallow
// copy that the caller releases with plain free, because its payload still belongs to the tree.
Node *GetNode(const Node *node, const char *path) {
    if (!node) return nullptr;
    Node current = *node;
    const char *p = path;
    while (*p) {
        if (current.type != DICT) return nullptr;
        const char *dot = strchr(p, '.');
        size_t len = dot ? size_t(dot - p) : strlen(p);
        // current can serve as both source and target, since its tree pointer is passed by value
        // and the output is written last.
        if (!LookupKey(current.payload.dict, p, len, &current)) return nullptr;
        p += len;
        if (*p == '.') p++;
    }
    Node *copy = static_cast<Node *>(malloc(sizeof(Node)));
    AbortIfAllocationFailed(copy);
    *copy = current;
    return copy;
}

StringLookupResult GetAsString(const Node *node, const char *path) {
    Node *found = GetNode(node, path);
    if (!found) return {NOT_FOUND, nullptr};
    StringLookupResult r = found->type == SCALAR ? StringLookupResult{OK, found->payload.scalar}
                                                 : StringLookupResult{TYPE_ERROR, nullptr};
    free(found);
    return r;
}

// Lookup errors pass through unchanged, and FORMAT_ERROR means a scalar that is not a whole
// integer. Numbers beyond the int range are not errors but saturate.
IntLookupResult GetAsInt(const Node *node, const char *path) {
    StringLookupResult s = GetAsString(node, path);
    if (s.result_code != OK) return {s.result_code, 0};
    int value = 0;
    if (!ParseInt(s.result, &value)) return {FORMAT_ERROR, 0};
    return {OK, value};
}

// An empty list answers OK with a null result, so callers must test the code rather than the
// pointer.
ListLookupResult GetAsList(const Node *node, const char *path) {
    Node *found = GetNode(node, path);
    if (!found) return {NOT_FOUND, nullptr};
    ListLookupResult r = found->type == LIST ? ListLookupResult{OK, found->payload.list}
                                             : ListLookupResult{TYPE_ERROR, nullptr};
    free(found);
    return r;
}

// Stops at count items without looking at the rest: [1, 2, 3] with a count of 2 stores 1 and 2 and
// answers 2. After an error the buffer may already hold the items before the bad one, although the
// reported number is 0.
IntArrayLookupResult GetAsIntArray(const Node *node, const char *path, int *buffer,
                                   unsigned int count) {
    ListLookupResult list = GetAsList(node, path);
    if (list.result_code != OK) return {list.result_code, 0};
    unsigned int read = 0;
    for (const ListNode *cell = list.result; cell && read < count; cell = cell->next) {
        if (cell->value.type != SCALAR) return {TYPE_ERROR, 0};
        if (!ParseInt(cell->value.payload.scalar, &buffer[read])) return {FORMAT_ERROR, 0};
        read++;
    }
    return {OK, read};
}

// A null node or one that is not a mapping is passed over without a call to visit.
void ForEachEntry(const Node *node,
                  void (*visit)(const char *key, const Node *value, void *context), void *context) {
    if (node && node->type == DICT) VisitTree(node->payload.dict, visit, context);
}

// Recurses through lists directly and through mappings by way of the visitor. The node must not be
// null.
void DumpNode(const Node *node) {
    switch (node->type) {
    case SCALAR:
        Print(0, "%s\n", node->payload.scalar);
        break;
    case LIST:
        Print(0, "[\n");
        for (const ListNode *cell = node->payload.list; cell; cell = cell->next) {
            // Comparing with the first cell puts separators between items only.
            if (cell != node->payload.list) Print(0, ",\n");
            DumpNode(&cell->value);
        }
        Print(0, "]\n");
        break;
    case DICT:
        Print(0, "{\n");
        ForEachEntry(
            node,
            [](const char *key, const Node *value, void *) {
                Print(0, "%s: ", key);
                DumpNode(value);
            },
            nullptr);
        Print(0, "}\n");
        break;
    default:
        Print(0, "Unknown node type: %d\n", int(node->type));
        break;
    }
}
